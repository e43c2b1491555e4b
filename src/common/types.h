// The timed records that flow between the subsystems. Times are seconds in
// double precision; texts are UTF-8.
#pragma once

#include <string>

namespace qiravox {

// One recognised item or one subtitle entry.
struct TimedText {
    double start = 0.0;
    double end = 0.0;
    std::string text;

    bool operator==(const TimedText&) const = default;
};

// One stretch of speech found by the detector (or one utterance span).
struct SpeechSegment {
    double start = 0.0;
    double end = 0.0;

    bool operator==(const SpeechSegment&) const = default;
};

// One recognised word as the service sent it (text not trimmed); end >= start.
struct WordItem {
    double start = 0.0;
    double end = 0.0;
    std::string text;

    bool operator==(const WordItem&) const = default;
};

} // namespace qiravox
