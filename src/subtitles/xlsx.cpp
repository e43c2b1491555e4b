#include "subtitles/xlsx.h"

#include "common/app_error.h"
#include "common/atomic_file.h"
#include "common/text_util.h"
#include "subtitles/subtitle_times.h"

#include <memory>
#include <string>
#include <xlsxwriter.h>

namespace qiravox {

namespace {

constexpr double kTimeColumnWidth = 28;
constexpr double kTextColumnWidth = 80;

void check(lxw_error rc) {
    if (rc != LXW_NO_ERROR)
        throw AppError(std::string("EXCEL 导出失败：") + lxw_strerror(rc));
}

struct WorkbookCloser {
    // Closing also saves; used only to release a workbook after an error.
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

void fill_sheet(lxw_worksheet* ws, const std::vector<TimedText>& items) {
    check(worksheet_write_string(ws, 0, 0, "时间轴", nullptr));
    check(worksheet_write_string(ws, 0, 1, "文字", nullptr));
    lxw_row_t row = 1;
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        check(worksheet_write_string(ws, row, 0, time_range(item).c_str(), nullptr));
        // An empty trimmed text leaves the cell blank: the row itself stays.
        // Characters XML forbids would make the whole workbook unreadable.
        check(worksheet_write_string(ws, row, 1, xml_safe(trim(item.text)).c_str(), nullptr));
        ++row;
    }
    check(worksheet_set_column(ws, 0, 0, kTimeColumnWidth, nullptr));
    check(worksheet_set_column(ws, 1, 1, kTextColumnWidth, nullptr));
}

void save_workbook(const std::filesystem::path& path, const std::vector<TimedText>& items) {
    const std::u8string name = path.u8string();
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(
        workbook_new(reinterpret_cast<const char*>(name.c_str())));
    if (!wb)
        throw AppError("EXCEL 导出失败：无法创建工作簿");
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), "字幕");
    if (!ws)
        throw AppError("EXCEL 导出失败：无法创建工作表");
    fill_sheet(ws, items);
    check(workbook_close(wb.release()));
}

} // namespace

void write_xlsx(const std::filesystem::path& target, const std::vector<TimedText>& items) {
    write_file_atomically(target,
                          [&](const std::filesystem::path& tmp) { save_workbook(tmp, items); });
}

} // namespace qiravox
