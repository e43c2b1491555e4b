/*
 * Builds the whole document as a tree and turns it into text once, at the end. Keys appear in the
 * file in the order they are assigned, because ordered_json keeps insertion order. Each time
 * passes through subtitle_ms, so it agrees with the other formats.
 */
#include "subtitles/json.h"

#include "common/text_util.h"
#include "subtitles/subtitle_times.h"

#include <nlohmann/json.hpp>

namespace qiravox {

namespace {

using json = nlohmann::ordered_json;

// 1.23456 becomes 1235 ms and then 1.235; a negative or NaN time gives 0.
double seconds_ms(double t) {
    return static_cast<double>(subtitle_ms(t)) / 1000.0;
}

json timed(double start, double end, std::string text) {
    json o = json::object();
    o["start"] = seconds_ms(start);
    o["end"] = seconds_ms(end);
    o["text"] = std::move(text);
    return o;
}

} // namespace

std::string render_json(const JsonExportHeader& header, const std::vector<TimedText>& items,
                        const std::optional<std::vector<WordItem>>& words) {
    json out = json::object();
    out["version"] = 1;
    out["media"] = header.media;
    out["provider"] = header.provider;
    out["model"] = header.model;
    out["language"] = header.language;
    out["duration"] = seconds_ms(header.duration);
    json segments = json::array();
    for (const TimedText& item : items) {
        // Tests the untrimmed text, so an item of white space alone still yields a segment.
        if (item.text.empty())
            continue;
        json segment = timed(item.start, item.end, trim(std::string_view(item.text)));
        if (!item.speaker.empty())
            segment["speaker"] = item.speaker;
        segments.push_back(std::move(segment));
    }
    out["segments"] = std::move(segments);
    if (words && !words->empty()) {
        json list = json::array();
        for (const WordItem& w : *words)
            list.push_back(timed(w.start, w.end, w.text));
        out["words"] = std::move(list);
    }
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace qiravox
