// The cost of the nesting limit on a large answer: the time of reading a
// JSON file through parse_untrusted_json against the JSON library alone
// (best of several runs each).
//   bench_json_read ANSWER.json [RUNS]
// Make a two-hour Doubao answer with bench/make_doubao_answer.py.
#include "common/json_read.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

template <typename F> double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_json_read ANSWER.json [RUNS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
    const double plain = best_ms(runs, [&] {
        const auto v = nlohmann::ordered_json::parse(text, nullptr, false);
        if (v.is_discarded())
            std::abort();
    });
    const double limited = best_ms(runs, [&] {
        if (!qiravox::parse_untrusted_json(text).ok())
            std::abort();
    });
    std::printf("%zu bytes: JSON library %.1f ms, with the nesting limit %.1f ms (%+.1f %%)\n",
                text.size(), plain, limited, (limited / plain - 1.0) * 100.0);
    return 0;
}
