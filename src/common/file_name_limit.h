// How long a file name may be in a folder, and cutting the part of a name
// taken from elsewhere so that it fits. Lengths are in the units of the
// native path string: bytes on POSIX systems, UTF-16 units on Windows.
#pragma once

#include <cstddef>
#include <filesystem>

namespace qiravox {

// The longest file name `dir` takes (255 when the system cannot tell).
std::size_t file_name_limit(const std::filesystem::path& dir);

// `name` cut to at most `max_units`, never inside a character: not before a
// UTF-8 continuation byte, not between the two halves of a UTF-16 pair.
std::filesystem::path::string_type cut_file_name(const std::filesystem::path::string_type& name,
                                                 std::size_t max_units);

} // namespace qiravox
