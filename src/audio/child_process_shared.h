// What the two platform runners of run_cmd share: the reason a failed child
// gives (the end of its standard error, where programs such as ffmpeg say
// what went wrong after pages of stream information) and the environment a
// child inherits (without the QIRAVOX_ variables, which may carry secrets).
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qiravox {

// How much of a failed child's standard error its error message keeps.
inline constexpr std::size_t CHILD_REASON_CODE_POINTS = 600;

// The last lines of `err` (UTF-8) that fit into `max_code_points` together,
// joined by "\n"; CR counts as a line break (progress lines), empty lines
// are dropped. A last line longer than the budget keeps its end.
std::string child_failure_reason(std::string_view err,
                                 std::size_t max_code_points = CHILD_REASON_CODE_POINTS);

// Whether the environment entry `name_and_value` ("NAME=value") goes to a
// child: every entry but those whose name begins with "QIRAVOX_" (the
// settings' secrets and the service addresses, which no child needs).
bool passes_to_child(std::string_view name_and_value);

} // namespace qiravox
