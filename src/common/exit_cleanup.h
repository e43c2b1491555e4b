// What must not outlive the process when it ends without unwinding (a second
// Ctrl-C, a termination signal, the window closed during a job): running
// child processes and temporary files. Each is registered for as long as it
// exists; run_exit_cleanup() ends the children, then removes the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace qiravox {

// One registration; destroying it or calling release() unregisters it.
class ExitCleanupEntry {
  public:
    ExitCleanupEntry() = default;
    explicit ExitCleanupEntry(std::uint64_t id) : m_id(id) {}
    ExitCleanupEntry(ExitCleanupEntry&& other) noexcept;
    ExitCleanupEntry& operator=(ExitCleanupEntry&& other) noexcept;
    ExitCleanupEntry(const ExitCleanupEntry&) = delete;
    ExitCleanupEntry& operator=(const ExitCleanupEntry&) = delete;
    ~ExitCleanupEntry() { release(); }

    void release() noexcept;

  private:
    std::uint64_t m_id = 0;
};

// Registers a temporary file that the exit clean-up removes.
[[nodiscard]] ExitCleanupEntry remove_file_at_exit(std::filesystem::path file);

// Registers a running child process. `end_now` ends it at once without
// waiting for it (its owner reaps it); it must not throw.
[[nodiscard]] ExitCleanupEntry end_child_at_exit(std::function<void()> end_now);

// Ends every registered child, then removes every registered file. From then
// on a registration is carried out at once (the child ended, the file
// removed), so nothing a still running thread starts outlives the process.
// Any thread, but not inside a signal handler; the caller ends the process.
void run_exit_cleanup();

} // namespace qiravox
