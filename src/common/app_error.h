// The one error type of the system: its message is the user-readable UTF-8
// text that the pipeline logs as "[FAIL] {media}：{e}" or a dialog shows.
#pragma once

#include <stdexcept>
#include <string>

namespace qiravox {

class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qiravox
