// The timed records that flow between the subsystems. Times are seconds in
// double precision; texts are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace qiravox {

// One recognised word as the service sent it (text not trimmed); end >= start.
struct WordItem {
    double start = 0.0;
    double end = 0.0;
    std::string text;

    bool operator==(const WordItem&) const = default;
};

// One recognised item or one subtitle entry (a cue): the model that the
// providers fill, cue splitting keeps and every export format reads.
struct TimedText {
    double start = 0.0;
    double end = 0.0;
    std::string text;
    // Who speaks: the service's own speaker id as received (Doubao, when
    // asked); empty when unknown. The writers show it as a label
    // (subtitles/speakers.h).
    std::string speaker{};
    // The item's words where the service gave them; the writers do not read
    // them yet.
    std::vector<WordItem> words{};

    bool operator==(const TimedText&) const = default;
};

// One stretch of speech found by the detector (or one utterance span).
struct SpeechSegment {
    double start = 0.0;
    double end = 0.0;

    bool operator==(const SpeechSegment&) const = default;
};

} // namespace qiravox
