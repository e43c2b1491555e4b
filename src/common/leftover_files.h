// Removing what runs of the program that have ended (a crash, a kill)
// left in a folder: temporary files whose names carry the process mark of
// their run. Each kind of temporary file has its own reader of that mark;
// a file is removed only when its whole name has the kind's form and the
// run its mark names has ended, so a live run's file, a file without a
// mark and a file of any other form stay. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

// The process mark that a file name of one kind carries; none when the
// name does not have that kind's form.
using MarkOfName = std::optional<std::string> (*)(std::string_view file_name);

// Removes the regular files in `dir` whose UTF-8 name `mark_of` reads a
// mark from and whose run has ended. Done once per process for each
// `mark_of` and folder (later calls return at once), before the first
// file of that kind is created there. Failures are passed over: a file
// that cannot be removed stays for a later run.
void remove_leftovers_once(const std::filesystem::path& dir, MarkOfName mark_of);

} // namespace qiravox
