#include "common/log_text.h"

#include "common/text_util.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

namespace qiravox {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Shorter stretches of a Base64 text are too likely to occur by chance.
constexpr std::size_t kMinBase64Core = 6;

std::string base64(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const unsigned char c : bytes) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += alphabet[(bits >> count) & 0x3F];
        }
    }
    if (count > 0)
        out += alphabet[(bits << (6 - count)) & 0x3F];
    while (pad && out.size() % 4 != 0)
        out += '=';
    return out;
}

// The Base64 forms of `secret`: the whole encoding, with and without
// padding, and the characters that only the secret's bits decide when it
// sits at any of the three alignments inside a longer encoded text (a
// "Basic" header, a token holding the key), each in both alphabets.
void add_base64_forms(std::string_view secret, std::vector<std::string>& forms) {
    for (const std::string_view alphabet : {kBase64, kBase64Url}) {
        forms.push_back(base64(secret, alphabet, true));
        forms.push_back(base64(secret, alphabet, false));
        for (std::size_t lead = 0; lead < 3; ++lead) {
            const std::string encoded =
                base64(std::string(lead, '\0') + std::string(secret), alphabet, false);
            const std::size_t first = (8 * lead + 5) / 6;
            const std::size_t last = 8 * (lead + secret.size()) / 6;
            if (last >= first + kMinBase64Core)
                forms.push_back(encoded.substr(first, last - first));
        }
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of the `digits` hex digits at `pos`, or -1.
long hex_at(std::string_view text, std::size_t pos, std::size_t digits) {
    if (pos + digits > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = hex_value(text[pos + i]);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

char json_escape_of(unsigned char b) {
    switch (b) {
    case '"':
    case '\\':
    case '/':
        return static_cast<char>(b);
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    default:
        return 0;
    }
}

constexpr std::size_t kNoMatch = std::string_view::npos;

// The longest end in `text` of a match of `secret` from byte `i` on that
// begins at `p`; kNoMatch when there is none. Each byte of the secret may
// appear as itself or percent-encoded (any letter case, a space also as
// "+"), or JSON-escaped ("\/", "\n", "\u0041"; a character beyond ASCII
// as one "\uXXXX" or a surrogate pair): the forms in which a URL, a form
// body or a JSON text quotes it. Only a "%" or "\\" of the secret can be
// read in more than one way; the ways are then tried in turn.
std::size_t match_from(std::string_view secret, std::size_t i, std::string_view text,
                       std::size_t p) {
    while (i < secret.size()) {
        if (p >= text.size())
            return kNoMatch;
        const unsigned char b = static_cast<unsigned char>(secret[i]);
        const char c = text[p];
        std::pair<std::size_t, std::size_t> ways[3];
        int n = 0;
        if (static_cast<unsigned char>(c) == b || (b == ' ' && c == '+'))
            ways[n++] = {i + 1, p + 1};
        if (c == '%' && hex_at(text, p + 1, 2) == b)
            ways[n++] = {i + 1, p + 3};
        if (c == '\\' && p + 1 < text.size()) {
            if (const char e = json_escape_of(b); e != 0 && text[p + 1] == e)
                ways[n++] = {i + 1, p + 2};
            const Utf8Step step = next_code_point(secret, i);
            const long unit = text[p + 1] == 'u' ? hex_at(text, p + 2, 4) : -1;
            const bool decodes = step.cp != 0xFFFD || step.size > 1 || b < 0x80;
            if (unit >= 0 && decodes) {
                if (static_cast<char32_t>(unit) == step.cp) {
                    ways[n++] = {i + step.size, p + 6};
                } else if (unit >= 0xD800 && unit < 0xDC00 && p + 7 < text.size() &&
                           text[p + 6] == '\\' && text[p + 7] == 'u') {
                    const long low = hex_at(text, p + 8, 4);
                    if (low >= 0xDC00 && low < 0xE000 &&
                        0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00) ==
                            static_cast<long>(step.cp))
                        ways[n++] = {i + step.size, p + 12};
                }
            }
        }
        if (n == 0)
            return kNoMatch;
        if (n == 1) {
            std::tie(i, p) = ways[0];
            continue;
        }
        std::size_t best = kNoMatch;
        for (int k = 0; k < n; ++k) {
            const std::size_t end = match_from(secret, ways[k].first, text, ways[k].second);
            if (end != kNoMatch && (best == kNoMatch || end > best))
                best = end;
        }
        return best;
    }
    return p;
}

// Where an occurrence of `secret` that begins at `pos` ends; `pos` when
// there is none.
std::size_t occurrence_end(std::string_view secret, std::string_view text, std::size_t pos) {
    const char first = text[pos];
    if (first != secret.front() && first != '%' && first != '+' && first != '\\')
        return pos;
    const std::size_t end = match_from(secret, 0, text, pos);
    return end == kNoMatch ? pos : end;
}

class SecretScan {
  public:
    SecretScan(std::string_view text, const Secrets& secrets) : m_text(text) {
        for (const std::string_view s : secrets) {
            if (s.empty())
                continue;
            m_forms.emplace_back(s);
            // The encoding of a shorter value is too short to be told
            // from ordinary text.
            if (s.size() >= 4)
                add_base64_forms(s, m_forms);
        }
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
        for (const std::string& form : m_forms)
            end = std::max(end, occurrence_end(form, m_text, pos));
        return end;
    }

    std::string_view m_text;
    std::vector<std::string> m_forms;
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
