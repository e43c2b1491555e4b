/*
 * Replaces a file on POSIX by resolving symbolic links to the real target, filling a new file in
 * the target's directory and renaming it over the target. The temporary file is a sibling because
 * rename works only within one filesystem. A step that fails yields its errno, and
 * write_file_atomically removes the temporary file before it throws. The directory is synced last,
 * since it is the rename that this sync records.
 */
#include "common/app_error.h"
#include "settings/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace qiravox {
namespace {

namespace fs = std::filesystem;

// The code comes in as a value because calls made on the way here, such as unlink, may change
// errno.
[[noreturn]] void throw_errno(int code, const fs::path& path) {
    std::error_code ec;
    const fs::path shown = fs::absolute(path, ec);
    throw AppError("无法保存 " + (ec ? path : shown).string() + "：" + std::strerror(code));
}

fs::path follow_links(const fs::path& path) {
    std::error_code ec;
    fs::path target = path;
    // Renaming over a link would replace the link itself, so the chain is walked to its end first.
    // A relative link counts from the link's own directory: /a/cfg pointing to ../b/cfg gives
    // /a/../b/cfg. The limit of 40 hops ends a circle of links.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

std::string random_suffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string s(12, '0');
    for (char& c : s)
        c = hex[rng() % hex.size()];
    return s;
}

// Creates the temporary file beside `target` with the permissions a new file
// gets (or the old file's, applied by the caller).
int create_temp(const fs::path& target, fs::path& temp) {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (;;) {
        temp = dir / ("." + target.filename().string() + "." + random_suffix() + ".tmp");
        // O_EXCL fails with EEXIST instead of opening a file that is already there, and the loop
        // then draws another name. Any other error goes back as -1 with errno set.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

// Returns 0 or the errno of the step that failed.
int fill_and_sync(int fd, std::string_view content, const struct stat* old_mode) {
    // The mask keeps the permission bits of st_mode and drops its file type bits.
    if (old_mode && S_ISREG(old_mode->st_mode) && ::fchmod(fd, old_mode->st_mode & 07777) != 0)
        return errno;
    while (!content.empty()) {
        // One write may take only part of the bytes, so the rest goes round again. An interrupted
        // call takes none and is repeated.
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            content.remove_prefix(static_cast<size_t>(n));
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Failures are ignored here because the new content is already in place under its final name.
void sync_directory(const fs::path& target) {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void write_file_atomically(const fs::path& path, std::string_view content) {
    const fs::path target = follow_links(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // Rename asks for write permission on the directory, not on the file, so without this check a
    // read-only file would be replaced.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throw_errno(errno, path);

    fs::path temp;
    const int fd = create_temp(target, temp);
    if (fd < 0)
        throw_errno(errno, path);
    if (const int code = fill_and_sync(fd, content, exists ? &old : nullptr); code != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw_errno(code, path);
    }
    // A failed close skips the rename, so the old file stays.
    if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        throw_errno(code, path);
    }
    sync_directory(target);
}

} // namespace qiravox
