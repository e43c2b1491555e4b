// Paths and their UTF-8 spelling, for messages, argument vectors and paths
// that the user typed. Pure functions, safe on any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qiravox {

// The path's UTF-8 spelling (on POSIX its native bytes as they are).
std::string path_text(const std::filesystem::path& p);

// The path that the UTF-8 text `utf8` names, on every platform (a plain
// std::string would be read in the ANSI code page on Windows).
std::filesystem::path path_from_utf8(std::string_view utf8);

} // namespace qiravox
