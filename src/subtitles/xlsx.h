// The "EXCEL" export: one workbook with the sheet "字幕", a header row
// "时间轴" / "文字" and one row of text cells per item with a non-empty text.
// Characters that XML 1.0 forbids are left out of the cells. When any item
// has a known speaker, a third column "说话人" holds each row's label
// (speakers.h; empty for an unknown speaker). A text longer than a cell
// holds continues in the cells after the last of these columns, so no text
// is cut and no length fails the file.
#pragma once

#include "common/types.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace qiravox {

// The most a cell holds, in UTF-16 units (Excel's limit).
inline constexpr std::size_t XLSX_CELL_LIMIT = 32767;

// Writes the workbook to `target` through a temporary file and a rename.
// Throws AppError: with the system's reason when the file cannot be written
// (a full disk), with libxlsxwriter's text for its other failures; an
// earlier file at `target` is then left as it was. Any thread.
void write_xlsx(const std::filesystem::path& target, const std::vector<TimedText>& items);

} // namespace qiravox
