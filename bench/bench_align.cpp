// Times the transcript route on one case file and prints the SRT it yields.
//
//   bench_align CASE.json
//
// CASE.json: {"words": [[start, end, text], ...], "utterances": [[start, end,
// text], ...], "lines": ["...", ...], "duration": seconds}. The SRT text goes
// to standard output exactly as the writer would write it (LF line breaks);
// the log lines go to standard error, and last there the seconds the
// alignment took: wall-clock time, then the CPU time of the process.
#include "align/txt_alignment.h"
#include "subtitles/srt.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace {

// The machine is shared: CPU time shows the work apart from waiting.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Item> std::vector<Item> timed_items(const nlohmann::json& rows) {
    std::vector<Item> items;
    items.reserve(rows.size());
    for (const auto& row : rows)
        items.push_back(
            {row.at(0).get<double>(), row.at(1).get<double>(), row.at(2).get<std::string>()});
    return items;
}

int run(const char* case_path) {
    std::ifstream in(case_path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << case_path << "\n";
        return 2;
    }
    const nlohmann::json input = nlohmann::json::parse(in);
    const auto words = timed_items<qiravox::WordItem>(input.at("words"));
    const auto items = timed_items<qiravox::TimedText>(input.at("utterances"));
    const auto lines = input.at("lines").get<std::vector<std::string>>();
    const double duration = input.at("duration").get<double>();

    const auto log = [](const std::string& line) { std::cerr << line << "\n"; };
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = cpu_seconds();
    const auto entries = qiravox::align_txt_lines_to_items(items, lines, duration, log, words);
    const double cpu = cpu_seconds() - cpu_started;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

    std::cout << qiravox::build_srt_from_entries(entries, duration, 0.05);
    std::cout.flush();
    std::fprintf(stderr, "%.6f %.6f\n", elapsed.count(), cpu);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench_align CASE.json\n";
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
