#include "jobs/pipeline.h"

#include "audio/ffmpeg.h"
#include "audio/segment_split.h"
#include "audio/segmenter.h"
#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "common/stop.h"
#include "jobs/deferred_sink.h"
#include "jobs/failure_reason.h"
#include "jobs/output_paths.h"
#include "jobs/result_manifest.h"
#include "jobs/result_writer.h"
#include "jobs/temp_wav.h"
#include "jobs/transcript_source.h"
#include "providers/model_catalogue.h"
#include "providers/option_warnings.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace qiravox {

namespace {

constexpr int kFrameMs = 30;
constexpr int kSilenceMs = 400;
constexpr int kMinChunkMs = 1200;

struct FilePlan {
    std::string base;
    std::string out_dir;
    std::optional<MediaIdentity> media; // as the file was when its turn came
};

// How one media file ended: done with its complete result under the final
// name; failed (an error, or segments that got no answer: the partial
// result is written); stopped when the batch ends with it, with or without
// a partial result, `also_failed` when it counts as failed too (segments
// without an answer, an error that came with the stop). `result_path` is
// the file written, complete or partial; `partial_reason` says why it is
// partial.
struct FileOutcome {
    Outcome outcome = Outcome::done;
    std::string result_path{};
    std::string partial_reason{};
    bool also_failed = false;

