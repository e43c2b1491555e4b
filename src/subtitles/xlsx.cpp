#include "subtitles/xlsx.h"

#include "common/app_error.h"
#include "common/atomic_file.h"
#include "common/path_text.h"
#include "common/text_util.h"
#include "subtitles/speakers.h"
#include "subtitles/subtitle_times.h"

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <xlsxwriter.h>

namespace qiravox {

namespace {

constexpr double kTimeColumnWidth = 28;
constexpr double kTextColumnWidth = 80;
constexpr double kSpeakerColumnWidth = 12;
// Excel counts a cell's characters in UTF-16 units.
constexpr std::size_t kCellLimit = XLSX_CELL_LIMIT;

void check(lxw_error rc) {
    if (rc != LXW_NO_ERROR)
        throw AppError(std::string("EXCEL 导出失败：") + lxw_strerror(rc));
}

struct WorkbookCloser {
    // Closing also saves; used only to release a workbook after an error.
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

std::size_t utf16_units(char32_t c) {
    return c > 0xFFFF ? 2 : 1;
}

// `text` in consecutive pieces of at most kCellLimit UTF-16 units, never cut
// inside a character; one empty piece for an empty text.
std::vector<std::string> cell_pieces(const std::string& text) {
    const std::u32string s = utf8_decode(text);
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (units + utf16_units(s[i]) > kCellLimit) {
            pieces.push_back(utf8_encode(std::u32string_view(s).substr(begin, i - begin)));
            begin = i;
            units = 0;
        }
        units += utf16_units(s[i]);
    }
    pieces.push_back(utf8_encode(std::u32string_view(s).substr(begin)));
    return pieces;
}

// The columns: time range, text, the speaker's label when any speaker is
// known, then what a long text holds beyond its first cell.
void fill_sheet(lxw_worksheet* ws, const std::vector<TimedText>& items) {
    const bool speakers = has_speakers(items);
    check(worksheet_write_string(ws, 0, 0, "时间轴", nullptr));
    check(worksheet_write_string(ws, 0, 1, "文字", nullptr));
    if (speakers)
        check(worksheet_write_string(ws, 0, 2, "说话人", nullptr));
    lxw_row_t row = 1;
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        check(worksheet_write_string(ws, row, 0, time_range(item).c_str(), nullptr));
        if (!item.speaker.empty())
            check(worksheet_write_string(ws, row, 2, xml_safe(item.speaker).c_str(), nullptr));
        // An empty trimmed text leaves the cell blank: the row itself stays.
        // Characters XML forbids would make the whole workbook unreadable.
        const std::vector<std::string> pieces = cell_pieces(xml_safe(trim(item.text)));
        check(worksheet_write_string(ws, row, 1, pieces.front().c_str(), nullptr));
        lxw_col_t col = speakers ? 3 : 2;
        for (std::size_t k = 1; k < pieces.size(); ++k)
            check(worksheet_write_string(ws, row, col++, pieces[k].c_str(), nullptr));
        ++row;
    }
    check(worksheet_set_column(ws, 0, 0, kTimeColumnWidth, nullptr));
    check(worksheet_set_column(ws, 1, 1, kTextColumnWidth, nullptr));
    if (speakers)
        check(worksheet_set_column(ws, 2, 2, kSpeakerColumnWidth, nullptr));
}

// Saving fails with a ZIP error code alone; the system's reason (a full
// disk, a file too large) is in errno at that moment.
void close_workbook(lxw_workbook* wb, const std::filesystem::path& target) {
    errno = 0;
    const lxw_error rc = workbook_close(wb);
    const int reason = errno;
    if (rc == LXW_NO_ERROR)
        return;
    if (reason == 0)
        check(rc);
    throw AppError("EXCEL 导出失败：无法写入文件 " + path_text(target) + "：" +
                   std::generic_category().message(reason));
}

void save_workbook(const std::filesystem::path& path, const std::filesystem::path& target,
                   const std::vector<TimedText>& items) {
    const std::u8string name = path.u8string();
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(
        workbook_new(reinterpret_cast<const char*>(name.c_str())));
    if (!wb)
        throw AppError("EXCEL 导出失败：无法创建工作簿");
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), "字幕");
    if (!ws)
        throw AppError("EXCEL 导出失败：无法创建工作表");
    fill_sheet(ws, items);
    close_workbook(wb.release(), target);
}

} // namespace

void write_xlsx(const std::filesystem::path& target, const std::vector<TimedText>& items) {
    write_file_atomically(
        target, [&](const std::filesystem::path& tmp) { save_workbook(tmp, target, items); });
}

} // namespace qiravox
