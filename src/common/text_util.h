// UTF-8 <-> code points, the system's white-space set and trimming.
// All functions are pure and safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qiravox {

// Decodes UTF-8; every invalid or truncated sequence becomes U+FFFD.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);

// The white-space set used by every trim: U+0009–U+000D, U+001C–U+001F,
// U+0020, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000.
bool is_space(char32_t c);

std::u32string trim(std::u32string_view s);
// Trims a UTF-8 text by code points (invalid bytes come back as U+FFFD).
std::string trim(std::string_view s);

// The first `n` code points of a UTF-8 text (invalid bytes become U+FFFD).
std::string first_code_points(std::string_view s, std::size_t n);

// Number of code points of a UTF-8 text.
std::size_t code_point_count(std::string_view s);

} // namespace qiravox
