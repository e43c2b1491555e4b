/*
 * Holds an exclusive lock from constructor to destructor, waiting for it without a timeout. The
 * POSIX branch locks the file itself with flock and starts again until the inode it locked is the
 * one the path names; the Windows branch waits on a mutex named after the path. A constructor that
 * fails closes what it opened before it throws, because the destructor does not run for an object
 * that was never completed.
 */
#include "common/file_lock.h"

#include "common/app_error.h"
#include "common/path_text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#ifdef _WIN32
#include "common/windows_text.h"

#include <cwctype>
#include <functional>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qiravox {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& why) {
    throw AppError("无法锁定文件 " + path_text(path) + "：" + why);
}

} // namespace

#ifdef _WIN32

FileLock::FileLock(const std::filesystem::path& path) {
    std::error_code ec;
    std::wstring key = std::filesystem::absolute(path, ec).lexically_normal().native();
    // Spellings of one path that differ only in case must give the same mutex name.
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(c));
    // Mutex names may not hold a backslash; a hash of the path names it.
    const std::wstring name =
        L"Local\\qiravox-lock-" + std::to_wstring(std::hash<std::wstring>{}(key));
    m_mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!m_mutex)
        fail(path, windows_error_message(GetLastError()));
    const DWORD waited = WaitForSingleObject(m_mutex, INFINITE);
    // WAIT_ABANDONED also grants ownership: the previous owner ended without releasing the mutex.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        const DWORD error = GetLastError();
        CloseHandle(m_mutex);
        fail(path, windows_error_message(error));
    }
}

FileLock::~FileLock() {
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
}

#else

FileLock::FileLock(const std::filesystem::path& path) {
    for (;;) {
        // Without O_CLOEXEC a program started meanwhile would inherit the descriptor and keep the
        // lock alive after this process closed it.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            fail(path, std::strerror(errno));
        int rc;
        do
            rc = ::flock(fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        struct stat held {};
        struct stat current {};
        if (rc != 0 || ::fstat(fd, &held) != 0) {
            // Saved first, since close() may overwrite errno.
            const int err = errno;
            ::close(fd);
            fail(path, std::strerror(err));
        }
        // The holder before may have renamed a new file into place: the lock
        // of the file that is gone protects nothing.
        if (::stat(path.c_str(), &current) == 0 && current.st_dev == held.st_dev &&
            current.st_ino == held.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    ::close(m_fd); // closing the descriptor releases the lock
}

#endif

} // namespace qiravox
