// Replacing a result file in one step: the content goes to a temporary file
// beside the target, is flushed to the disk, and is then renamed over the
// target. A failed write therefore never leaves a truncated file under the
// target's name and never destroys an earlier file of that name.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace qiravox {

// Creates a new empty file ".{name}.{random}.part" beside `target` and returns
// its path. Throws AppError naming `target` when the directory refuses it.
std::filesystem::path _create_temp_beside(const std::filesystem::path& target);

// Calls `produce` with the path of a new empty file beside `target`;
// `produce` fills (or replaces) that file. On success the file is synced and renamed to `target`;
// on any failure the temporary file is removed and the error propagates
// (file-system failures as AppError with the system's text).
void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(const std::filesystem::path& tmp)>& produce);

// Writes `bytes` as they are (binary) to `target` through write_file_atomically.
void write_bytes_atomically(const std::filesystem::path& target, std::string_view bytes);

} // namespace qiravox
