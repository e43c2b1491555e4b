// The "EXCEL" export: one workbook with the sheet "字幕", a header row
// "时间轴" / "文字" and one row of text cells per item with a non-empty text.
// Characters that XML 1.0 forbids are left out of the cells.
#pragma once

#include "common/types.h"

#include <filesystem>
#include <vector>

namespace qiravox {

// Writes the workbook to `target` through a temporary file and a rename.
// Throws AppError with libxlsxwriter's text when a cell or the save fails;
// an earlier file at `target` is then left as it was.
void write_xlsx(const std::filesystem::path& target, const std::vector<TimedText>& items);

} // namespace qiravox
