// Replacing a result file in one step: the content goes to a temporary file
// beside the target, is flushed to the disk, and is then renamed over the
// target. A failed write therefore never leaves a truncated file under the
// target's name and never destroys an earlier file of that name.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace qiravox {

// A fresh, unused name in the target's directory: ".{name}.{random}.part".
std::filesystem::path _temp_path_beside(const std::filesystem::path& target);

// Calls `produce` with a temporary path beside `target`; `produce` must create
// and fill that file. On success the file is synced and renamed to `target`;
// on any failure the temporary file is removed and the error propagates
// (file-system failures as AppError with the system's text).
void write_file_atomically(const std::filesystem::path& target,
                           const std::function<void(const std::filesystem::path& tmp)>& produce);

// Writes `bytes` as they are (binary) to `target` through write_file_atomically.
void write_bytes_atomically(const std::filesystem::path& target, std::string_view bytes);

} // namespace qiravox
