// Readable subtitle cues: recognised items longer than a width are split
// into consecutive cues, each timed from the service's word timestamps when
// they match the item's text, otherwise by sharing the item's span among the
// pieces by their weighted lengths; optionally without the punctuation at a
// cue's end. Pure functions, any thread.
#pragma once

#include "common/types.h"

#include <vector>

namespace qiravox {

struct CueOptions {
    int max_chars = 0;        // widest cue in characters (CJK 1, others 1/2); 0: no splitting
    bool strip_punct = false; // drop 。，、；： and the like at a cue's end
};

// `item` as consecutive timed pieces (seconds) of at most `max_chars`. Times
// come from the characters of `word_items` whose middle lies inside the
// item's span when, without white space and punctuation, they spell the
// item's text: a piece then runs from its first character's start to its
// last character's end. Otherwise the pieces share the span in proportion to
// their weights and tile it exactly. Texts are the pieces as cut (untrimmed).
std::vector<TimedText> split_timed_item(const TimedText& item, int max_chars,
                                        const std::vector<WordItem>& word_items);

// The cues of `items` in order: each item split and stripped as `options`
// say. Items whose text is empty after trimming are passed on unchanged, and
// with both options off the result equals `items`.
std::vector<TimedText> readable_cues(const std::vector<TimedText>& items, const CueOptions& options,
                                     const std::vector<WordItem>& word_items);

} // namespace qiravox
