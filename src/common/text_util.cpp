/*
 * Decodes and encodes UTF-8 and builds the trimming, cutting and cleaning of texts on top. Every
 * reader of UTF-8 here walks the text through next_code_point, which consumes at least one byte
 * per step, so the loops end on any input and agree on where a code point ends. Functions that
 * rebuild a text decode it, change the code points and encode them again, which is where invalid
 * bytes turn into U+FFFD.
 */
#include "common/text_util.h"

#include <algorithm>

namespace qiravox {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence introduced by `lead`, or 0 for a byte that cannot start one.
int sequence_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms of ASCII, and leads above F4 would exceed
    // U+10FFFF, so both fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool valid_second(unsigned char lead, unsigned char b) {
    if ((b & 0xC0) != 0x80)
        return false;
    // After E0 or F0 a smaller second byte would be an overlong form; after F4 a larger one would
    // pass U+10FFFF.
    if (lead == 0xE0)
        return b >= 0xA0;
    if (lead == 0xED)
        return b <= 0x9F; // no surrogates
    if (lead == 0xF0)
        return b >= 0x90;
    if (lead == 0xF4)
        return b <= 0x8F;
    return true;
}

} // namespace

Utf8Step next_code_point(std::string_view s, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(s[pos]);
    const int len = sequence_length(lead);
    if (len == 1)
        return {lead, 1};
    // Only the lead is consumed, so the byte after it is examined again as a possible start of its
    // own.
    if (len == 0 || pos + 1 >= s.size() || !valid_second(lead, s[pos + 1]))
        return {kReplacement, 1};
    // The mask keeps the payload bits of the lead: for E2 82 AC, 0x7F >> 3 is 0x0F, which leaves
    // 2; the next bytes give 0x82 and then 0x20AC.
    char32_t cp = lead & (0x7F >> len);
    int used = 1;
    for (; used < len && pos + used < s.size(); ++used) {
        const auto b = static_cast<unsigned char>(s[pos + used]);
        if ((b & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (b & 0x3F);
    }
    // A sequence cut short becomes one U+FFFD covering the bytes that fitted: E2 82 41 gives size
    // 2, and the 41 is decoded next as a letter.
    return {used == len ? cp : kReplacement, static_cast<std::size_t>(used)};
}

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Step step = next_code_point(s, i);
        out.push_back(step.cp);
        i += step.size;
    }
    return out;
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them keeps the output
        // valid.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = kReplacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string trim(std::u32string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_space(s[b]))
        ++b;
    while (e > b && is_space(s[e - 1]))
        --e;
    return std::u32string(s.substr(b, e - b));
}

std::string trim(std::string_view s) {
    return utf8_encode(utf8_decode(trim_view(s)));
}

std::string_view trim_view(std::string_view s) {
    // These start values mean nothing found yet: a text that is empty or all white space leaves
    // begin at or above end and yields an empty view.
    std::size_t begin = s.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Step step = next_code_point(s, i);
        if (!is_space(step.cp)) {
            begin = std::min(begin, i);
            end = i + step.size;
        }
        i += step.size;
    }
    return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

std::string first_code_points(std::string_view s, std::size_t n) {
    std::u32string cps;
    for (std::size_t i = 0; i < s.size() && cps.size() < n;) {
        const Utf8Step step = next_code_point(s, i);
        cps.push_back(step.cp);
        i += step.size;
    }
    return utf8_encode(cps);
}

std::size_t code_point_count(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count)
        i += next_code_point(s, i).size;
    return count;
}

bool is_line_break(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

std::string one_line(std::string_view s) {
    const std::u32string cps = utf8_decode(s);
    // Returning the input itself keeps invalid bytes unchanged, which a round trip through code
    // points would not.
    if (std::none_of(cps.begin(), cps.end(), is_line_break))
        return std::string(s);
    std::u32string out;
    for (std::size_t i = 0; i < cps.size();) {
        std::size_t j = i;
        bool breaks = false;
        // The call with j++ must stand left of the ||; the other way round, a break already found
        // would skip it and j would stop advancing.
        while (j < cps.size() && is_space(cps[j]))
            breaks = is_line_break(cps[j++]) || breaks;
        if (j == i) {
            out.push_back(cps[i++]);
            continue;
        }
        if (breaks)
            out.push_back(U' ');
        else
            out.append(cps, i, j - i);
        i = j;
    }
    return utf8_encode(out);
}

bool is_xml_char(char32_t c) {
    // Carriage return is dropped as well, so CRLF comes out as a plain line feed.
    if (c < 0x20)
        return c == U'\t' || c == U'\n';
    return c < 0xD800 || (c > 0xDFFF && c < 0xFFFE) || (c > 0xFFFF && c <= 0x10FFFF);
}

std::string xml_safe(std::string_view s) {
    std::u32string cps = utf8_decode(s);
    std::erase_if(cps, [](char32_t c) { return !is_xml_char(c); });
    return utf8_encode(cps);
}

} // namespace qiravox
