#include "jobs/result_writer.h"

#include "common/app_error.h"
#include "jobs/atomic_file.h"
#include "jobs/output_paths.h"
#include "jobs/text_formats.h"
#include "jobs/xlsx_export.h"
#include "providers/model_catalogue.h"

namespace qiravox {

namespace {

void log_done(const WriteInputs& in, const std::string& outp) {
    in.log("[DONE] " + in.media + " → " + outp);
}

// Text mode: the platform's line breaks, UTF-8 without a byte-order mark.
void write_text_file(const std::string& outp, const std::string& text) {
    write_bytes_atomically(path_from_utf8(outp), with_line_breaks(text, TEXT_EOL));
}

void _write_txt_plain(const WriteInputs& in) {
    const std::string outp = _join_path(in.out_dir, in.base + ".txt");
    write_text_file(outp, render_txt_plain(in.items));
    log_done(in, outp);
}

void _write_txt_timed(const WriteInputs& in) {
    const std::string outp = _join_path(in.out_dir, in.base + "_with_time.txt");
    write_text_file(outp, render_txt_timed(in.items));
    log_done(in, outp);
}

// The subtitles straight from the recognised items.
void _write_plain_srt(const WriteInputs& in) {
    const std::string outp = _join_path(in.out_dir, in.base + ".srt");
    write_text_file(outp, render_srt(in.items));
    log_done(in, outp);
}

// Every SRT route starts here; the plain route takes the recognised items.
void _write_srt(const WriteInputs& in) {
    _write_plain_srt(in);
}

void _write_excel(const WriteInputs& in) {
    const std::string outp = _join_path(in.out_dir, in.base + ".xlsx");
    write_xlsx(path_from_utf8(outp), in.items);
    log_done(in, outp);
}

} // namespace

void write_result(const WriteInputs& in) {
    if (in.fmt == FMT_TXT_PLAIN)
        _write_txt_plain(in);
    else if (in.fmt == FMT_TXT_TIMED)
        _write_txt_timed(in);
    else if (in.fmt == FMT_SRT)
        _write_srt(in);
    else if (in.fmt == FMT_EXCEL)
        _write_excel(in);
    else
        throw AppError("未知导出格式：" + in.fmt);
}

} // namespace qiravox
