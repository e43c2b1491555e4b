/*
 * Turns glossary text into terms in one pass: the text is decoded to code points, cut at line
 * breaks, and each line is read on its own.
 */
#include "providers/hotword_glossary.h"

#include "common/text_util.h"

#include <charconv>

namespace qiravox {

namespace {

// A weight as typed: an optional sign and decimal digits that fit an int.
std::optional<int> whole_number(std::string_view text) {
    // from_chars takes a minus but no plus, so a plus is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over, as in 12a, or a number too large for int gives no weight; read_line still
    // keeps the term.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<HotwordTerm> read_line(std::u32string_view line) {
    const std::size_t bar = line.find_last_of(U"|｜");
    HotwordTerm out;
    // Without a bar, npos makes substr take the whole line.
    out.term = utf8_encode(trim(line.substr(0, bar)));
    if (bar != std::u32string_view::npos)
        out.weight = whole_number(utf8_encode(trim(line.substr(bar + 1))));
    if (out.term.empty())
        return std::nullopt;
    return out;
}

} // namespace

std::vector<HotwordTerm> parse_hotword_glossary(std::string_view text) {
    const std::u32string cps = utf8_decode(text);
    std::vector<HotwordTerm> terms;
    std::size_t start = 0;
    while (start <= cps.size()) {
        std::size_t end = start;
        while (end < cps.size() && !is_line_break(cps[end]))
            ++end;
        if (auto term = read_line(std::u32string_view(cps).substr(start, end - start)))
            terms.push_back(std::move(*term));
        // After the last line this is size + 1, which ends the loop.
        start = end + 1;
    }
    return terms;
}

} // namespace qiravox
