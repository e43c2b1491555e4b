// The "JSON" export: the recognised result as data for scripts. One UTF-8
// object, pretty-printed:
//   {"version": 1, "media": …, "provider": …, "model": …, "language": …,
//    "duration": s, "segments": [{"start": s, "end": s, "text": …,
//    "speaker": "说话人1"}, …],
//    "words": [{"start": s, "end": s, "text": …}, …]}
// Times are numbers in seconds rounded to the millisecond as in the
// subtitles. Segments are the items with a non-empty text, in the order
// received, texts trimmed, "speaker" only where the speaker is known
// (speakers.h); "words" is present only when the service gave
// word timestamps (texts as sent). Pure, safe on any thread.
#pragma once

#include "common/types.h"

#include <optional>
#include <string>
#include <vector>

namespace qiravox {

struct JsonExportHeader {
    std::string media;    // the media path as listed
    std::string provider; // the service name, e.g. "豆包语音"
    std::string model;    // the model as chosen (or the custom model id)
    std::string language; // the language choice, e.g. "自动"
    double duration = 0.0;
};

// The file's content, ending with a line break (LF).
std::string render_json(const JsonExportHeader& header, const std::vector<TimedText>& items,
                        const std::optional<std::vector<WordItem>>& words);

} // namespace qiravox
