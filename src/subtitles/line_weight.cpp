/*
 * Weighs a line as its normalised length times a bias taken from its trimmed length and its
 * punctuation. The two lengths differ: the bias counts marks as characters, while the other factor
 * uses the normalised text.
 */
#include "subtitles/line_weight.h"

#include "common/text_util.h"
#include "subtitles/char_units.h"

#include <algorithm>
#include <array>

namespace qiravox {

namespace {

inline constexpr std::array<char32_t, 12> kSentenceMarks = {
    U'\uFF0C', U'\u3002', U'\uFF01', U'\uFF1F', U'\uFF1B', U'\uFF1A',
    U',',      U'.',      U'!',      U'?',      U';',      U':',
};
constexpr double kShortFactor = 0.78;
constexpr double kMediumFactor = 0.9;
constexpr double kMarkFactor = 1.08;
constexpr double kLeastBias = 0.6;
constexpr double kMostBias = 1.25;

bool has_sentence_mark(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t c) {
        return std::find(kSentenceMarks.begin(), kSentenceMarks.end(), c) != kSentenceMarks.end();
    });
}

} // namespace

double _punctuation_bias(std::string_view text) {
    // The decoded string dies at the end of this statement, so the trimmed text is kept as an
    // owning copy.
    const std::u32string trimmed = trim(std::u32string_view(utf8_decode(text)));
    const std::size_t length = trimmed.size();
    if (length == 0)
        return 1.0;
    // "你好，" has 3 code points and a mark, so its bias is 0.9 * 1.08 = 0.972.
    const bool marked = has_sentence_mark(trimmed);
    double bias = 1.0;
    if (length <= 2)
        bias = marked ? kShortFactor * kMarkFactor : kShortFactor;
    else if (length <= 4)
        bias = marked ? kMediumFactor * kMarkFactor : kMediumFactor;
    else
        bias = marked ? kMarkFactor : 1.0;
    return std::clamp(bias, kLeastBias, kMostBias);
}

double line_weight(std::string_view line) {
    // The floor of 1 keeps the weight positive even when nothing is left after normalising.
    const auto length = _normalize_align_text(line).size();
    return static_cast<double>(std::max<std::size_t>(1, length)) * _punctuation_bias(line);
}

} // namespace qiravox
