#include "subtitles/cue_text.h"

#include "common/text_util.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qiravox {

namespace {

// East Asian wide and full-width blocks (Hangul Jamo, CJK symbols and
// punctuation, kana, ideographs, Hangul syllables, compatibility forms,
// full-width forms, the common emoji blocks, the supplementary ideographs).
inline constexpr std::array<std::pair<char32_t, char32_t>, 17> kWideRanges = {{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
}};

constexpr std::u32string_view kSentenceMarks = U"。！？；!?;";
constexpr std::u32string_view kClauseMarks = U"，、,：:";
constexpr std::u32string_view kClosingMarks = U"）)】]》」』”’〉}｝〕〗";
constexpr std::u32string_view kOpeningMarks = U"（(【[《「『“‘〈{｛〔〖";
// Besides the marks above, what a piece must not begin with.
constexpr std::u32string_view kNoStartMarks = U"…‥.．%％~～·・";
// Characters that belong to a word or number when letters or digits stand on
// both sides of them: don't, well-known, 3.14, 1,000, 12:30, a/b, snake_case.
constexpr std::u32string_view kJoiners = U"'’-.,:/_";
constexpr std::u32string_view kEndMarks = U"。，、；：．,;:";

enum BreakClass { kHardBreak = 1, kSpaceBreak = 2, kClauseBreak = 3, kSentenceBreak = 4 };

bool in(std::u32string_view set, char32_t c) {
    return set.find(c) != std::u32string_view::npos;
}

bool is_wide(char32_t c) {
    return std::any_of(kWideRanges.begin(), kWideRanges.end(),
                       [c](const auto& r) { return c >= r.first && c <= r.second; });
}

bool is_symbol_or_punct(char32_t c) {
    return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) ||
           (c >= 0x2E00 && c <= 0x2E7F) || c == 0xFFFD;
}

// A letter or digit of a script written with spaces (Latin, Greek, Cyrillic…).
bool is_word_char(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return !is_wide(c) && !is_space(c) && !is_symbol_or_punct(c);
}

bool starts_nothing(char32_t c) {
    return in(kSentenceMarks, c) || in(kClauseMarks, c) || in(kNoStartMarks, c);
}

bool is_ascii_quote(char32_t c) {
    return c == U'"' || c == U'\'';
}

class Breaker {
  public:
    Breaker(std::u32string_view s, std::size_t limit) : m_s(s), m_limit(limit) {
        m_prefix.assign(s.size() + 1, 0);
        for (std::size_t i = 0; i < s.size(); ++i)
            m_prefix[i + 1] = m_prefix[i] + cue_width_halves(s.substr(i, 1));
    }

    std::vector<std::u32string_view> pieces() const {
        std::vector<std::u32string_view> out;
        std::size_t start = 0;
        while (trimmed_width(start, m_s.size()) > m_limit) {
            const std::size_t cut = next_cut(start);
            if (cut >= m_s.size())
                break;
            out.push_back(m_s.substr(start, cut - start));
            start = cut;
        }
        out.push_back(m_s.substr(start));
        return out;
    }

  private:
    // Width of m_s[a, e) without its outer spaces.
    std::size_t trimmed_width(std::size_t a, std::size_t e) const {
        while (a < e && is_space(m_s[a]))
            ++a;
        while (e > a && is_space(m_s[e - 1]))
            --e;
        return m_prefix[e] - m_prefix[a];
    }

    bool inside_word(std::size_t i) const {
        const char32_t a = m_s[i - 1];
        const char32_t b = m_s[i];
        if (is_word_char(a) && is_word_char(b))
            return true;
        if (in(kJoiners, a) && i >= 2 && is_word_char(m_s[i - 2]) && is_word_char(b))
            return true;
        return in(kJoiners, b) && i + 1 < m_s.size() && is_word_char(a) && is_word_char(m_s[i + 1]);
    }

    // An ASCII quote opens where it follows a space, an opening bracket or
    // nothing, and closes elsewhere.
    bool opening_at(std::size_t i) const {
        const char32_t c = m_s[i];
        return in(kOpeningMarks, c) || (is_ascii_quote(c) && (i == 0 || is_space(m_s[i - 1]) ||
                                                              in(kOpeningMarks, m_s[i - 1])));
    }

