// Replacing a file in one step, for the results and the settings file: the
// content goes to a hidden temporary file beside the target, is flushed to
// the disk and is renamed over the target, so the target always holds either
// its old or its complete new content. A failed write removes the temporary
// file and leaves the target as it was; the temporary file is also removed
// by the exit clean-up when the process ends mid-write. The temporary name
// carries the run's process mark; the first write of a run into a folder
// removes the temporary files there whose run has ended (killed mid-write).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace qiravox {

struct AtomicWriteOptions {
    // A symbolic link at the target is followed and its final target
    // replaced, so the link stays; otherwise the link itself is replaced.
    bool follow_symlinks = false;
    // An existing target that may not be written to is refused (the
    // system's "permission denied") rather than replaced.
    bool refuse_read_only = false;
    // The content may hold a secret: the temporary file is created readable
    // and writable by its owner only (0600) before a byte is written, and a
    // new target keeps that mode. Otherwise it is created with the usual
    // mode (0666 less the umask).
    bool owner_only = false;
};

// The name of the temporary file beside `target`: "." + the target's name +
// "." + `random` + ".tmp" (the writer's `random` is "{process mark}-{8 hex}"). The part taken from
// the target's name is shortened, never inside a character, so that the name stays within
// `name_max` (bytes; UTF-16 units on Windows).
std::filesystem::path temp_name_beside(const std::filesystem::path& target, std::string_view random,
                                       std::size_t name_max);

// Calls `produce` with the path of a new empty file beside the target, which
// `produce` fills or replaces. The file then gets the permissions of the
// file it replaces, is synced and renamed over the target. Throws AppError
// ("无法写入文件 {absolute path}：{system text}") for file-system failures;
// an exception of `produce` propagates. Any thread; callers serialise the
// writers of one target.
void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(const std::filesystem::path& tmp)>& produce,
                           const AtomicWriteOptions& options = {});

// Test seam: `observer` is called with each temporary file the moment it
// has been created, before anything is written to it; nullptr removes it.
// Set it while no write is under way.
void set_temp_file_observer(std::function<void(const std::filesystem::path& tmp)> observer);

// write_file_atomically with `bytes` written as they are.
void write_bytes_atomically(const std::filesystem::path& target, std::string_view bytes,
                            const AtomicWriteOptions& options = {});

} // namespace qiravox
