/*
 * Turns raw speaker ids into numbered labels in two passes: one by start time to number the ids,
 * one over the items as given to replace them.
 */
#include "subtitles/speakers.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace qiravox {

std::vector<TimedText> label_speakers(std::vector<TimedText> items) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices, so the items keep their places; stability lets the item given first win among
    // equal starts.
    std::stable_sort(order.begin(), order.end(), [&items](std::size_t a, std::size_t b) {
        return items[a].start < items[b].start;
    });
    std::map<std::string, std::string> labels;
    for (const std::size_t i : order) {
        const std::string& id = items[i].speaker;
        if (!id.empty() && !labels.contains(id))
            labels.emplace(id, "说话人" + std::to_string(labels.size() + 1));
    }
    // With "b" starting at 2.0 and "a" at 1.0, "a" becomes 说话人1 and "b" 说话人2.
    for (TimedText& item : items)
        if (!item.speaker.empty())
            item.speaker = labels.at(item.speaker);
    return items;
}

std::string speaker_prefix(std::string_view label) {
    return label.empty() ? std::string() : std::string(label) + "：";
}

bool has_speakers(const std::vector<TimedText>& cues) {
    return std::any_of(cues.begin(), cues.end(),
                       [](const TimedText& c) { return !c.speaker.empty(); });
}

} // namespace qiravox
