// An exclusive lock on a small file that is replaced by renames (a manifest
// written atomically): processes that update the file hold it for their
// read-modify-write, so no update is lost. Readers need no lock, since the
// rename puts a whole new file in place.
#pragma once

#include <filesystem>

namespace qiravox {

class FileLock {
  public:
    // Blocks until this process holds the lock of `path`, creating the file
    // empty when it is absent. On POSIX systems the lock is taken on the
    // file that is at `path` once the lock is held (a rename by the holder
    // before makes the waiter take the new file's lock), so every process
    // that shares the folder respects it (on network folders as far as
    // their file system carries locks); on Windows it is a named mutex of
    // the machine. Throws AppError ("无法锁定文件 {path}：{system text}").
    // Any thread; not re-entrant.
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
#ifdef _WIN32
    void* m_mutex = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace qiravox
