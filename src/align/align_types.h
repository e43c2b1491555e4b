// The log callback the transcript alignment reports through.
#pragma once

#include <functional>
#include <string>

namespace qiravox {

// Receives one finished log line; an empty function means "no logging".
using AlignLogFn = std::function<void(const std::string& line)>;

} // namespace qiravox
