// How a job's stop request reaches every blocking spot. The front end owns a
// std::stop_source; everything below it receives the std::stop_token.
#pragma once

#include <chrono>
#include <stop_token>

namespace qiravox {

// Thrown where a stop request ends a step that has nothing partial to give
// back (extraction, alignment). The pipeline catches it and ends the file as
// stopped. Deliberately not a std::exception: a stop is not a failure, and
// handlers that catch failures must let it pass.
struct JobStopped {};

// Waits `duration` unless a stop is requested first; wakes at once on a
// stop. Returns true when the stop was requested. Any thread.
bool wait_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds duration);

// Throws JobStopped when a stop was requested.
void throw_if_stopped(const std::stop_token& stop);

} // namespace qiravox
