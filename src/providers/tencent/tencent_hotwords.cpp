/*
 * Builds the inline glossary string in one pass over the terms and sorts out those that can't be
 * sent. The dropped terms travel in the same result, from which the warning line is made.
 */
#include "providers/tencent/tencent_hotwords.h"

#include "common/text_util.h"

namespace qiravox {

namespace {

constexpr std::size_t SHOWN_TERM_CHARS = 40;

bool fits(const std::string& term) {
    if (term.size() > TENCENT_HOTWORD_MAX_BYTES)
        return false;
    // Looks at code points, not bytes, so that wide spaces and the full-width bar are found too.
    for (const char32_t c : utf8_decode(term))
        if (is_space(c) || c == U',' || c == U'|' || c == U'｜')
            return false;
    return true;
}

int sent_weight(const std::optional<int>& weight) {
    if (weight && ((*weight >= 1 && *weight <= 11) || *weight == 100))
        return *weight;
    return TENCENT_DEFAULT_HOTWORD_WEIGHT;
}

} // namespace

TencentHotwords tencent_hotword_list(const std::vector<HotwordTerm>& terms) {
    TencentHotwords out;
    std::size_t sent = 0;
    for (const HotwordTerm& t : terms) {
        // Counts terms accepted so far, so a dropped term uses up none of the 128 places.
        if (sent == TENCENT_MAX_HOTWORDS || !fits(t.term)) {
            out.dropped.push_back(t.term);
            continue;
        }
        // The comma goes before every term but the first: "foo" with weight 5 and "bar" without
        // one give "foo|5,bar|10".
        if (sent++ > 0)
            out.list += ',';
        out.list += t.term + '|' + std::to_string(sent_weight(t.weight));
    }
    return out;
}

std::string tencent_hotwords_warning(const TencentHotwords& hotwords) {
    if (hotwords.dropped.empty())
        return {};
    std::string names;
    for (const std::string& term : hotwords.dropped) {
        // A pasted paragraph is named by its beginning.
        std::string shown = first_code_points(term, SHOWN_TERM_CHARS);
        // A prefix with fewer bytes than the term means it was cut.
        if (shown.size() < term.size())
            shown += "…";
        names += (names.empty() ? "" : "、") + shown;
    }
    return "[WARN] 腾讯云热词每个最多 30 个字符（最多 10 个汉字）、不含空格，最多 128 个；"
           "以下 " +
           std::to_string(hotwords.dropped.size()) + " 个未发送：" + names;
}

} // namespace qiravox
