#include "align/srt_format.h"

#include "common/text_util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace qiravox {

namespace {

constexpr double kMinCueLength = 0.2;
constexpr double kMaxTailGap = 3.0;

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Matches "dd:dd:dd,ddd" at `pos`; returns the position after it, or npos.
std::size_t match_time(const std::string& s, std::size_t pos) {
    static constexpr std::string_view kShape = "dd:dd:dd,ddd";
    if (s.size() < pos + kShape.size())
        return std::string::npos;
    for (std::size_t k = 0; k < kShape.size(); ++k) {
        const char c = s[pos + k];
        if (kShape[k] == 'd' ? !is_ascii_digit(c) : c != kShape[k])
            return std::string::npos;
    }
    return pos + kShape.size();
}

std::size_t skip_spaces(const std::string& s, std::size_t pos) {
    while (pos < s.size() && (s[pos] == ' ' || (s[pos] >= '\t' && s[pos] <= '\r')))
        ++pos;
    return pos;
}

// The start time of a "start --> end" line whose both times have two-digit
// hours; empty when the line does not have that shape from its beginning.
std::string start_of_time_line(const std::string& line) {
    const std::size_t first_end = match_time(line, 0);
    if (first_end == std::string::npos)
        return {};
    std::size_t pos = skip_spaces(line, first_end);
    if (line.compare(pos, 3, "-->") != 0)
        return {};
    pos = skip_spaces(line, pos + 3);
    if (match_time(line, pos) == std::string::npos)
        return {};
    return line.substr(0, first_end);
}

} // namespace

std::string srt_timefmt(double seconds) {
    auto whole = static_cast<std::int64_t>(std::trunc(seconds));
    // nearbyint rounds ties to even under the default rounding mode.
    auto ms =
        static_cast<std::int64_t>(std::nearbyint((seconds - static_cast<double>(whole)) * 1000.0));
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

std::string build_srt_from_entries(const std::vector<TimedText>& entries, double duration,
                                   double pad) {
    std::vector<std::string> out;
    double last_end = 0.0;
    int number = 1;
    for (const TimedText& entry : entries) {
        std::string text = trim(std::string_view(entry.text));
        if (text.empty())
            continue;
        double st = std::max(0.0, entry.start - pad);
        double et = std::min(duration, entry.end + pad);
        if (st < last_end)
            st = last_end;
        if (et <= st)
            et = std::min(duration, st + kMinCueLength);
        last_end = et;
        out.push_back(std::to_string(number++));
        out.push_back(srt_timefmt(st) + " --> " + srt_timefmt(et));
        out.push_back(std::move(text));
        out.emplace_back();
    }
    if (!out.empty()) {
        const double tail_gap = duration - last_end;
        if (tail_gap > 0.0 && tail_gap <= kMaxTailGap) {
            std::string& time_line = out[out.size() - 3];
            const std::string start = start_of_time_line(time_line);
            if (!start.empty())
                time_line = start + " --> " + srt_timefmt(duration);
        }
    }
    std::string joined;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (k > 0)
            joined += '\n';
        joined += out[k];
    }
    return trim(std::string_view(joined)) + "\n";
}

} // namespace qiravox
