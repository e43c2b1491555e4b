// A mark that names one run of the program: "qv{pid}-{start}h{host}", the
// process id, the moment the process started as the system counts it (clock
// ticks since boot on Linux, the creation time on Windows), so that a
// process id used again by a later process does not pass for the same run,
// and eight hex digits of the machine's name, so that runs on other machines
// (or in other containers) writing to a shared folder are never judged by
// this machine's processes. Marks of earlier versions have no host part and
// count as this machine's. Temporary files carry the mark in their names; a
// later run removes those whose run has ended. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

// This process's mark.
std::string own_process_mark();

// The mark at the start of `text` ("qv123-456h0123abcd…", "qv123-456…"),
// none when there is none.
std::optional<std::string> process_mark_at(std::string_view text);

// Whether the run `mark` names has ended: a run of this machine of which no
// process has the id, or the process with that id started at another
// moment. False for another machine's run and when the system cannot tell.
bool process_mark_ended(const std::string& mark);

} // namespace qiravox
