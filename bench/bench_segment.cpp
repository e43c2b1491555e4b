// bench_segment WAV: runs the speech detector with its defaults on WAV and
// prints the segments as one JSON array [[start, end], ...] on stdout and the
// elapsed seconds of the detection on stderr.
#include "audio/segmenter.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

// The shortest text that reads back as `v`, always with a fraction or
// exponent so that it stays a floating-point number: 1.8, 3.0, 4.77.
std::string number(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_segment WAV\n");
        return 2;
    }
    try {
        const auto t0 = std::chrono::steady_clock::now();
        const auto segments = qiravox::segment_wav_for_srt(argv[1]);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - t0;

        std::string json = "[";
        for (const auto& s : segments) {
            if (json.size() > 1)
                json += ", ";
            json += "[" + number(s.start) + ", " + number(s.end) + "]";
        }
        json += "]\n";
        std::fputs(json.c_str(), stdout);
        std::fprintf(stderr, "%.6f\n", elapsed.count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
