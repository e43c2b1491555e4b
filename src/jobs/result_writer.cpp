#include "jobs/result_writer.h"

#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "jobs/output_paths.h"
#include "jobs/text_file.h"
#include "jobs/transcript_route.h"
#include "jobs/transcript_source.h"
#include "providers/model_catalogue.h"
#include "subtitles/ass.h"
#include "subtitles/export_formats.h"
#include "subtitles/json.h"
#include "subtitles/srt.h"
#include "subtitles/transcript_cues.h"
#include "subtitles/txt_plain.h"
#include "subtitles/txt_timed.h"
#include "subtitles/vtt.h"
#include "subtitles/xlsx.h"

namespace qiravox {

namespace {

// The "[DONE] " line of a complete result, with `note` after the path.
void log_done(const WriteInputs& in, const std::string& note = "") {
    if (!in.partial)
        in.log("[DONE] " + in.media + " → " + in.outp + note);
}

std::vector<WordItem> word_items_of(const WriteInputs& in) {
    return in.provider.last_word_items().value_or(std::vector<WordItem>{});
}

// The cues of a subtitle format written from the recognised items.
std::vector<TimedText> cues_from_items(const WriteInputs& in) {
    return readable_cues(in.items, in.cue_options, word_items_of(in));
}

// The content of every format written from the recognised items (all but
// the workbook).
std::string render_from_items(const WriteInputs& in) {
    if (in.fmt == FMT_TXT_PLAIN)
        return render_txt_plain(in.items);
    if (in.fmt == FMT_TXT_TIMED)
        return render_txt_timed(
            readable_cues(in.items, {.max_chars = in.cue_options.max_chars}, word_items_of(in)));
    if (in.fmt == FMT_SRT)
        return render_srt(cues_from_items(in));
    if (in.fmt == FMT_VTT)
        return render_vtt(cues_from_items(in));
    if (in.fmt == FMT_ASS)
        return render_ass(cues_from_items(in));
    // FMT_JSON, the one format left.
    const JsonExportHeader header{.media = in.media,
                                  .provider = in.provider_name,
                                  .model = in.model,
                                  .language = in.language,
                                  .duration = wav_duration(in.tmp_wav)};
    return render_json(header, in.items, in.provider.last_word_items());
}

// The user's transcript lines, timed against the recognised utterances and
// word timestamps, assembled with a 50 ms pad.
void write_transcript_subtitles(const WriteInputs& in) {
    const TranscriptEntries t =
        transcript_entries(in.items, in.provider.last_word_items(),
                           transcript_for_media(in.choices.txt_path(), in.media), in.tmp_wav,
                           in.cue_options, in.log, in.stop);
    if (in.fmt == FMT_SRT)
        write_text_file(in.outp, build_srt_from_entries(t.entries, t.duration, 0.05));
    else if (in.fmt == FMT_VTT)
        write_text_file(in.outp, render_vtt(cues_from_entries(t.entries, t.duration, 0.05)));
    else
        write_text_file(in.outp, render_ass(cues_from_entries(t.entries, t.duration, 0.05)));
}

// The transcript option is read at this moment.
bool transcript_route_applies(const WriteInputs& in) {
    return uses_transcript(in.provider_name, in.fmt, in.choices.use_txt_override());
}

} // namespace

bool uses_transcript(std::string_view provider_name, std::string_view fmt, bool use_txt_override) {
    return use_txt_override && serves_transcript(fmt) && times_transcripts(provider_name);
}

void write_result(const WriteInputs& in) {
    if (find_export_format(in.fmt) == nullptr)
        throw AppError("未知导出格式：" + in.fmt);
    if (transcript_route_applies(in)) {
        write_transcript_subtitles(in);
        log_done(in, "（已使用TXT覆盖生成" + in.fmt + "）");
        return;
    }
    if (in.fmt == FMT_EXCEL)
        write_xlsx(path_from_utf8(in.outp), in.items);
    else
        write_text_file(in.outp, render_from_items(in));
    log_done(in);
}

} // namespace qiravox
