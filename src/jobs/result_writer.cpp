#include "jobs/result_writer.h"

#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "jobs/output_paths.h"
#include "jobs/text_file.h"
#include "jobs/transcript_route.h"
#include "jobs/transcript_source.h"
#include "providers/model_catalogue.h"
#include "subtitles/ass.h"
#include "subtitles/cue_checks.h"
#include "subtitles/export_formats.h"
#include "subtitles/json.h"
#include "subtitles/speakers.h"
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
    return in.word_items.value_or(std::vector<WordItem>{});
}

// The recording's length; unknown when its WAV is not there (only the
// writer's own tests write without one).
double recording_length(const WriteInputs& in) {
    return std::filesystem::exists(in.tmp_wav) ? wav_duration(in.tmp_wav) : UNKNOWN_DURATION;
}

// The splitting and stripping that `fmt` applies to the recognised items.
CueOptions cue_options_for(const WriteInputs& in) {
    if (in.fmt == FMT_TXT_TIMED)
        return {.max_chars = in.cue_options.max_chars};
    if (in.fmt == FMT_SRT || in.fmt == FMT_VTT || in.fmt == FMT_ASS)
        return in.cue_options;
    return {};
}

// The cues `format` writes from the (labelled) recognised items, checked in
// its own time steps.
std::vector<TimedText> cues_from_items(const WriteInputs& in, const std::vector<TimedText>& items,
                                       const ExportFormat& format, double duration) {
    return checked_cues(readable_cues(items, cue_options_for(in), word_items_of(in)), duration,
                        format.time_step_ms);
}

// The content of every format written from the recognised items (all but
// the workbook).
std::string render_from_items(const WriteInputs& in, const std::vector<TimedText>& items,
                              const std::vector<TimedText>& cues, double duration) {
    if (in.fmt == FMT_TXT_PLAIN)
        return render_txt_plain(items);
    if (in.fmt == FMT_TXT_TIMED)
        return render_txt_timed(cues);
    if (in.fmt == FMT_SRT)
        return render_srt(cues);
    if (in.fmt == FMT_VTT)
        return render_vtt(cues);
    if (in.fmt == FMT_ASS)
        return render_ass(cues);
    // FMT_JSON, the one format left.
    const JsonExportHeader header{.media = in.media,
                                  .provider = in.provider_name,
                                  .model = in.model,
                                  .language = in.language,
                                  .duration = duration};
    return render_json(header, cues, in.word_items);
}

// Every format but the transcript route's.
void write_from_items(const WriteInputs& in, const ExportFormat& format) {
    const double duration = in.fmt == FMT_JSON ? wav_duration(in.tmp_wav) : recording_length(in);
    const std::vector<TimedText> items = label_speakers(in.items);
    const std::vector<TimedText> cues = cues_from_items(in, items, format, duration);
    if (in.fmt == FMT_EXCEL)
        write_xlsx(path_from_utf8(in.outp), cues);
    else
        write_text_file(in.outp, render_from_items(in, items, cues, duration));
}

// The user's transcript lines, timed against the recognised utterances and
// word timestamps, assembled with a 50 ms pad.
void write_transcript_subtitles(const WriteInputs& in) {
    const TranscriptEntries t = transcript_entries(
        in.items, in.word_items, transcript_for_media(in.choices.txt_path(), in.media), in.tmp_wav,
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
    const ExportFormat* format = find_export_format(in.fmt);
    if (format == nullptr)
        throw AppError("未知导出格式：" + in.fmt);
    if (transcript_route_applies(in)) {
        write_transcript_subtitles(in);
        log_done(in, "（已使用TXT覆盖生成" + in.fmt + "）");
        return;
    }
    write_from_items(in, *format);
    log_done(in);
}

} // namespace qiravox
