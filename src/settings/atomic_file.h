// Replacing a file's content atomically: the new content goes into a
// temporary file beside it, is flushed to disk, and is renamed over the file,
// so the file always holds either its old or its complete new content.
#pragma once

#include <filesystem>
#include <string_view>

namespace qiravox {

// Writes `content` (bytes, written as they are) as the whole new content of
// `path`; a symbolic link is followed and its target replaced. A file that is
// not writable is refused. On any failure the old file is left as it was,
// the temporary file is removed, and AppError is thrown with the platform's
// description of the error and the path. Any thread; callers serialise
// writers of the same path.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

} // namespace qiravox
