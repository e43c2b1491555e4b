// What a running job tells its front end, as one value: a status text, a
// log line, the progress bar, a step of unknown length, and each media
// file's begin, end and outcome. Posted to a JobSink from the job's worker
// thread, or from the workers that recognise a file's segments side by
// side, one post at a time; `post` must return at once (the GUI queues, the
// CLI prints). Front ends std::visit the event; what a front end shows for
// it (buttons, rows, lines) is its own business.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace qiravox {

struct StatusEvent {
    std::string text;
};

// Passes the secret mask before it is shown anywhere.
struct LogEvent {
    std::string line;
};

// The progress bar's value; with a maximum (0 is shown as 1) the bar takes
// that one, without it keeps the last.
struct ProgressEvent {
    int value = 0;
    std::optional<int> maximum{};
};

// A step whose length nobody can tell (extraction, a whole-recording
// request) begins (true) or ends (false).
struct BusyEvent {
    bool busy = false;
};

// The batch begins file `index` (from 0) of `count`, `media` as listed; the
// events until its FileEnded concern it. A skipped file gets neither.
struct FileBegun {
    std::size_t index = 0;
    std::size_t count = 0;
    std::string media;
};

struct FileEnded {
    std::size_t index = 0;
};

// How a begun file ended: exactly one of the next four before its
// FileEnded; files after a stop get nothing. `index` is the file's place in
// the job's list.
// The complete result was written to `result_path`.
struct FileDone {
    std::size_t index = 0;
    std::string result_path;
};

// The file failed; `reason` is the error's text (it may span lines).
struct FileFailed {
    std::size_t index = 0;
    std::string reason;
};

// An incomplete result was written to `partial_path`; `reason` says why
// (segments without an answer, a stop).
struct FilePartial {
    std::size_t index = 0;
    std::string partial_path;
    std::string reason;
};

// A stop ended the batch in this file.
struct FileStopped {
    std::size_t index = 0;
};

// The file was not begun: its finished result `result_path` exists.
struct FileSkipped {
    std::size_t index = 0;
    std::string result_path;
};

using JobEvent = std::variant<StatusEvent, LogEvent, ProgressEvent, BusyEvent, FileBegun, FileEnded,
                              FileDone, FileFailed, FilePartial, FileStopped, FileSkipped>;

// For std::visit with one lambda per alternative.
template <class... Fs> struct overloaded : Fs... { using Fs::operator()...; };
template <class... Fs> overloaded(Fs...) -> overloaded<Fs...>; // clang 14 needs the guide

} // namespace qiravox