    bool counts_failed() const { return outcome == Outcome::failed || also_failed; }
};

// Reports a step of unknown length as busy for as long as it runs, whatever
// way it ends.
class BusyScope {
  public:
    explicit BusyScope(JobSink& sink) : m_sink(sink) { m_sink.post(BusyEvent{true}); }
    ~BusyScope() {
        try {
            m_sink.post(BusyEvent{false});
        } catch (...) {
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    JobSink& m_sink;
};

// Everything one media file needs from the job.
struct FileJob {
    const JobInputs& job;
    JobSink& sink;
    const LiveChoices& choices;
    const std::stop_token& stop;
    const ProviderFactory& factory;
    const LogFn& log;
    const ProgressFn& progress_cb;
    BatchResultNames& result_names;
    const std::shared_ptr<BatchTokens>& tokens; // kept for this batch only
};

// The detector's segments (the whole recording when it finds none), with
// every segment longer than a service takes cut into pieces; the progress
// bar counts the pieces.
std::vector<SpeechSegment> segment_for_recognition(const FileJob& f,
                                                   const std::filesystem::path& tmp_wav) {
    f.sink.post(StatusEvent{"分段中（VAD）…"});
    std::vector<SpeechSegment> segments =
        segment_wav_for_srt(tmp_wav, kFrameMs, kSilenceMs, kMinChunkMs);
    if (segments.empty())
        segments.push_back({0.0, wav_duration(tmp_wav)});
    f.log("[INFO] 发现语音段 " + std::to_string(segments.size()) + " 段。");
    const std::vector<SpeechSegment> pieces =
        split_long_segments(tmp_wav, segments, kFrameMs, SEGMENT_MAX_SECONDS);
    const int n = static_cast<int>(pieces.size());
    if (pieces.size() != segments.size())
        f.log("[INFO] 超过 " + std::to_string(static_cast<int>(SEGMENT_MAX_SECONDS)) +
              " 秒的语音段已在最安静处切开，共 " + std::to_string(n) + " 段。");
    f.sink.post(ProgressEvent{0, n});
    return pieces;
}

// The transcript `media` is timed against; the choice itself when it names
// none (the writer then fails the file).
std::string transcript_of(const FileJob& f, const std::string& media) {
    try {
        return transcript_for_media(f.choices.txt_path(), media);
    } catch (const AppError&) {
        return f.choices.txt_path();
    }
}

// What shapes the result of `media` in format `fmt` besides the media
// itself, as the writer is about to use it.
ResultOptions options_for(const FileJob& f, const std::string& media, const std::string& fmt) {
    const bool transcript = uses_transcript(f.job.provider_name, fmt, f.choices.use_txt_override());
    return {.provider = f.job.provider_name,
            .model = f.job.model_name,
            .language = f.job.language,
            .format = fmt,
            .max_chars = f.job.cue_options.max_chars,
            .strip_punct = f.job.cue_options.strip_punct,
            .transcript = transcript ? transcript_of(f, media) : std::string()};
}

// Records the written result in its folder's manifest. A result that cannot
// be recorded stays written; only a later --skip-existing does it again.
void record_written(const FileJob& f, const std::string& media, const FilePlan& plan,
                    const ResultPaths& paths, bool complete, const std::string& fmt) {
    try {
        if (!plan.media)
            throw AppError("无法读取源文件的大小和修改时间");
        const ResultOrigin origin{*plan.media, options_for(f, media, fmt)};
        if (complete)
            record_complete(paths.result, paths.partial, origin);
        else
            record_partial(paths.partial, paths.result, origin);
    } catch (const std::exception& e) {
        f.log("[INFO] 结果未记入 " + std::string(RESULT_MANIFEST_NAME) +
              "（下次跳过已完成的文件时会重做）：" + e.what());
    }
}

// Writes the recognised items: a complete result under its final name
// (a leftover partial result of the same name goes), an incomplete one under
// the partial name, which leaves an earlier complete result untouched.
FileOutcome write_file_result(const FileJob& f, const std::string& media, const FilePlan& plan,
                              const TempWav& tmp_wav, const Recognition& rec) {
    const std::string fmt = f.choices.output_fmt();
    const std::optional<ResultPaths> paths = f.result_names.take(plan.out_dir, plan.base, fmt);
    if (!paths)
        throw AppError("未知导出格式：" + fmt);
    if (!paths->renamed.empty())
        f.log("[INFO] " + paths->renamed + "，本文件的结果改名为 " + paths->result);
    const std::string outp = rec.complete() ? paths->result : paths->partial;
    write_result(WriteInputs{.items = rec.items,
                             .word_items = rec.word_items,
                             .outp = outp,
                             .partial = !rec.complete(),
                             .media = media,
                             .provider_name = f.job.provider_name,
                             .tmp_wav = tmp_wav.path(),
                             .fmt = fmt,
                             .choices = f.choices,
                             .log = f.log,
                             .stop = f.stop,
                             .model = f.job.model_name,
                             .language = f.job.language,
                             .cue_options = f.job.cue_options});
    record_written(f, media, plan, *paths, rec.complete(), fmt);
    if (rec.complete())
        return {.outcome = Outcome::done, .result_path = outp};
    std::string reason;
    if (rec.failed > 0) {
        reason = std::to_string(rec.failed) + " " + rec.failed_unit + "识别失败";
        f.log("[FAIL] " + media + "：" + reason + "，部分结果已写入 " + outp);
    }
    const bool stopped = rec.outcome == Outcome::stopped;
    if (stopped) {
        f.log("[INFO] 已停止，部分结果已写入 " + outp);
        reason = reason.empty() ? "已停止" : reason + "；已停止";
    }
    return {.outcome = stopped ? Outcome::stopped : Outcome::failed,
            .result_path = outp,
            .partial_reason = reason,
            .also_failed = stopped && rec.failed > 0};
}

// What the provider learned for later files (a refreshed token), stored by
// the pipeline's own thread once the recognition has ended, before the
// result is written so that a failed write does not lose it.
void store_learned(const Recognition& rec) {
    if (rec.learned.empty())
        return;
    update_cfg([&](SettingsMap& cfg) {
        for (const auto& [key, value] : rec.learned)
            cfg[key] = value;
    });
}

// What the preparation of a media file leaves for its recognition: the
// temporary WAV, removed with this object, and the segments (none on the
// whole-file route).
struct PreparedFile {
    std::unique_ptr<TempWav> temp;
    std::vector<SpeechSegment> segments;
};

// Extraction and segmentation; throws on any failure of the file. A file
// whose transcript is missing fails first, before any audio is made.
PreparedFile prepare_file(const FileJob& f, const std::string& media, const FilePlan& plan) {
    if (uses_transcript(f.job.provider_name, f.choices.output_fmt(), f.choices.use_txt_override()))
        transcript_for_media(f.choices.txt_path(), media);
    f.sink.post(StatusEvent{"提取音频：" + file_name(media)});
    PreparedFile prepared{std::make_unique<TempWav>(plan.out_dir, plan.base), {}};
    const std::filesystem::path& tmp_wav = prepared.temp->path();
    {
        const BusyScope busy(f.sink);
        extract_wav_16k_mono(path_from_utf8(media), tmp_wav, f.stop);
    }
    if (f.job.provider_name == PROVIDER_DOUBAO) {
        f.log("[INFO] 豆包语音模式：提取 16k 单声道 WAV 后直接做整段录音识别。");
        f.sink.post(ProgressEvent{0, 1});
    } else {
        prepared.segments = segment_for_recognition(f, tmp_wav);
    }
    return prepared;
}

// A prepared file from the provider to the written result; throws on any
// failure of the file. A stop seen before ends the batch before recognition.
FileOutcome recognise_file(const FileJob& f, const std::string& media, const FilePlan& plan,
                           const PreparedFile& prepared) {
    const bool whole_file = f.job.provider_name == PROVIDER_DOUBAO;
    const TempWav& temp = *prepared.temp;
    const std::filesystem::path& tmp_wav = temp.path();
    const std::vector<SpeechSegment>& segments = prepared.segments;

    if (f.stop.stop_requested())
        return {.outcome = Outcome::stopped};
    // The names fit the folder, or the file fails before any request.
    f.result_names.peek(plan.out_dir, plan.base, f.choices.output_fmt());

    if (const std::optional<std::string> problem = settings_file_problem())
        throw AppError(*problem);
    const SettingsMap cfg = job_settings(f.job, load_cfg());
    const std::unique_ptr<ASRProvider> provider = f.factory(f.job.provider_name, cfg, f.log);
    provider->keep_tokens(f.tokens);
    f.sink.post(StatusEvent{f.job.provider_name + " 识别中…"});

    Recognition rec;
    if (whole_file) {
        f.log("[INFO] 豆包语音走整段录音识别，不使用本地 VAD 分段结果作为识别输入。");
        f.sink.post(ProgressEvent{0, 1});
        const BusyScope busy(f.sink);
        rec = provider->transcribe_file(tmp_wav, f.job.model_name, f.job.language, f.log,
                                        f.progress_cb, f.stop);
    } else {
        rec = provider->transcribe_segments(tmp_wav, segments, f.job.model_name, f.job.language,
                                            f.log, f.progress_cb, f.stop);
    }
    store_learned(rec);
    return write_file_result(f, media, plan, temp, rec);
}

FilePlan plan_file(const std::string& media, const std::string& out_dir_choice) {
    FilePlan plan;
    plan.base = base_name(media);
    plan.out_dir = output_dir_for(media, out_dir_choice);
    plan.media = media_identity(media, plan.out_dir);
    return plan;
}

// The final result of `media` in format `fmt` when the folder's manifest
// records it as this media's complete result with these options; nothing
// else counts as done. The name is the one the batch would give the file
// now; a skipped file keeps it (the caller takes it), so the files after it
// get the names an uninterrupted run gave them.
std::optional<std::string> finished_result(const FileJob& f, const std::string& media,
                                           const FilePlan& plan, const std::string& fmt) {
    if (!plan.media)
        return std::nullopt;
    try {
        const std::optional<ResultPaths> paths = f.result_names.peek(plan.out_dir, plan.base, fmt);
        if (paths && recorded_complete(paths->result, {*plan.media, options_for(f, media, fmt)}))
            return paths->result;
    } catch (const AppError&) {
        // Names that do not fit: the file fails in its turn.
    }
    return std::nullopt;
}

// The next media file of the batch, extracted and segmented on a thread of
// its own while the current one is recognised: at most one file ahead. Its
// reports are kept until the batch turns to it (take). Dropped unclaimed, it
// stops its preparation and removes its temporary WAV.
class NextFile {
  public:
    NextFile(const FileJob& f, std::size_t index, std::string media, FilePlan plan)
        : m_index(index), m_media(std::move(media)), m_plan(std::move(plan)),
          m_forward_stop(f.stop, [this] { m_stop.request_stop(); }),
          m_job{f.job, m_reports,     f.choices,      m_token, f.factory,
                m_log, f.progress_cb, f.result_names, f.tokens},
          m_prepared(m_promise.get_future()), m_thread([this] { run(); }) {}
    ~NextFile() { m_stop.request_stop(); }
    NextFile(const NextFile&) = delete;
    NextFile& operator=(const NextFile&) = delete;

    // Whether this is file `index` of the batch, planned as `plan`.
    bool is(std::size_t index, const FilePlan& plan) const {
        return index == m_index && plan.base == m_plan.base && plan.out_dir == m_plan.out_dir;
    }

    // The prepared file, or what its preparation threw, once it is ready; its
    // reports go to `sink` from now on, those made so far first.
    PreparedFile take(JobSink& sink) {
        m_reports.attach(sink);
        return m_prepared.get();
    }

  private:
    void run() {
        try {
            m_promise.set_value(prepare_file(m_job, m_media, m_plan));
        } catch (...) {
            m_promise.set_exception(std::current_exception());
        }
    }

    const std::size_t m_index;
    const std::string m_media;
    const FilePlan m_plan;
    std::stop_source m_stop;
    const std::stop_token m_token = m_stop.get_token();
    const std::stop_callback<std::function<void()>> m_forward_stop;
    DeferredSink m_reports;
    const LogFn m_log = [this](const std::string& line) { m_reports.post(LogEvent{line}); };
    const FileJob m_job;
    std::promise<PreparedFile> m_promise;
    std::future<PreparedFile> m_prepared;
    std::jthread m_thread; // last: it uses the members above
};

// The prepared file `index`: the one prepared ahead when it is this file as
// planned now, else prepared here. Whatever was prepared ahead is dropped.
PreparedFile claim_or_prepare(const FileJob& f, std::unique_ptr<NextFile>& next, std::size_t index,
                              const std::string& media, const FilePlan& plan) {
    std::unique_ptr<NextFile> ahead = std::move(next);
    if (ahead && ahead->is(index, plan))
        return ahead->take(f.sink);
    ahead.reset();
    return prepare_file(f, media, plan);
}

// Starts preparing the first file after `index` that the batch will not
// skip as far as can be told now; none when there is none or its plan
// cannot be made (the batch makes it again when it gets there).
std::unique_ptr<NextFile> prepare_ahead(const FileJob& f, std::size_t index) {
    const std::vector<std::string>& media_paths = f.job.media_paths;
    for (std::size_t next = index + 1; next < media_paths.size(); ++next) {
        const std::string& media = media_paths[next];
        std::optional<FilePlan> plan;
        try {
            plan = plan_file(media, f.choices.out_dir());
        } catch (const std::exception&) {
            return nullptr;
        }
        if (f.job.skip_existing && finished_result(f, media, *plan, f.choices.output_fmt()))
            continue;
        return std::make_unique<NextFile>(f, next, media, std::move(*plan));
    }
    return nullptr;
}

// Tells the sink that a file's reports begin and, whatever way the file
// ends, that they end.
class FileReports {
  public:
    FileReports(JobSink& sink, std::size_t index, std::size_t count, const std::string& media)
        : m_sink(sink), m_index(index) {
        m_sink.post(FileBegun{index, count, media});
    }
    ~FileReports() { end(); }
    FileReports(const FileReports&) = delete;
    FileReports& operator=(const FileReports&) = delete;

    void end() {
        if (m_open) {
            m_open = false;
            m_sink.post(FileEnded{m_index});
        }
    }

  private:
    JobSink& m_sink;
    const std::size_t m_index;
    bool m_open = true;
};

void report_file_end(JobSink& sink, std::size_t index, const FileOutcome& outcome) {
    if (outcome.outcome == Outcome::done)
        sink.post(FileDone{index, outcome.result_path});
    else if (!outcome.result_path.empty())
        sink.post(FilePartial{index, outcome.result_path, outcome.partial_reason});
    else
        sink.post(FileStopped{index});
}

void finish_job(JobSink& sink, const JobInputs& job, const JobSummary& summary) {
    try {
        sink.post(ProgressEvent{0});
    } catch (...) {
    }
    sink.post(StatusEvent{job.summary_prefix + summary_text(summary)});
}

} // namespace

SettingsMap job_settings(const JobInputs& job, SettingsMap cfg) {
    if (!cfg.is_object())
        cfg = SettingsMap::object();
    cfg["speaker_labels"] = job.speaker_labels;
    if (job.hotwords)
        cfg["hotwords"] = *job.hotwords;
    return cfg;
}

std::string summary_text(const JobSummary& summary) {
    std::string text = (summary.outcome == Outcome::stopped ? "已停止：成功 " : "完成：成功 ") +
                       std::to_string(summary.ok) + "，失败 " + std::to_string(summary.fail);
    if (summary.outcome == Outcome::stopped)
        text += "，未处理 " + std::to_string(summary.unprocessed);
    if (summary.skipped > 0)
        text += "，跳过 " + std::to_string(summary.skipped);
    return text;
}

JobSummary _run_cloud_pipeline(const JobInputs& job, JobSink& sink, const LiveChoices& choices,
                               std::stop_token stop, const ProviderFactory& factory) {
    const LogFn log = [&sink](const std::string& line) { sink.post(LogEvent{line}); };
    const ProgressFn progress_cb = [&sink](int done, int total) {
        try {
            sink.post(ProgressEvent{done, total == 0 ? 1 : total});
        } catch (...) {
        }
    };
    BatchResultNames result_names;
    const auto tokens = std::make_shared<BatchTokens>();
    const FileJob f{job, sink, choices, stop, factory, log, progress_cb, result_names, tokens};
    // Once for the job, not once per file.
    for (const std::string& line :
         recognition_option_warnings(job.provider_name, job_settings(job, load_cfg())))
        log(line);

    JobSummary summary;
    std::unique_ptr<NextFile> next;
    for (std::size_t index = 0; index < job.media_paths.size(); ++index) {
        const std::string& media = job.media_paths[index];
        const FilePlan plan = plan_file(media, choices.out_dir());
        if (job.skip_existing) {
            const std::string fmt = choices.output_fmt();
            if (const auto done = finished_result(f, media, plan, fmt)) {
                result_names.take(plan.out_dir, plan.base, fmt);
                log("[SKIP] " + media + " → " + *done);
                sink.post(FileSkipped{index, *done});
                ++summary.skipped;
                continue;
            }
        }
        FileReports reports(sink, index, job.media_paths.size(), media);
        FileOutcome outcome;
        try {
            const PreparedFile prepared = claim_or_prepare(f, next, index, media, plan);
            if (!stop.stop_requested())
                next = prepare_ahead(f, index);
            outcome = recognise_file(f, media, plan, prepared);
            report_file_end(sink, index, outcome);
        } catch (const JobStopped&) {
            // A step with nothing partial to keep (extraction, the transcript
            // alignment, the whole-file recognition) ended on the stop: the
            // file counts neither way.
            outcome = {.outcome = Outcome::stopped};
            log("[INFO] 已停止，" + file_name(media) + " 没有写入结果");
            sink.post(FileStopped{index});
        } catch (const std::exception& e) {
            const std::string text = failure_text(e, job.settings_hint);
            log("[FAIL] " + media + "：" + text);
            // A failure that a stop request brought about ends the batch too.
            outcome = stop.stop_requested()
                          ? FileOutcome{.outcome = Outcome::stopped, .also_failed = true}
                          : FileOutcome{.outcome = Outcome::failed};
            sink.post(FileFailed{index, failure_reason(text)});
        }
        reports.end();
        summary.ok += outcome.outcome == Outcome::done ? 1 : 0;
        summary.fail += outcome.counts_failed() ? 1 : 0;
        if (outcome.outcome == Outcome::stopped) {
            sink.post(StatusEvent{"已停止"});
            summary.outcome = Outcome::stopped;
            summary.unprocessed = static_cast<int>(job.media_paths.size() - index - 1);
            break;
        }
    }
    next.reset(); // a file prepared ahead that the batch did not reach goes now
    finish_job(sink, job, summary);
    return summary;
}

} // namespace qiravox
