#include "align/srt_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace qiravox {

std::string srt_timefmt(double seconds) {
    auto whole = static_cast<std::int64_t>(std::trunc(seconds));
    // nearbyint rounds ties to even under the default rounding mode.
    auto ms = static_cast<std::int64_t>(std::nearbyint((seconds - static_cast<double>(whole)) * 1000.0));
    if (ms >= 1000) {
        ms = 0;
        whole += 1;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld",
                  static_cast<long long>(whole / 3600), static_cast<long long>((whole / 60) % 60),
                  static_cast<long long>(whole % 60), static_cast<long long>(ms));
    return buf;
}

} // namespace qiravox
