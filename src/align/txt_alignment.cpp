/*
 * Times transcript lines against a recognition result, falling back from the finer source to the
 * coarser. Non-empty word items are tried first, and a result from them is returned as it is.
 * Otherwise the utterance spans are fitted to the line count: surplus spans are merged, too few
 * are split among the lines, and equal numbers pair up by index. The stop token is checked on
 * entry and handed to the word route; the span route does not look at it again.
 */
#include "align/txt_alignment.h"

#include "align/span_allocation.h"
#include "align/weighted_allocation.h"
#include "common/app_error.h"
#include "common/stop.h"
#include "common/text_util.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr int kMinSubMs = 260;
constexpr double kLeastSplitSpan = 0.2;

void log_line(const AlignLogFn& log_fn, const std::string& line) {
    if (log_fn)
        log_fn(line);
}

std::vector<SpeechSegment> utterance_spans(const std::vector<TimedText>& items) {
    std::vector<SpeechSegment> spans;
    for (const TimedText& item : items) {
        // Entries of zero or negative length are dropped, so split_spans divides positive lengths
        // and an empty result means that nothing can time the lines.
        if (item.end > item.start)
            spans.push_back({item.start, item.end});
    }
    return spans;
}

std::vector<std::string> non_blank_trimmed(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string t = trim(std::string_view(line));
        if (!t.empty())
            out.push_back(std::move(t));
    }
    return out;
}

// Lines shared among fewer spans: each span's lines split its length evenly.
std::vector<TimedText> split_spans(const std::vector<SpeechSegment>& spans,
                                   const std::vector<std::string>& lines) {
    const auto groups =
        _allocate_lines_by_counts(lines, _allocate_counts_by_duration(spans, lines.size()));
    std::vector<TimedText> entries;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        const std::vector<std::string> group = non_blank_trimmed(groups[s]);
        if (group.empty())
            continue;
        const SpeechSegment& span = spans[s];
        // A span from 2.0 to 5.0 with three lines gives steps of 1.0: 2–3, 3–4 and 4–5. The floor
        // only widens the step in spans under 0.2; the min below still keeps every end inside the
        // span.
        const double part =
            std::max(kLeastSplitSpan, span.end - span.start) / static_cast<double>(group.size());
        double cur = span.start;
        for (std::size_t j = 0; j < group.size(); ++j) {
            // The last line takes the span's exact end, so rounding in the repeated additions
            // leaves no gap.
            const double end = j + 1 == group.size() ? span.end : std::min(span.end, cur + part);
            entries.push_back({cur, end, group[j]});
            cur = end;
        }
    }
    return entries;
}

} // namespace

std::vector<TimedText> align_txt_lines_to_items(
    const std::vector<TimedText>& items, const std::vector<std::string>& txt_lines, double duration,
    const AlignLogFn& log_fn, const std::optional<std::vector<WordItem>>& word_items,
    const std::stop_token& stop) {
    if (txt_lines.empty())
        throw AppError("TXT 为空或全是空行");
    // A stop during recognition leaves nothing worth aligning.
    throw_if_stopped(stop);
    if (word_items && !word_items->empty()) {
        if (auto entries = _entries_from_word_timestamps(*word_items, txt_lines, duration,
                                                         kMinSubMs, log_fn, stop))
            return *std::move(entries);
        log_line(log_fn, "[INFO] 豆包词级锚点不足，回退到段级时间轴分配。");
    }
    std::vector<SpeechSegment> spans = utterance_spans(items);
    if (spans.empty())
        throw AppError("豆包未返回可用时间轴，无法根据 TXT 生成 SRT");
    const std::size_t n_lines = txt_lines.size();
    // Built before any merge, so both messages give the original number of spans.
    const std::string counts_text = std::to_string(spans.size()) + " 段，";
    if (spans.size() > n_lines) {
        log_line(log_fn, "[INFO] 豆包时间段 " + counts_text + "多于 TXT " +
                             std::to_string(n_lines) + " 行；将自动合并后对齐。");
        spans = merge_segments_to_n(spans, n_lines);
    }
    if (spans.size() < n_lines) {
        log_line(log_fn, "[INFO] 豆包时间段 " + counts_text + "少于 TXT " +
                             std::to_string(n_lines) + " 行；将按时长比例切分对齐。");
        return split_spans(spans, txt_lines);
    }
    std::vector<TimedText> entries;
    // Too few spans have returned above, so spans[i] exists for every line. A blank line uses up
    // its span without an entry, which keeps later lines on their own spans.
    for (std::size_t i = 0; i < n_lines; ++i) {
        std::string line = trim(std::string_view(txt_lines[i]));
        if (!line.empty())
            entries.push_back({spans[i].start, spans[i].end, std::move(line)});
    }
    return entries;
}

} // namespace qiravox
