/*
 * Writes a file by filling a temporary one in the target's directory, syncing it and renaming it
 * over the target. write_bytes_atomically supplies a producer to write_file_atomically, which runs
 * the steps in that fixed order. Until the rename succeeds, a guard owns the temporary file and
 * deletes it on every exit by exception. Errors name the target, not the temporary path.
 */
#include "jobs/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/app_error.h"

namespace qiravox {

namespace {

std::string describe(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

[[noreturn]] void throw_write_error(const std::filesystem::path& p, int err) {
    throw AppError("无法写入文件 " + describe(p) + "：" + std::strerror(err));
}

// Creates `p`; fails with EEXIST when it exists.
std::FILE* open_new_file(const std::filesystem::path& p) {
#ifdef _WIN32
    // The x makes creation exclusive: an existing file is an error and is never truncated.
    return _wfopen(p.c_str(), L"wbx");
#else
    return std::fopen(p.c_str(), "wbx");
#endif
}

std::FILE* open_for_writing(const std::filesystem::path& p) {
#ifdef _WIN32
    return _wfopen(p.c_str(), L"wb");
#else
    return std::fopen(p.c_str(), "wb");
#endif
}

int sync_stream(std::FILE* f) {
#ifdef _WIN32
    return _commit(_fileno(f));
#else
    return fsync(fileno(f));
#endif
}

// Forces a finished file's content to the disk before it replaces the target.
void sync_file(const std::filesystem::path& p, const std::filesystem::path& target) {
#ifdef _WIN32
    // Unlike fsync, _commit needs a handle opened for writing, hence r+b, which also leaves the
    // content intact.
    std::FILE* f = _wfopen(p.c_str(), L"r+b");
#else
    std::FILE* f = std::fopen(p.c_str(), "rb");
#endif
    if (!f)
        throw_write_error(target, errno);
    const int rc = sync_stream(f);
    // fclose may overwrite errno, so the sync's value is saved first.
    const int err = errno;
    std::fclose(f);
    if (rc != 0)
        throw_write_error(target, err);
}

// Deletes its file on destruction unless released. The removal uses an error_code because the
// destructor may run while another exception is in flight.
class TempFileGuard {
  public:
    explicit TempFileGuard(std::filesystem::path p) : m_path(std::move(p)) {}
    ~TempFileGuard() {
        if (m_armed) {
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
        }
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void release() { m_armed = false; }

  private:
    std::filesystem::path m_path;
    bool m_armed = true;
};

} // namespace

std::filesystem::path _create_temp_beside(const std::filesystem::path& target) {
    // One generator per thread, so concurrent callers share no state and need no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const std::filesystem::path dir = target.parent_path();
    for (;;) {
        // The suffix takes 22 characters (a dot, 16 hex digits and ".part") plus the terminator,
        // so 24 is enough.
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.part",
                      static_cast<unsigned long long>(rng()));
        std::filesystem::path name = u8".";
        name += target.filename();
        name += suffix;
        const std::filesystem::path candidate = dir / name;
        if (std::FILE* f = open_new_file(candidate)) {
            std::fclose(f);
            return candidate;
        }
        // A name already taken leads to another random try; any other error would repeat forever,
        // so it is thrown.
        if (errno != EEXIST)
            throw_write_error(target, errno);
    }
}

void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(const std::filesystem::path& tmp)>& produce) {
    const std::filesystem::path tmp = _create_temp_beside(target);
    TempFileGuard guard(tmp);
    produce(tmp);
    // The file is reopened by its path, so this also works when produce replaced it. Syncing must
    // precede the rename, or a crash could leave the target's name on unwritten content.
    sync_file(tmp, target);
    std::error_code ec;
    std::filesystem::rename(tmp, target, ec);
    if (ec)
        throw AppError("无法写入文件 " + describe(target) + "：" + ec.message());
    guard.release();
}

void write_bytes_atomically(const std::filesystem::path& target, std::string_view bytes) {
    write_file_atomically(target, [&](const std::filesystem::path& tmp) {
        std::FILE* f = open_for_writing(tmp);
        if (!f)
            throw_write_error(target, errno);
        // fwrite may only fill the stream's buffer; fflush brings a full disk to light here.
        const bool written =
            std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
        const int err = errno;
        // fclose stands first so that the stream is closed even after a failed write; in that case
        // the write's own errno is reported.
        if (std::fclose(f) != 0 || !written)
            throw_write_error(target, written ? errno : err);
    });
}

} // namespace qiravox
