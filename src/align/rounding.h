// Rounding to the nearest integer with ties going to the even integer, the
// rule every index and count computation of the alignment follows.
#pragma once

#include <cmath>
#include <cstddef>

namespace qiravox {

// nearbyint honours the current rounding mode, which is round-to-nearest-even
// unless a caller changed it; nothing in this program does.
inline std::ptrdiff_t round_half_even(double x) {
    return static_cast<std::ptrdiff_t>(std::nearbyint(x));
}

} // namespace qiravox
