// A path as UTF-8 text, for messages and argument vectors.
#pragma once

#include <filesystem>
#include <string>

namespace qiravox {

// The path's UTF-8 spelling (on POSIX its native bytes as they are).
std::string path_text(const std::filesystem::path& p);

} // namespace qiravox
