// The console front end: one batch from the command line to the exit status.
#pragma once

#include "console.h"
#include "jobs/pipeline.h"

#include <iostream>
#include <istream>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

inline constexpr int EXIT_ALL_DONE = 0;
// Also: stopped early, the provider's credentials or ffmpeg missing, a job error.
inline constexpr int EXIT_SOME_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// Runs qiravox-cli with `args` (without the program name): reads the settings
// file of the working directory (or the one --config names), checks the
// command line, the provider's credentials and ffmpeg, runs the job with
// `factory` and prints its status texts and log lines to `out`, one line
// each; refusals go to `err`. `stop` is the job's stop request. Returns the
// exit status. Never throws for the job's own failures. When `console` (what
// standard output is) is a terminal, each file shows a progress line in place
// of its status lines. With --json, `out` gets JSON lines and the text goes
// to `err`. `in` is read for --from-list -.
int run_cli(const std::vector<std::string>& args, const ProviderFactory& factory,
            std::stop_token stop, std::ostream& out, std::ostream& err, const Console& console = {},
            std::istream& in = std::cin);

} // namespace qiravox
