/*
 * Orders strings with digit runs compared by numeric value and ASCII letters without regard to
 * case, then settles remaining ties by plain byte order.
 */
#include "common/natural_order.h"

namespace qiravox {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char folded(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The run of digits at `i`, without its leading zeros; `i` moves past it.
std::string_view digit_run(std::string_view s, std::size_t& i) {
    while (i < s.size() && s[i] == '0')
        ++i;
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i]))
        ++i;
    return s.substr(start, i - start);
}

// Negative, zero or positive as `a` sorts before, with or after `b`.
int natural_compare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const std::string_view x = digit_run(a, i);
            const std::string_view y = digit_run(b, j);
            // With leading zeros gone, the longer run is the larger number: "file10" follows
            // "file9" as 2 digits against 1. Nothing is converted to an integer, so long runs
            // cannot overflow.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0)
                return c;
            continue;
        }
        // Unsigned, so that bytes from 0x80 up sort after ASCII whether or not char is signed.
        const auto x = static_cast<unsigned char>(folded(a[i]));
        const auto y = static_cast<unsigned char>(folded(b[j]));
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    const bool a_left = i < a.size();
    const bool b_left = j < b.size();
    return a_left == b_left ? 0 : (a_left ? 1 : -1);
}

} // namespace

bool natural_less(std::string_view a, std::string_view b) {
    const int c = natural_compare(a, b);
    // "a01" and "a1" compare equal above; byte order puts "a01" first, so different strings never
    // tie.
    return c != 0 ? c < 0 : a < b;
}

} // namespace qiravox
