// Times consecutive transcript lines from the char units each one covers:
// the end grows into a following pause, a line never starts before the
// previous one ends, has a minimum length, and stays inside the audio.
#pragma once

#include "common/types.h"
#include "subtitles/char_units.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qiravox {

class LineTimer {
  public:
    // `units` must outlive the timer; `duration` in seconds; the minimum line
    // length is max(0.05, `min_sub_ms` / 1000) seconds.
    LineTimer(const std::vector<CharUnit>& units, double duration, int min_sub_ms);

    // The entry of the next line, which covers units `first` ... `last`
    // (valid indices); lines must be given in order.
    TimedText next(std::ptrdiff_t first, std::ptrdiff_t last, const std::string& text);

  private:
    const std::vector<CharUnit>& m_units;
    double m_duration;
    double m_min_d;
    double m_prev_end = 0.0;
};

} // namespace qiravox
