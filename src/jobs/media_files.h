// Which files the program takes as media: the extensions both front ends
// look for when a folder is given. Pure, any thread.
#pragma once

#include <array>
#include <string_view>

namespace qiravox {

inline constexpr std::array<std::string_view, 11> MEDIA_EXTENSIONS = {
    ".mp3", ".wav", ".m4a", ".aac", ".flac", ".mp4", ".mkv", ".mov", ".avi", ".wmv", ".webm"};

// Whether `path` ends with one of MEDIA_EXTENSIONS, letter case aside.
bool has_media_extension(std::string_view path);

} // namespace qiravox
