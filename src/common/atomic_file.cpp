/*
 * Replaces a file in one step, so that a reader finds either the old content or the new.
 * write_file_atomically creates a temporary file beside the real target, lets the caller fill it,
 * syncs it, copies the old permissions and renames it over the target; write_bytes_atomically is
 * the same for bytes in memory. TempFile removes the temporary file if a step fails. Errors raised
 * by these steps are AppErrors that name the target the caller gave, not the temporary file.
 */
#include "common/atomic_file.h"

#include "common/app_error.h"
#include "common/exit_cleanup.h"
#include "common/file_name_limit.h"
#include "common/leftover_files.h"
#include "common/process_mark.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include "common/windows_text.h"

#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qiravox {

namespace {

namespace fs = std::filesystem;
using native_string = fs::path::string_type;

std::string shown(const fs::path& p) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(p, ec);
    const std::u8string s = (ec ? p : absolute).u8string();
    return std::string(s.begin(), s.end());
}

[[noreturn]] void fail(const fs::path& target, const std::string& why) {
    throw AppError("无法写入文件 " + shown(target) + "：" + why);
}

[[noreturn]] void fail_errno(const fs::path& target, int code) {
    fail(target, std::strerror(code));
}

// This run's mark and eight random hex digits: a later run can tell the
// file of a run that has ended.
std::string random_part() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char hex[9];
    // The mask leaves 32 bits, so eight digits and the terminating zero fill the 9 bytes exactly.
    std::snprintf(hex, sizeof hex, "%08llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFu));
    return own_process_mark() + "-" + hex;
}

