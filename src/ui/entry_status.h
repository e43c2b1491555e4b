// The state of one entry of the work list while and after a job runs, and
// the short text the list shows for it. Pure; UI thread.
#pragma once

#include <string>

namespace qiravox {

// `unprocessed`: a job ended (a stop, an error) before it began the entry.
enum class EntryState { waiting, running, done, failed, partial, stopped, skipped, unprocessed };

struct EntryStatus {
    EntryState state = EntryState::waiting;
    int done = 0;  // answered segments of a running entry
    int total = 0; // its segments; 0 while unknown
    bool busy = false;
    std::string result{}; // the file written, or found for a skipped entry
    std::string reason{}; // why a failed or partial entry is so
};

// "等待中", "进行中" (with "3/10" once segments are answered), "完成 → {name}",
// "失败", "部分完成 → {name}", "已停止", "已跳过 → {name}", "未处理".
std::string entry_state_text(const EntryStatus& status);

// The first line of `text` that is not blank, for the tooltip of a failed
// or partial entry.
std::string first_line(const std::string& text);

} // namespace qiravox
