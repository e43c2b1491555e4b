// UTF-8 <-> code points, the system's white-space set, trimming, and the
// forms a text takes in outputs with a line structure or XML.
// All functions are pure and safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qiravox {

// One step of decoding: the code point at a byte position and how many bytes
// it takes (U+FFFD for an invalid or truncated sequence).
struct Utf8Step {
    char32_t cp;
    std::size_t size;
};
// `pos` must be below `s.size()`.
Utf8Step next_code_point(std::string_view s, std::size_t pos);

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

// `s` without the white space at both ends, as a view of its bytes (no
// conversion: a cheap step before cutting a long text).
std::string_view trim_view(std::string_view s);

// The first `n` code points of a UTF-8 text (invalid bytes become U+FFFD).
// Reads no further than those code points.
std::string first_code_points(std::string_view s, std::size_t n);

// Number of code points of a UTF-8 text.
std::size_t code_point_count(std::string_view s);

// LF, CR, VT, FF, U+0085, U+2028 and U+2029.
bool is_line_break(char32_t c);

// `s` as one line: every run of white space that holds a line break becomes
// a single space. A text without line breaks comes back byte for byte.
std::string one_line(std::string_view s);

// `s` without the characters XML 1.0 forbids (C0 controls other than tab and
// line feed, surrogates, U+FFFE, U+FFFF); invalid bytes become U+FFFD.
std::string xml_safe(std::string_view s);

} // namespace qiravox
