// The content of the three text exports, rendered from the recognised items.
// Items are taken in the order received; an item with an empty text is
// skipped, every other text is written trimmed. Content is built with LF line
// breaks; writing it in text mode turns them into the platform's line breaks.
// Pure, safe on any thread.
#pragma once

#include "common/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// Text files are written in text mode: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view TEXT_EOL = "\r\n";
#else
inline constexpr std::string_view TEXT_EOL = "\n";
#endif

// "{start} --> {end}" in subtitle time format.
std::string time_range(const TimedText& item);

// "TXT(不带时间轴)": one trimmed text per line.
std::string render_txt_plain(const std::vector<TimedText>& items);

// "TXT(带时间轴)": time range, TAB, trimmed text per line; line breaks inside
// a text become spaces, so each item stays one line.
std::string render_txt_timed(const std::vector<TimedText>& items);

// Plain "SRT": numbered blocks (numbers count written blocks only), times
// unchanged, texts as srt_cue_text gives them.
std::string render_srt(const std::vector<TimedText>& items);

// Text mode: `text` with every LF turned into `eol`.
std::string with_line_breaks(std::string_view text, std::string_view eol);

} // namespace qiravox