// The mark of a temporary file's name ".{target}.{mark}-{8 hex}.tmp".
std::optional<std::string> temp_file_mark(std::string_view name) {
    if (!name.starts_with(".") || !name.ends_with(".tmp"))
        return std::nullopt;
    // In ".a.txt.{mark}-0123abcd.tmp" the last dot of the stem stands before the mark, whatever
    // dots the target's name has. A dot at 0 is only the leading one, so no target part is there.
    const std::string_view stem = name.substr(0, name.size() - 4);
    const std::size_t dot = stem.rfind('.');
    if (dot == 0 || dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view tail = stem.substr(dot + 1);
    std::optional<std::string> mark = process_mark_at(tail);
    // The 9 is the "-" and eight digits, which have to be lower case, as random_part prints them.
    if (!mark || tail.size() != mark->size() + 9 || tail[mark->size()] != '-' ||
        tail.find_first_not_of("0123456789abcdef", mark->size() + 1) != std::string_view::npos)
        return std::nullopt;
    return mark;
}

// A bare file name has an empty parent path, which cannot be opened as a folder, hence ".".
fs::path directory_of(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Follows links in the last part of the path one at a time, so a link to a file that does not
// exist yet still gives that file's path. The limit of 40 ends a loop of links; if a link cannot
// be read, the path reached so far is returned.
fs::path follow_links(const fs::path& path) {
    std::error_code ec;
    fs::path target = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

std::FILE* open_file(const fs::path& p, const char* mode) {
#ifdef _WIN32
    const std::wstring wide(mode, mode + std::strlen(mode));
    return _wfopen(p.c_str(), wide.c_str());
#else
    return std::fopen(p.c_str(), mode);
#endif
}

std::function<void(const fs::path&)>& temp_file_observer() {
    static std::function<void(const fs::path&)> observer;
    return observer;
}

// Creates `p` empty with `owner_only`'s mode; false (errno set) when it
// exists or cannot be made.
bool create_new(const fs::path& p, bool owner_only) {
#ifdef _WIN32
    (void)owner_only;
    std::FILE* f = open_file(p, "wbx");
    if (!f)
        return false;
    std::fclose(f);
    return true;
#else
    // O_EXCL makes a name already in use fail with EEXIST instead of opening that file. 0600
    // applies from creation, before there is any content; 0666 is narrowed by the umask.
    const int fd =
        ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#endif
}

// Creates a new empty file beside `target` under a free temporary name.
fs::path create_temp_beside(const fs::path& target, bool owner_only) {
    remove_leftovers_once(directory_of(target), temp_file_mark);
    const std::size_t max = file_name_limit(directory_of(target));
    for (;;) {
        // Each round draws a new random part, and only a name already taken leads to another
        // round.
        const fs::path candidate = temp_name_beside(target, random_part(), max);
        if (create_new(candidate, owner_only)) {
            if (temp_file_observer())
                temp_file_observer()(candidate);
            return candidate;
        }
        if (errno != EEXIST)
            fail_errno(target, errno);
    }
}

// 0 when `p` may be written to, else the errno of the refusal.
int write_refusal(const fs::path& p) {
#ifdef _WIN32
    std::error_code ec;
    const bool writable =
        (fs::status(p, ec).permissions() & fs::perms::owner_write) != fs::perms::none;
    return writable ? 0 : EACCES;
#else
    return ::access(p.c_str(), W_OK) == 0 ? 0 : errno;
#endif
}

// Forces the finished file's content to the disk before it replaces the target.
void sync_file(const fs::path& p, const fs::path& target) {
#ifdef _WIN32
    // _commit needs a file open for writing, while fsync accepts one open for reading.
    std::FILE* f = open_file(p, "r+b");
#else
    std::FILE* f = open_file(p, "rb");
#endif
    if (!f)
        fail_errno(target, errno);
#ifdef _WIN32
    const int rc = _commit(_fileno(f));
#else
    const int rc = ::fsync(fileno(f));
#endif
    const int err = errno;
    std::fclose(f);
    if (rc != 0)
        fail_errno(target, err);
}

#ifdef _WIN32

void replace(const fs::path& tmp, const fs::path& real, const fs::path& target) {
    // MoveFileExW refuses to replace a read-only file.
    if (!MoveFileExW(tmp.c_str(), real.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(target, windows_error_message(GetLastError()));
}

// Nothing is left to do here: MOVEFILE_WRITE_THROUGH makes the move itself wait for the disk.
void sync_directory(const fs::path&) {}

#else

void replace(const fs::path& tmp, const fs::path& real, const fs::path& target) {
    // rename works only within one file system, which is why the temporary file lies in the folder
    // of the real target.
    if (::rename(tmp.c_str(), real.c_str()) != 0)
        fail_errno(target, errno);
}

// Makes the rename itself durable; a failure here changes nothing for the
// reader, so it is not reported.
void sync_directory(const fs::path& real) {
    const int fd = ::open(directory_of(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

#endif

// Removes the temporary file on every way out but success.
class TempFile {
  public:
    // The destructor covers returns and exceptions, the exit entry covers ends of the process that
    // do not unwind. m_path must stay declared before m_at_exit, whose initialiser reads it.
    explicit TempFile(fs::path p) : m_path(std::move(p)), m_at_exit(remove_file_at_exit(m_path)) {}
    ~TempFile() {
        if (!m_armed)
            return;
        std::error_code ec;
        fs::remove(m_path, ec);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const fs::path& path() const { return m_path; }
    void renamed() {
        m_armed = false;
        m_at_exit.release();
    }

  private:
    fs::path m_path;
    ExitCleanupEntry m_at_exit;
    bool m_armed = true;
};

} // namespace

fs::path temp_name_beside(const fs::path& target, std::string_view random, std::size_t name_max) {
    const native_string random_native = fs::path(random).native();
    native_string tail = fs::path(".").native() + random_native + fs::path(".tmp").native();
    // The 1 is the leading dot. With a limit of 255 and a random part of 20 the tail is 25 and the
    // overhead 26, leaving 229 for the target's name; a limit below the overhead gives 0 instead
    // of wrapping round.
    const std::size_t overhead = 1 + tail.size();
    const native_string from_target =
        cut_file_name(target.filename().native(), name_max > overhead ? name_max - overhead : 0);
    return directory_of(target) / (fs::path(".").native() + from_target + tail);
}

void write_file_atomically(const fs::path& target,
                           const std::function<void(const fs::path& tmp)>& produce,
                           const AtomicWriteOptions& options) {
    // Renaming onto a link would replace the link itself, so the file behind it becomes the target
    // when links are followed.
    const fs::path real = options.follow_symlinks ? follow_links(target) : target;
    std::error_code ec;
    const fs::file_status old = fs::status(real, ec);
    const bool replaces_file = !ec && fs::is_regular_file(old);
    // Asked explicitly because a POSIX rename needs rights on the folder, not on the file, and
    // would replace a read-only file without an error.
    if (replaces_file && options.refuse_read_only)
        if (const int refusal = write_refusal(real); refusal != 0)
            fail_errno(target, refusal);

    TempFile tmp(create_temp_beside(real, options.owner_only));
    // produce has to finish writing and close the file before it returns, since the sync opens it
    // again by path. If it throws, tmp removes the file and the target stays as it was.
    produce(tmp.path());
    sync_file(tmp.path(), target);
    // After the sync, which needs to open the file: the old modes may not
    // allow that.
    if (replaces_file) {
        fs::permissions(tmp.path(), old.permissions(), ec);
        if (ec)
            fail(target, ec.message());
    }
    replace(tmp.path(), real, target);
    tmp.renamed();
    sync_directory(real);
}

// Replaces the observer, which create_temp_beside calls with each new file while it is still
// empty. No lock guards it, so set it while no write is running.
void set_temp_file_observer(std::function<void(const fs::path& tmp)> observer) {
    temp_file_observer() = std::move(observer);
}

void write_bytes_atomically(const fs::path& target, std::string_view bytes,
                            const AtomicWriteOptions& options) {
    write_file_atomically(
        target,
        [&](const fs::path& tmp) {
            std::FILE* f = open_file(tmp, "wb");
            if (!f)
                fail_errno(target, errno);
            // The flush brings out errors that buffering would hide, such as a full disk. Empty
            // input passes, as 0 of 0 bytes are written.
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() &&
                                 std::fflush(f) == 0;
            const int err = errno;
            // fclose comes first in the test so that the file is closed even after a failed write;
            // the write's saved errno is then the one reported.
            if (std::fclose(f) != 0 || !written)
                fail_errno(target, written ? errno : err);
        },
        options);
}

} // namespace qiravox
