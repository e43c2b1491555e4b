#include "jobs/result_writer.h"

#include "align/srt_format.h"
#include "align/txt_alignment.h"
#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "common/text_util.h"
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

// The user's transcript lines, timed against the recognised utterances and
// word timestamps, assembled with a 50 ms pad.
void _write_transcript_srt(const WriteInputs& in) {
    const std::string txt_path = trim(in.choices.txt_path());
    const std::vector<std::string> lines = read_txt_lines(path_from_utf8(txt_path));
    const double duration = wav_duration(in.tmp_wav);
    const std::vector<TimedText> entries = align_txt_lines_to_items(
        in.items, lines, duration, in.log, in.provider.last_word_items(), in.stop);
    const std::string outp = _join_path(in.out_dir, in.base + ".srt");
    write_text_file(outp, build_srt_from_entries(entries, duration, 0.05));
    in.log("[DONE] " + in.media + " → " + outp + "（已使用TXT覆盖生成SRT）");
}

// The transcript route applies to Doubao results while the transcript option
// is on at this moment; every other SRT is written from the recognised items.
void _write_srt(const WriteInputs& in) {
    if (in.provider_name == PROVIDER_DOUBAO && in.choices.use_txt_override())
        _write_transcript_srt(in);
    else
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
