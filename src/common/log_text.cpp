/*
 * Masks secrets in text and makes raw bytes fit to show in a log. SecretScan finds, for a byte
 * position, where a masked stretch starting there ends; both functions walk the text with it and
 * put one mask in place of each stretch. mask_secrets copies the other bytes unchanged, while
 * log_excerpt also decodes them, replaces control characters and limits the length. The search
 * runs on the raw bytes, before decoding could alter a secret.
 */
#include "common/log_text.h"

#include "common/text_util.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

class SecretScan {
  public:
    SecretScan(std::string_view text, const Secrets& secrets) : m_text(text) {
        for (const std::string_view s : secrets)
            if (!s.empty())
                m_secrets.push_back(s);
    }

    // The end of the masked stretch that begins at `pos`: the longest secret
    // found there, grown by every occurrence that starts inside the stretch
    // and reaches beyond it. `pos` itself when no secret begins there.
    std::size_t stretch_end(std::size_t pos) const {
        std::size_t end = longest_at(pos);
        if (end == pos)
            return pos;
        // Overlapping secrets become one stretch: with "abcd" and "cdef", the text "abcdef" first
        // ends at 4, and the match at 2 moves the end to 6. The end may grow during the loop, so
        // the added bytes are searched too.
        for (std::size_t q = pos + 1; q < end; ++q)
            end = std::max(end, longest_at(q));
        return end;
    }

  private:
    std::size_t longest_at(std::size_t pos) const {
        std::size_t end = pos;
        const std::string_view rest = m_text.substr(pos);
        for (const std::string_view s : m_secrets)
            if (rest.starts_with(s))
                end = std::max(end, pos + s.size());
        return end;
    }

    // Views only: the text and the secrets must outlive the scan.
    std::string_view m_text;
    std::vector<std::string_view> m_secrets;
};

char32_t printable(char32_t c) {
    if (c == U'\t')
        return c;
    // Comes before the control check, which would otherwise turn a line feed into the replacement
    // character.
    if (is_line_break(c))
        return U' ';
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return kReplacement;
    return c;
}

} // namespace

std::string mask_secrets(std::string_view text, const Secrets& secrets) {
    const SecretScan scan(text, secrets);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = scan.stretch_end(pos);
        if (end > pos) {
            out += SECRET_MASK;
            pos = end;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

std::string log_excerpt(std::string_view raw, std::size_t max_code_points, const Secrets& secrets) {
    const SecretScan scan(raw, secrets);
    std::u32string shown;
    for (std::size_t pos = 0; pos < raw.size() && shown.size() < max_code_points;) {
        const Utf8Step step = next_code_point(raw, pos);
        // A secret may begin inside a sequence that does not decode.
        std::size_t masked_from = pos;
        std::size_t masked_to = pos;
        // Tries each byte of the step. If none begins a secret, masked_from reaches the end of the
        // step and the code point is shown as usual.
        for (; masked_from < pos + step.size; ++masked_from) {
            masked_to = scan.stretch_end(masked_from);
            if (masked_to > masked_from)
                break;
        }
        if (masked_from == pos + step.size) {
            shown.push_back(printable(step.cp));
            pos += step.size;
            continue;
        }
        // The bytes of the step before the secret are no whole character, so one replacement
        // character stands for them.
        if (masked_from > pos)
            shown.push_back(kReplacement);
        for (const char c : SECRET_MASK)
            shown.push_back(static_cast<char32_t>(c));
        pos = masked_to;
    }
    // The loop checks the limit only between steps, so a mask added near the end can exceed it.
    if (shown.size() > max_code_points)
        shown.resize(max_code_points);
    return utf8_encode(shown);
}

} // namespace qiravox
