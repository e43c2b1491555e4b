// Standard output and standard error of the console front end, written to
// their file descriptors directly. With SIGPIPE ignored, a write to a pipe
// whose reader has gone (`qiravox-cli … | head -1`) fails instead of
// killing the process; the first failed write calls `on_closed` with the
// system's text, once, so that the front end stops the job as a stop does,
// and whatever is written to the stream afterwards is dropped. POSIX only:
// on Windows a closed pipe fails the write without ending the process.
#pragma once

#ifndef _WIN32

#include <functional>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>

namespace qiravox {

class FdOutput final : public std::streambuf {
  public:
    FdOutput(int fd, std::function<void(const std::string& why)> on_closed);
    ~FdOutput() override;
    FdOutput(const FdOutput&) = delete;
    FdOutput& operator=(const FdOutput&) = delete;

    // Whether a write has failed.
    bool closed() const;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    // Writes what is buffered; -1 once the stream is closed.
    int sync() override;

  private:
    // Writes what is buffered; the system's text when this write found the
    // stream closed.
    std::optional<std::string> write_locked();
    void report(const std::optional<std::string>& why);

    mutable std::mutex m_mutex;
    int m_fd;
    std::function<void(const std::string&)> m_on_closed;
    std::string m_pending;
    bool m_closed = false;
};

} // namespace qiravox

#endif
