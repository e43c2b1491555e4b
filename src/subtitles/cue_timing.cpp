/*
 * Splits timed items into shorter cues and gives each piece its own time. split_timed_item serves
 * a single item by scanning the words, while readable_cues sorts them once in a WordIndex and
 * looks them up per item. Both lead to split_with_words, which cuts the text, tries time_by_words
 * and falls back on time_by_weight. Punctuation is stripped last.
 */
#include "subtitles/cue_timing.h"

#include "common/text_util.h"
#include "subtitles/char_units.h"
#include "subtitles/cue_text.h"
#include "subtitles/line_weight.h"

#include <algorithm>
#include <optional>
#include <string>

namespace qiravox {

namespace {

// Decides which item a word belongs to when it crosses a boundary: a word from 1.8 to 2.4 has its
// middle at 2.1 and goes to the item starting at 2.0.
double middle(const WordItem& w) {
    return (w.start + w.end) / 2.0;
}

// Both ends are inclusive, so a middle exactly on a boundary shared by two items counts for both.
// WordIndex::within must keep the same rule.
bool inside(const TimedText& item, const WordItem& w) {
    return middle(w) >= item.start && middle(w) <= item.end;
}

// Word timestamps sorted by their middles (stably), so that the words of one
// item are found by two binary searches.
class WordIndex {
  public:
    // Sorts its own copy, leaving the caller's order alone.
    explicit WordIndex(const std::vector<WordItem>& words) : m_words(words) {
        std::stable_sort(m_words.begin(), m_words.end(), [](const WordItem& a, const WordItem& b) {
            return middle(a) < middle(b);
        });
    }

    std::vector<WordItem> within(const TimedText& item) const {
        const auto first =
            std::lower_bound(m_words.begin(), m_words.end(), item.start,
                             [](const WordItem& w, double t) { return middle(w) < t; });
        // Searching from `first` gives an empty range, not a reversed one, when an item ends
        // before it starts.
        const auto last =
            std::upper_bound(first, m_words.end(), item.end,
                             [](double t, const WordItem& w) { return t < middle(w); });
        return {first, last};
    }

  private:
    std::vector<WordItem> m_words;
};

std::vector<TimedText> untimed(const std::vector<std::string>& pieces) {
    std::vector<TimedText> out;
    out.reserve(pieces.size());
    for (const std::string& p : pieces)
        out.push_back(TimedText{0.0, 0.0, p});
    return out;
}

// Piece times from the characters of the item's words, or nothing when the
// words do not spell the item's text or would give pieces out of order.
bool time_by_words(std::vector<TimedText>& pieces, const TimedText& item,
                   const std::vector<WordItem>& words) {
    const std::vector<CharUnit> units = _expand_word_items_to_char_units(words);
    const std::u32string spelled = _normalize_align_text(std::string_view(item.text));
    // Equal sizes are required before the loop below, which indexes both sequences with the same
    // i.
    if (units.empty() || units.size() != spelled.size())
        return false;
    for (std::size_t i = 0; i < units.size(); ++i)
        if (units[i].ch != spelled[i])
            return false;
    // The cursor walks through the units piece by piece. The pieces join up to the item's text, so
    // their normalised lengths add up to the number of units and the index stays in range.
    std::size_t cursor = 0;
    double prev_end = units.front().start;
    for (TimedText& piece : pieces) {
        const std::size_t n = _normalize_align_text(std::string_view(piece.text)).size();
        // A piece made only of ignored punctuation has no unit to take a time from, so the whole
        // item falls back on weights.
        if (n == 0)
            return false;
        piece.start = units[cursor].start;
        piece.end = units[cursor + n - 1].end;
        // Word times may overlap or run backwards. Returning here can leave earlier pieces already
        // timed, which is harmless because time_by_weight overwrites every start and end.
        if (piece.start < prev_end || piece.end < piece.start)
            return false;
        prev_end = piece.end;
        cursor += n;
    }
    return true;
}

// Each piece takes the share of the item's span that its weight has of the
// total; consecutive pieces share their boundary, the last ends at the end.
void time_by_weight(std::vector<TimedText>& pieces, const TimedText& item) {
    // For an item from 10.0 to 14.0 with weights 1 and 3, the first piece gets 10.0 to 11.0 and
    // the second 11.0 to 14.0.
    std::vector<double> weights;
    double total = 0.0;
    for (const TimedText& piece : pieces) {
        weights.push_back(line_weight(piece.text));
        total += weights.back();
    }
    const double span = item.end - item.start;
    double done = 0.0;
    double at = item.start;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        done += weights[k];
        pieces[k].start = at;
        // Boundaries come from the running sum, not from adding up rounded lengths, and the last
        // piece takes item.end exactly.
        pieces[k].end = k + 1 == pieces.size() ? item.end : item.start + span * (done / total);
        at = pieces[k].end;
    }
}

std::vector<TimedText> split_with_words(const TimedText& item, int max_chars,
                                        const std::vector<WordItem>& item_words) {
    const std::vector<std::string> texts = split_cue_text(item.text, max_chars);
    // An uncut item is returned as it came, with its original times.
    if (texts.size() == 1)
        return {item};
    std::vector<TimedText> pieces = untimed(texts);
    // untimed fills in only the text, so the speaker has to be copied to each piece.
    for (TimedText& piece : pieces)
        piece.speaker = item.speaker;
    if (!time_by_words(pieces, item, item_words))
        time_by_weight(pieces, item);
    return pieces;
}

} // namespace

std::vector<TimedText> split_timed_item(const TimedText& item, int max_chars,
                                        const std::vector<WordItem>& word_items) {
    // Words keep the order received here, whereas WordIndex::within returns them by middle. The
    // order matters, since time_by_words compares their characters in sequence.
    std::vector<WordItem> item_words;
    std::copy_if(word_items.begin(), word_items.end(), std::back_inserter(item_words),
                 [&item](const WordItem& w) { return inside(item, w); });
    return split_with_words(item, max_chars, item_words);
}

std::vector<TimedText> readable_cues(const std::vector<TimedText>& items, const CueOptions& options,
                                     const std::vector<WordItem>& word_items) {
    if (options.max_chars <= 0 && !options.strip_punct)
        return items;
    // Words are needed only for splitting, so the index stays empty when only punctuation is to be
    // stripped.
    const WordIndex index(options.max_chars > 0 ? word_items : std::vector<WordItem>{});
    std::vector<TimedText> out;
    out.reserve(items.size());
    for (const TimedText& item : items) {
        // Blank items pass through with their times, so they are neither split nor dropped.
        if (trim(std::string_view(item.text)).empty()) {
            out.push_back(item);
            continue;
        }
        std::vector<TimedText> pieces = {item};
        if (options.max_chars > 0)
            pieces = split_with_words(item, options.max_chars, index.within(item));
        for (TimedText& piece : pieces) {
            // Must follow the timing: time_by_words counts characters through the pieces, which
            // have to add up to the item's full text until then.
            if (options.strip_punct)
                piece.text = strip_cue_end_punct(piece.text);
            out.push_back(std::move(piece));
        }
    }
    return out;
}

} // namespace qiravox
