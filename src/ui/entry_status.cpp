/*
 * Turns an entry's state into the list's short text and picks the line of a longer message that
 * suits a tooltip. Both functions work on their arguments alone.
 */
#include "ui/entry_status.h"

#include "common/text_util.h"
#include "jobs/output_paths.h"

#include <algorithm>

namespace qiravox {

std::string entry_state_text(const EntryStatus& status) {
    switch (status.state) {
    case EntryState::waiting:
        return "等待中";
    case EntryState::running:
        // The count appears only for an entry that is not busy and has several segments: done 3 of
        // total 10 gives "进行中 3/10", while a total of 0 or 1 gives the plain text.
        if (!status.busy && status.total > 1)
            return "进行中 " + std::to_string(status.done) + "/" + std::to_string(status.total);
        return "进行中";
    case EntryState::done:
        return "完成 → " + file_name(status.result);
    case EntryState::failed:
        return "失败";
    case EntryState::partial:
        return "部分完成 → " + file_name(status.result);
    case EntryState::stopped:
        return "已停止";
    case EntryState::skipped:
        return "已跳过 → " + file_name(status.result);
    case EntryState::unprocessed:
        return "未处理";
    }
    return {};
}

std::string first_line(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Without a further line break the search returns npos, which min() cuts to the text's
        // end.
        const std::size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
        const std::string line = text.substr(begin, end - begin);
        if (!trim(line).empty())
            return line;
        // Steps over one character, so "\r\n" yields an empty line in between, skipped as blank:
        // "\r\n ab\ncd" moves begin from 0 to 1 to 2 and returns " ab", untrimmed.
        begin = end + 1;
    }
    return {};
}

} // namespace qiravox