    bool closing_at(std::size_t i) const {
        return in(kClosingMarks, m_s[i]) || (is_ascii_quote(m_s[i]) && !opening_at(i));
    }

    // Whether a piece may end before position i at all: never inside a word
    // or before a space.
    bool may_cut(std::size_t i) const { return !is_space(m_s[i]) && !inside_word(i); }

    // 0 when a piece should not end before position i, else the break's class.
    int break_class(std::size_t i) const {
        if (!may_cut(i) || starts_nothing(m_s[i]) || closing_at(i) || opening_at(i - 1))
            return 0;
        std::size_t p = i;
        while (p > 0 && (is_space(m_s[p - 1]) || closing_at(p - 1)))
            --p;
        if (p > 0 && in(kSentenceMarks, m_s[p - 1]))
            return kSentenceBreak;
        if (p > 0 && in(kClauseMarks, m_s[p - 1]))
            return kClauseBreak;
        return is_space(m_s[i - 1]) ? kSpaceBreak : kHardBreak;
    }

    // Where the piece starting at `start` ends: the best break among those
    // that fit, the latest of its class. Failing that (runs of brackets and
    // marks wider than the limit), the latest cut that fits, preferably not
    // after an opening bracket; when nothing fits (a word wider than the
    // limit), the first break after it.
    std::size_t next_cut(std::size_t start) const {
        std::size_t best = 0;
        int best_class = 0;
        std::size_t fallback = 0;
        bool fallback_after_opening = true;
        std::size_t e = start + 1;
        for (; e < m_s.size() && trimmed_width(start, e) <= m_limit; ++e) {
            if (trimmed_width(start, e) == 0 || !may_cut(e))
                continue;
            const int c = break_class(e);
            if (c > 0 && c >= best_class) {
                best = e;
                best_class = c;
            }
            const bool after_opening = opening_at(e - 1);
            if (!after_opening || fallback_after_opening) {
                fallback = e;
                fallback_after_opening = after_opening;
            }
        }
        if (best > 0)
            return best;
        if (fallback > 0)
            return fallback;
        for (; e < m_s.size(); ++e)
            if (break_class(e) > 0)
                return e;
        return m_s.size();
    }

    std::u32string_view m_s;
    std::size_t m_limit;
    std::vector<std::size_t> m_prefix;
};

} // namespace

std::size_t cue_width_halves(std::u32string_view text) {
    std::size_t w = 0;
    for (char32_t c : text)
        w += is_wide(c) ? 2 : 1;
    return w;
}

std::vector<std::string> split_cue_text(std::string_view text, int max_chars) {
    if (max_chars <= 0)
        return {std::string(text)};
    const std::u32string s = utf8_decode(text);
    const Breaker breaker(s, 2 * static_cast<std::size_t>(max_chars));
    const std::vector<std::u32string_view> parts = breaker.pieces();
    if (parts.size() == 1)
        return {std::string(text)};
    std::vector<std::string> out;
    out.reserve(parts.size());
    for (std::u32string_view part : parts)
        out.push_back(utf8_encode(part));
    return out;
}

std::vector<std::string> split_cue_lines(const std::vector<std::string>& lines, int max_chars) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        for (const std::string& piece : split_cue_text(line, max_chars))
            if (std::string t = trim(std::string_view(piece)); !t.empty())
                out.push_back(std::move(t));
    return out;
}

std::string strip_cue_end_punct(std::string_view text) {
    const std::u32string t = trim(std::u32string_view(utf8_decode(text)));
    std::size_t end = t.size();
    while (end > 0) {
        const char32_t c = t[end - 1];
        const bool lone_full_stop = c == U'.' && (end < 2 || t[end - 2] != U'.');
        if (in(kEndMarks, c) || lone_full_stop || (is_space(c) && end < t.size()))
            --end;
        else
            break;
    }
    if (end == 0)
        return utf8_encode(t);
    return utf8_encode(trim(std::u32string_view(t).substr(0, end)));
}

} // namespace qiravox
