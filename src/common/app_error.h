// The one error type of the system: its message is the user-readable UTF-8
// text that the pipeline logs as "[FAIL] {media}：{e}" or a dialog shows.
// The core's messages name no front end's menus: an error that a change of
// the settings fixes says so with ErrorFix::settings, and the front end adds
// where its user makes that change.
#pragma once

#include <stdexcept>
#include <string>

namespace qiravox {

enum class ErrorFix { none, settings };

class AppError : public std::runtime_error {
  public:
    explicit AppError(const std::string& message, ErrorFix fix = ErrorFix::none)
        : std::runtime_error(message), m_fix(fix) {}
    explicit AppError(const char* message, ErrorFix fix = ErrorFix::none)
        : std::runtime_error(message), m_fix(fix) {}

    ErrorFix fix() const noexcept { return m_fix; }

  private:
    ErrorFix m_fix;
};

} // namespace qiravox
