// Result files in text mode: the platform's line breaks, UTF-8 without a
// byte-order mark, written under a temporary name and renamed into place.
#pragma once

#include <string>
#include <string_view>

namespace qiravox {

// Text files are written in text mode: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view TEXT_EOL = "\r\n";
#else
inline constexpr std::string_view TEXT_EOL = "\n";
#endif

// Text mode: `text` with every LF turned into `eol`.
std::string with_line_breaks(std::string_view text, std::string_view eol);

// Writes `text` (LF line breaks) to `outp` (UTF-8 path) with TEXT_EOL line
// breaks. Throws AppError with the file system's reason; an earlier file at
// `outp` is then left as it was. Any thread.
void write_text_file(const std::string& outp, const std::string& text);

} // namespace qiravox
