/*
 * Renders recognised items through the subtitle and text writers, splits most of the results into
 * lines and traps on the first structural rule that does not hold. write_every_format drives the
 * run: it derives readable cues from the items, checks SRT, WebVTT and ASS on those cues, and
 * checks timed text and the assembled SRT on the items themselves. The checks keep no state
 * between calls, so a failing input reproduces with the same items, words and variant.
 */
#include "writer_checks.h"

#include "common/text_util.h"
#include "subtitles/ass.h"
#include "subtitles/cue_timing.h"
#include "subtitles/json.h"
#include "subtitles/srt.h"
#include "subtitles/txt_plain.h"
#include "subtitles/txt_timed.h"
#include "subtitles/vtt.h"

#include <cmath>
#include <string>
#include <string_view>

namespace qiravox::fuzz {

namespace {

// A final newline adds no empty last line, so "a\n\n" gives "a" and "". The views point into
// `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
    return lines;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "HH:MM:SS,mmm" with two or more hour digits.
bool is_srt_time(std::string_view t) {
    static constexpr std::string_view shape = ":dd:dd,ddd";
    if (t.size() < 2 + shape.size())
        return false;
    // Whatever precedes the ten fixed characters is hours: "100:00:00,000" has 13 characters, so
    // the first 3 must be digits.
    const std::size_t hours = t.size() - shape.size();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char want = i < hours ? 'd' : shape[i - hours];
        if (want == 'd' ? !is_digit(t[i]) : t[i] != want)
            return false;
    }
    return true;
}

bool is_time_line(std::string_view line) {
    const std::size_t arrow = line.find(" --> ");
    return arrow != std::string_view::npos && is_srt_time(line.substr(0, arrow)) &&
           is_srt_time(line.substr(arrow + 5));
}

// A cue text as SRT carries it: one line, no arrow.
bool is_one_line(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Decoded by code point because lines_of splits at '\n' alone; another line break inside a
        // text would otherwise go unnoticed.
        const Utf8Step step = next_code_point(text, i);
        if (is_line_break(step.cp))
            return false;
        i += step.size;
    }
    return text.find("-->") == std::string_view::npos;
}

// The number of blocks or lines a writer must produce: an item with empty text is expected to
// leave no trace in the output.
std::size_t written(const std::vector<TimedText>& items) {
    std::size_t n = 0;
    for (const TimedText& item : items)
        n += item.text.empty() ? 0 : 1;
    return n;
}

void check_srt(const std::vector<TimedText>& cues) {
    const std::string srt = render_srt(cues);
    const std::vector<std::string_view> lines = lines_of(srt);
    // Four lines per cue: number, time line, text, blank. Two cues give 8 lines, and the block at
    // i = 4 must carry number 2. This check also keeps the indexes up to i + 3 in range.
    check(lines.size() == 4 * written(cues));
    for (std::size_t i = 0; i < lines.size(); i += 4) {
        check(lines[i] == std::to_string(i / 4 + 1));
        check(is_time_line(lines[i + 1]));
        check(is_one_line(lines[i + 2]));
        check(lines[i + 3].empty());
    }
}

void check_timed_txt(const std::vector<TimedText>& items) {
    const std::string txt = render_txt_timed(items);
    const std::vector<std::string_view> lines = lines_of(txt);
    check(lines.size() == written(items));
    for (const std::string_view line : lines) {
        const std::size_t tab = line.find('\t');
        check(tab != std::string_view::npos && is_time_line(line.substr(0, tab)));
    }
}

// Blocks of the transcript route's assembly: number, time line, one text line.
void check_assembled_srt(const std::vector<TimedText>& entries, double duration) {
    const std::string srt = build_srt_from_entries(entries, duration, 0.05);
    const std::vector<std::string_view> lines = lines_of(srt);
    // The last block may lack its closing blank line, hence the looser bounds than in check_srt;
    // the number line and the block count are not compared.
    for (std::size_t i = 0; i + 2 < lines.size(); i += 4) {
        check(is_time_line(lines[i + 1]));
        check(is_one_line(lines[i + 2]));
        check(i + 3 >= lines.size() || lines[i + 3].empty());
    }
}

// A WebVTT cue ends at a blank line; an ASS event is one line.
void check_vtt_and_ass(const std::vector<TimedText>& cues) {
    const std::string vtt = render_vtt(cues);
    const std::string ass = render_ass(cues);
    std::size_t blocks = 0;
    std::size_t dialogues = 0;
    for (const std::string_view line : lines_of(vtt))
        blocks += line.find(" --> ") != std::string_view::npos ? 1 : 0;
    for (const std::string_view line : lines_of(ass))
        dialogues += line.starts_with("Dialogue: ") ? 1 : 0;
    // Both formats get the same cues, so the counts must agree; an arrow leaking into a WebVTT
    // text line would raise `blocks` alone.
    check(blocks == dialogues);
    check(vtt.find("\n\n\n") == std::string::npos);
}

} // namespace

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void check_times(const std::vector<TimedText>& items) {
    // The comparisons already reject NaN, but an infinite end would pass them, so finiteness is
    // tested separately. Zero length is allowed.
    for (const TimedText& t : items)
        check(std::isfinite(t.start) && std::isfinite(t.end) && t.start >= 0 && t.end >= t.start);
}

void check_times(const std::vector<WordItem>& words) {
    for (const WordItem& w : words)
        check(std::isfinite(w.start) && std::isfinite(w.end) && w.start >= 0 && w.end >= w.start);
}

void write_every_format(const std::vector<TimedText>& items,
                        const std::optional<std::vector<WordItem>>& words, std::size_t variant) {
    const std::vector<WordItem> word_list = words.value_or(std::vector<WordItem>{});
    // `max_chars` is 0 for multiples of 3, otherwise 2 to 14; odd variants strip punctuation.
    // Variant 7 gives 9 characters with stripping.
    const CueOptions options{.max_chars = variant % 3 == 0 ? 0 : static_cast<int>(2 + variant % 13),
                             .strip_punct = variant % 2 == 1};
    const std::vector<TimedText> cues = readable_cues(items, options, word_list);
    check_times(cues);
    check_srt(cues);
    check_timed_txt(items);
    check_vtt_and_ass(cues);
    // The duration starts at the latest item end and gains 0 to 4 seconds, so the assembly sees
    // audio that stops with the last item as well as audio that runs on.
    double duration = 0.0;
    for (const TimedText& item : items)
        duration = std::max(duration, item.end);
    check_assembled_srt(items, duration + static_cast<double>(variant % 5));
    for (const TimedText& item : items) {
        // After xml_safe, tab and newline are the sole control characters below 0x20 accepted; a
        // carriage return traps.
        const std::u32string cell = utf8_decode(xml_safe(trim(item.text)));
        for (const char32_t c : cell)
            check(c >= 0x20 || c == U'\t' || c == U'\n');
    }
    // These two results are discarded: the calls serve to expose a crash, not a wrong structure.
    // `words` goes in as the optional, so absent and empty lists stay distinct here, unlike in
    // `word_list`.
    render_json({"media", "豆包语音", "model", "自动", duration}, items, words);
    render_txt_plain(items);
}

} // namespace qiravox::fuzz
