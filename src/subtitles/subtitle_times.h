// The time texts of the subtitle formats. Every format starts from the same
// whole milliseconds (the fraction of a second rounded to the nearest
// millisecond, ties to even, carried into the seconds), so a time reads the
// same in every file written from one result. Pure, any thread.
#pragma once

#include "common/types.h"

#include <cstdint>
#include <string>

namespace qiravox {

// The largest time the formats are given; far beyond any recording, far
// below what the millisecond arithmetic can hold.
inline constexpr double MAX_SUBTITLE_SECONDS = 1e9;

// `seconds` in whole milliseconds. Callers pass checked times (finite,
// >= 0); anything else reads as 0, and a time past MAX_SUBTITLE_SECONDS as
// that time, so the arithmetic stays defined whatever arrives.
std::int64_t subtitle_ms(double seconds);

// "HH:MM:SS,mmm" (SRT and the other time-stamped outputs; hours may exceed 99).
std::string srt_timefmt(double seconds);

// "{start} --> {end}" in srt_timefmt.
std::string time_range(const TimedText& cue);

// "HH:MM:SS.mmm" (WebVTT; hours may exceed 99).
std::string vtt_timefmt(double seconds);

// "H:MM:SS.cc" (ASS): the milliseconds above rounded to centiseconds, ties to even.
std::string ass_timefmt(double seconds);

} // namespace qiravox
