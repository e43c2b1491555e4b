// The batch loop end to end: real ffmpeg extraction and real segmentation of
// generated media, a scripted recognition service, a recording sink.
#include "job_test_env.h"
#include "jobs/failure_reason.h"
#include "jobs/pipeline.h"
#include "subtitles/subtitle_times.h"
#include "support/fake_provider.h"
#include "support/processes.h"
#include "support/recording_sink.h"
#include "support/tmp_wav_names.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qiravox::test {
namespace {

using ::testing::ElementsAre;

// Shared ground for the batch tests. A test sets the choices, job switches and backend hooks,
// calls run(), then compares the returned counts with what the sink and the backend recorded and
// with the files on disk. GoogleTest builds a new fixture for each test, so a stop requested in
// one does not reach the next; within a test a requested stop cannot be taken back.
class PipelineTest : public JobTestEnv {
  protected:
    void SetUp() override {
        JobTestEnv::SetUp();
        // With this format the result of a.wav is a_with_time.txt, and its partial result
        // a_with_time.partial.txt. Tests that need other names set another format after this.
        choices.set_output_fmt("TXT(带时间轴)");
    }

    // Fills in the job and runs the batch synchronously on the fixture's sink, choices and stop
    // source. It leaves job.skip_existing as it stands, so a test sets that first. A second call
    // adds to the same sink and backend records; tests that look at the events of a later run
    // alone pass their own sink to the pipeline.
    JobSummary run(std::vector<std::string> media, const std::string& provider = "百度云") {
        job.media_paths = std::move(media);
        job.provider_name = provider;
        job.model_name = "通用中文";
        job.language = "英文(en)";
        return _run_cloud_pipeline(job, sink, choices, stop.get_token(), backend.factory());
    }

    // The timed text that file `file_no` yields from the segments it was given.
    std::string expected_timed_txt(const FakeCall& call, std::size_t count) const {
        // The count may be smaller than the number of segments: 1 of 2 gives the text of a file
        // stopped after its first answer. It must not be larger, as the segments are indexed
        // without a check; the tests assert the number of calls or segments where they rely on it.
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
            out += srt_timefmt(call.segments[i].start) + " --> " +
                   srt_timefmt(call.segments[i].end) + "\t" +
                   FakeBackend::text_of(call.file_no, static_cast<int>(i)) + "\n";
        return out;
    }

    // Searching backwards from position 0 can match at the start of the line alone, which makes
    // this a prefix test. It serves for lines whose ending is not fixed, such as the error text
    // after a [FAIL].
    bool has_log_starting(const std::string& prefix) const {
        const auto logs = sink.logs();
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

    // Returns the final n events in order, or all of them if there are fewer; without the min the
    // start iterator would lie before the beginning. Both iterators come from one local copy of
    // the events.
    std::vector<std::string> last_events(std::size_t n) const {
        const auto ev = sink.events();
        return {ev.end() - static_cast<std::ptrdiff_t>(std::min(n, ev.size())), ev.end()};
    }

    JobInputs job;
    RecordingSink sink;
    LiveChoices choices;
    std::stop_source stop;
    FakeBackend backend;
};

TEST_F(PipelineTest, ProcessesEachFileInOrderAndEndsWithTheSummary) {
    const std::string a = speech_wav(dir / "in" / "a.wav");
    const std::string b = speech_wav(dir / "in" / "b.wav");

    const JobSummary summary = run({a, b});

    EXPECT_EQ(summary.ok, 2);
    EXPECT_EQ(summary.fail, 0);
    EXPECT_EQ(summary.outcome, Outcome::done);
    ASSERT_EQ(backend.calls.size(), 2u);
    EXPECT_THAT(backend.built, ElementsAre("百度云", "百度云"));
    for (const FakeCall& call : backend.calls) {
        SCOPED_TRACE(call.file_no);
        EXPECT_EQ(call.op, "segments");
        EXPECT_TRUE(call.wav_present);
        EXPECT_DOUBLE_EQ(call.wav_seconds, 6.5);
        EXPECT_EQ(call.model, "通用中文");
        EXPECT_EQ(call.language, "英文(en)");
        ASSERT_EQ(call.segments.size(), 2u);
    }
    EXPECT_EQ(u8(backend.calls[0].wav), u8(dir / "in" / own_tmp_wav_name("a")));

    const std::string a_out = u8(dir / "in" / "a_with_time.txt");
    const std::string b_out = u8(dir / "in" / "b_with_time.txt");
    EXPECT_EQ(read_text(a_out), expected_timed_txt(backend.calls[0], 2));
    EXPECT_EQ(read_text(b_out), expected_timed_txt(backend.calls[1], 2));

    std::vector<std::string> first_file;
    for (const std::string& e : sink.events()) {
        first_file.push_back(e);
        if (e.rfind("log:[DONE]", 0) == 0)
            break;
    }
    EXPECT_THAT(first_file,
                ElementsAre("status:提取音频：a.wav", "status:分段中（VAD）…",
                            "log:[INFO] 发现语音段 2 段。", "progress:0/2", "status:百度云 识别中…",
                            "progress:1/2", "progress:2/2", "log:[DONE] " + a + " → " + a_out));
    EXPECT_THAT(last_events(3), ElementsAre("log:[DONE] " + b + " → " + b_out, "value:0",
                                            "status:完成：成功 2，失败 0"));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

// Waits up to ten seconds for `path` to appear.
bool appears(const std::filesystem::path& path) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked once more after the loop, since the loop also ends when its 1000 rounds of 10 ms are
    // used up, and the file may have come during the last sleep.
    return std::filesystem::exists(path);
}

TEST_F(PipelineTest, TheNextFileIsPreparedDuringRecognitionAndReportsInItsTurn) {
    const std::string a = speech_wav(dir / "a.wav");
    const std::string b = speech_wav(dir / "b.wav");
    const std::string c = speech_wav(dir / "c.wav");
    bool b_extracted_during_a = false;
    bool c_begun_during_a = false;
    backend.before_segment = [&](int file_no, int segment) {
        if (file_no != 0)
            return;
        if (segment == 0)
            b_extracted_during_a = appears(dir / own_tmp_wav_name("b"));
        c_begun_during_a = c_begun_during_a || std::filesystem::exists(dir / own_tmp_wav_name("c"));
    };

    const JobSummary summary = run({a, b, c});

    EXPECT_EQ(summary.ok, 3);
    EXPECT_TRUE(b_extracted_during_a);
    EXPECT_FALSE(c_begun_during_a) << "at most one file ahead";
    // Each file's reports come in their turn, as if the files were prepared
    // one after another.
    const std::string a_out = u8(dir / "a_with_time.txt");
    const std::string b_out = u8(dir / "b_with_time.txt");
    const std::string c_out = u8(dir / "c_with_time.txt");
    std::vector<std::string> b_events;
    bool in_b = false;
    for (const std::string& e : sink.events()) {
        if (e == "log:[DONE] " + a + " → " + a_out)
            in_b = true;
        else if (in_b)
            b_events.push_back(e);
        if (e.rfind("log:[DONE] " + b, 0) == 0)
            break;
    }
    EXPECT_THAT(b_events,
                ElementsAre("status:提取音频：b.wav", "status:分段中（VAD）…",
                            "log:[INFO] 发现语音段 2 段。", "progress:0/2", "status:百度云 识别中…",
                            "progress:1/2", "progress:2/2", "log:[DONE] " + b + " → " + b_out));
    EXPECT_THAT(sink.file_events(),
                ElementsAre("begin:0/3", "busy:on", "busy:off", "done:0:" + a_out, "end",
                            "begin:1/3", "busy:on", "busy:off", "done:1:" + b_out, "end",
                            "begin:2/3", "busy:on", "busy:off", "done:2:" + c_out, "end"));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, AStopDropsTheFilePreparedAheadWithoutAWordAboutIt) {
    const std::string a = speech_wav(dir / "a.wav");
    const std::string b = speech_wav(dir / "b.wav");
    const int threads_before = thread_count();
    backend.before_segment = [&](int file_no, int segment) {
        if (file_no == 0 && segment == 0) {
            EXPECT_TRUE(appears(dir / own_tmp_wav_name("b")));
            stop.request_stop();
        }
    };

    const JobSummary summary = run({a, b});

    EXPECT_EQ(summary.outcome, Outcome::stopped);
    EXPECT_TRUE(
        eventually([&] { return thread_count() == threads_before; }, std::chrono::seconds(2)))
        << thread_count() << " threads, " << threads_before << " before";
    EXPECT_EQ(backend.calls.size(), 1u);
    EXPECT_THAT(sink.statuses(), ::testing::Not(::testing::Contains("提取音频：b.wav")));
    const std::vector<std::string> logs = sink.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "[INFO] 发现语音段 2 段。"), 1);
    EXPECT_THAT(sink.file_events(),
                ElementsAre("begin:0/2", "busy:on", "busy:off",
                            "partial:0:" + u8(dir / "a_with_time.partial.txt") + ":已停止", "end"));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, SkipsOnlyTheResultsItRecordedForThisMedia) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& media, const fs::path& result)> change;
        bool skipped;
    };
    const Case cases[] = {
        {"untouched", [](const fs::path&, const fs::path&) {}, true},
        {"media edited", [&](const fs::path& media, const fs::path&) { speech_wav(media, 2); },
         false},
        {"media touched",
         [](const fs::path& media, const fs::path&) {
             fs::last_write_time(media, fs::last_write_time(media) + std::chrono::seconds(5));
         },
         false},
        {"result edited by hand",
         [](const fs::path&, const fs::path& result) {
             std::ofstream(result, std::ios::app) << "改\n";
         },
         false},
        // Named like the result and newer than the media, but not written
        // by this program for it.
        {"someone else's file",
         [](const fs::path& media, const fs::path& result) {
             write_bytes(result, "foreign");
             fs::last_write_time(result, fs::last_write_time(media) + std::chrono::seconds(5));
         },
         false},
    };
    std::vector<std::string> media;
    for (const Case& c : cases)
        media.push_back(speech_wav(dir / (std::string(c.name) + ".wav"), 1));
    // The last media's first run leaves only a partial result.
    const std::string partial_only = speech_wav(dir / "partial only.wav", 1);
    media.push_back(partial_only);
    const int last = static_cast<int>(media.size()) - 1;
    backend.segment_fails = [last](int file_no, int) { return file_no == last; };
    run(media);
    backend.segment_fails = nullptr;
    ASSERT_TRUE(fs::exists(dir / ".qiravox-results.json"));
    ASSERT_TRUE(fs::exists(dir / "partial only_with_time.partial.txt"));
    for (const Case& c : cases)
        c.change(dir / (std::string(c.name) + ".wav"),
                 dir / (std::string(c.name) + "_with_time.txt"));

    job.skip_existing = true;
    RecordingSink again;
    const std::size_t calls_before = backend.calls.size();
    const JobSummary summary =
        _run_cloud_pipeline(job, again, choices, stop.get_token(), backend.factory());

    std::vector<std::string> redone;
    for (std::size_t i = calls_before; i < backend.calls.size(); ++i)
        redone.push_back(backend.calls[i].wav.filename().string());
    std::vector<std::string> expected;
    for (const Case& c : cases)
        if (!c.skipped)
            expected.push_back(own_tmp_wav_name(c.name));
    expected.push_back(own_tmp_wav_name("partial only"));
    EXPECT_EQ(redone, expected);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.ok, static_cast<int>(expected.size()));
    EXPECT_EQ(again.events().front(),
              "log:[SKIP] " + media[0] + " → " + u8(dir / "untouched_with_time.txt"));
    EXPECT_EQ(again.events().back(), "status:完成：成功 5，失败 0，跳过 1");

    // Without the choice nothing is skipped and the summary reads as ever.
    job.skip_existing = false;
    job.media_paths = {media[0]};
    RecordingSink plain;
    EXPECT_EQ(_run_cloud_pipeline(job, plain, choices, stop.get_token(), backend.factory()).skipped,
              0);
    EXPECT_EQ(plain.events().back(), "status:完成：成功 1，失败 0");
}

// Each option that shapes the result makes a recorded result stale; the
// result done again is recorded with the new options and is skipped next.
TEST_F(PipelineTest, AResultRecordedWithOtherOptionsIsDoneAgain) {
    const std::string a = speech_wav(dir / "a.wav", 1);
    run({a});
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"model", [&] { job.model_name = "英语模型"; }},
        {"language", [&] { job.language = "中文普通话(zh)"; }},
        {"provider", [&] { job.provider_name = "腾讯云"; }},
        {"longest cue", [&] { job.cue_options.max_chars = 12; }},
        {"cue punctuation", [&] { job.cue_options.strip_punct = true; }},
        {"format", [&] { choices.set_output_fmt("SRT"); }},
    };
    job.skip_existing = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        RecordingSink changed;
        EXPECT_EQ(
            _run_cloud_pipeline(job, changed, choices, stop.get_token(), backend.factory()).ok, 1);
        RecordingSink same;
        EXPECT_EQ(
            _run_cloud_pipeline(job, same, choices, stop.get_token(), backend.factory()).skipped,
            1);
    }
}

TEST_F(PipelineTest, AMediaOfTheSameNameFromAnotherFolderIsNotSkipped) {
    namespace fs = std::filesystem;
    const std::string first = speech_wav(dir / "a" / "intro.wav", 1);
    const std::string second = speech_wav(dir / "b" / "intro.wav", 1);
    fs::create_directory(dir / "out");
    choices.set_out_dir(u8(dir / "out"));
    run({first});
    // The same media under another path to the same folder is still itself.
    fs::create_directory_symlink(dir / "a", dir / "a-link");

    job.skip_existing = true;
    job.media_paths = {second};
    RecordingSink other;
    const JobSummary summary =
        _run_cloud_pipeline(job, other, choices, stop.get_token(), backend.factory());
    EXPECT_EQ(summary.skipped, 0);
    EXPECT_EQ(summary.ok, 1);
    EXPECT_FALSE(has_log_starting("[SKIP]"));
    ASSERT_EQ(backend.calls.size(), 2u);

    job.media_paths = {u8(dir / "a-link" / "intro.wav")};
    RecordingSink moved_back;
    EXPECT_EQ(_run_cloud_pipeline(job, moved_back, choices, stop.get_token(), backend.factory()).ok,
              1)
        << "the result is b/intro.wav's now";
    RecordingSink linked;
    EXPECT_EQ(
        _run_cloud_pipeline(job, linked, choices, stop.get_token(), backend.factory()).skipped, 1);
    job.media_paths = {first};
    RecordingSink plain_path;
    EXPECT_EQ(
        _run_cloud_pipeline(job, plain_path, choices, stop.get_token(), backend.factory()).skipped,
        1);
}

TEST_F(PipelineTest, AFileThatWillBeSkippedIsNotPreparedAhead) {
    const std::string a = speech_wav(dir / "a.wav");
    const std::string done = speech_wav(dir / "done.wav");
    const std::string c = speech_wav(dir / "c.wav");
    run({done});
    bool c_prepared_during_a = false;
    bool done_prepared = false;
    backend.before_segment = [&](int file_no, int segment) {
        if (file_no == 1 && segment == 0)
            c_prepared_during_a = appears(dir / own_tmp_wav_name("c"));
        done_prepared = done_prepared || std::filesystem::exists(dir / own_tmp_wav_name("done"));
    };

    job.skip_existing = true;
    RecordingSink again;
    job.media_paths = {a, done, c};
    const JobSummary summary =
        _run_cloud_pipeline(job, again, choices, stop.get_token(), backend.factory());

    EXPECT_EQ(summary.ok, 2);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_TRUE(c_prepared_during_a);
    EXPECT_FALSE(done_prepared);
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, SkippedFileKeepsItsNameSoTheNextOfTheSameNameFindsItsOwnResult) {
    namespace fs = std::filesystem;
    const std::string first = speech_wav(dir / "a" / "talk.wav");
    const std::string second = speech_wav(dir / "b" / "talk.wav");
    fs::create_directory(dir / "out");
    choices.set_out_dir(u8(dir / "out"));
    // An earlier run of the batch finished the first file and was cut off.
    run({first, second});
    fs::remove(dir / "out" / "talk (2)_with_time.txt");

    job.skip_existing = true;
    RecordingSink again;
    job.media_paths = {first, second};
    const JobSummary summary =
        _run_cloud_pipeline(job, again, choices, stop.get_token(), backend.factory());
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.ok, 1);
    EXPECT_TRUE(fs::exists(dir / "out" / "talk (2)_with_time.txt"));
    EXPECT_EQ(again.events().front(),
              "log:[SKIP] " + first + " → " + u8(dir / "out" / "talk_with_time.txt"));
}

TEST_F(PipelineTest, StopBeforeTheFirstFileEndsTheBatchBeforeItsExtraction) {
    const std::string a = speech_wav(dir / "a.wav");
    stop.request_stop();

    const JobSummary summary = run({a, speech_wav(dir / "b.wav")});

    EXPECT_EQ(summary.outcome, Outcome::stopped);
    EXPECT_TRUE(backend.built.empty());
    EXPECT_THAT(sink.statuses(),
                ElementsAre("提取音频：a.wav", "已停止", "已停止：成功 0，失败 0，未处理 1"));
    EXPECT_EQ(summary.unprocessed, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "a_with_time.txt"));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, StopDuringTheSecondOfThreeFilesKeepsItsPartialResultAside) {
    const std::string a = speech_wav(dir / "a.wav");
    const std::string b = speech_wav(dir / "b.wav");
    const std::string c = speech_wav(dir / "c.wav");
    const std::string earlier = "00:00:01,000 --> 00:00:02,000\t早先的完整结果\n";
    write_bytes(dir / "b_with_time.txt", earlier);
    backend.before_segment = [&](int file_no, int segment) {
        if (file_no == 1 && segment == 0)
            stop.request_stop();
    };

    const JobSummary summary = run({a, b, c});

    EXPECT_EQ(summary.ok, 1);
    EXPECT_EQ(summary.fail, 0);
    EXPECT_EQ(summary.outcome, Outcome::stopped);
    ASSERT_EQ(backend.calls.size(), 2u);
    // The stop came while segment 1 was being recognised: it is answered and kept.
    const std::string partial = u8(dir / "b_with_time.partial.txt");
    EXPECT_EQ(read_text(partial), expected_timed_txt(backend.calls[1], 1));
    EXPECT_EQ(read_text(dir / "b_with_time.txt"), earlier);
    EXPECT_THAT(sink.logs(), ::testing::Contains("[INFO] 已停止，部分结果已写入 " + partial));
    EXPECT_FALSE(has_log_starting("[DONE] " + b));
    EXPECT_FALSE(std::filesystem::exists(dir / "c_with_time.txt"));
    EXPECT_THAT(last_events(3),
                ElementsAre("status:已停止", "value:0", "status:已停止：成功 1，失败 0，未处理 1"));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, StopBeforeTheLastSegmentsMarksTheBatchStopped) {
    const std::string a = speech_wav(dir / "a.wav");
    backend.before_segment = [&](int, int segment) {
        if (segment == 0)
            stop.request_stop();
    };

    const JobSummary summary = run({a});

    EXPECT_EQ(summary.ok, 0);
    EXPECT_EQ(summary.fail, 0);
    EXPECT_EQ(summary.outcome, Outcome::stopped);
    const auto statuses = sink.statuses();
    EXPECT_THAT(std::vector(statuses.end() - 2, statuses.end()),
                ElementsAre("已停止", "已停止：成功 0，失败 0，未处理 0"));
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(read_text(dir / "a_with_time.partial.txt"), expected_timed_txt(backend.calls[0], 1));
    EXPECT_FALSE(std::filesystem::exists(dir / "a_with_time.txt"));
}

TEST_F(PipelineTest, ASegmentWithoutAnswerFailsTheFileAndKeepsTheRestAside) {
    const std::string a = speech_wav(dir / "a.wav");
    const std::string b = speech_wav(dir / "b.wav");
    choices.set_output_fmt("SRT");
    const std::string earlier = "1\n00:00:00,000 --> 00:00:01,000\n早先\n\n";
    write_bytes(dir / "a.srt", earlier);
    backend.segment_fails = [](int file_no, int segment) { return file_no == 0 && segment == 0; };

    const JobSummary summary = run({a, b});

    EXPECT_EQ(summary.ok, 1);
    EXPECT_EQ(summary.fail, 1);
    EXPECT_EQ(summary.outcome, Outcome::done);
    const std::string partial = u8(dir / "a.partial.srt");
    ASSERT_EQ(backend.calls.size(), 2u);
    const SpeechSegment second = backend.calls[0].segments[1];
    EXPECT_EQ(read_text(partial), "1\n" + srt_timefmt(second.start) + " --> " +
                                      srt_timefmt(second.end) + "\n" + FakeBackend::text_of(0, 1) +
                                      "\n\n");
    EXPECT_EQ(read_text(dir / "a.srt"), earlier);
    EXPECT_THAT(
        sink.logs(),
        ::testing::Contains("[FAIL] " + a + "：1 个语音段识别失败，部分结果已写入 " + partial));
    EXPECT_FALSE(has_log_starting("[DONE] " + a));
    EXPECT_TRUE(std::filesystem::exists(dir / "b.srt"));
    EXPECT_EQ(sink.statuses().back(), "完成：成功 1，失败 1");
}

TEST_F(PipelineTest, ACompleteRunRemovesOnlyTheLeftoverPartialItRecorded) {
    const std::string a = speech_wav(dir / "a.wav", 1);
    backend.segment_fails = [](int, int) { return true; };
    run({a});
    ASSERT_TRUE(std::filesystem::exists(dir / "a_with_time.partial.txt"));
    const std::string b = speech_wav(dir / "b.wav", 1);
    write_bytes(dir / "b_with_time.partial.txt", "the user's own file");
    write_bytes(dir / "a.partial.srt", "another format's partial");

    backend.segment_fails = nullptr;
    RecordingSink again;
    job.media_paths = {a, b};
    EXPECT_EQ(_run_cloud_pipeline(job, again, choices, stop.get_token(), backend.factory()).ok, 2);

    EXPECT_TRUE(std::filesystem::exists(dir / "a_with_time.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a_with_time.partial.txt"));
    EXPECT_EQ(read_text(dir / "b_with_time.partial.txt"), "the user's own file");
    EXPECT_EQ(read_text(dir / "a.partial.srt"), "another format's partial");
}

// "talk.partial.srt" would be both talk.partial.wav's result and talk.wav's
// partial: no result takes a partial's form, and no complete result
// removes another file's result.
TEST_F(PipelineTest, AMediaNamedLikeAPartialResultKeepsItsResult) {
    choices.set_output_fmt("SRT");
    const std::string odd = speech_wav(dir / "talk.partial.wav", 1);
    const std::string talk = speech_wav(dir / "talk.wav", 1);

    const JobSummary summary = run({odd, talk});

    EXPECT_EQ(summary.ok, 2);
    const std::string odd_result = u8(dir / "talk.partial (2).srt");
    EXPECT_THAT(sink.logs(),
                ::testing::Contains("[INFO] 结果名 " + u8(dir / "talk.partial.srt") +
                                    " 与未完成结果的命名相同，本文件的结果改名为 " + odd_result));
    EXPECT_TRUE(std::filesystem::exists(odd_result));
    EXPECT_TRUE(std::filesystem::exists(dir / "talk.srt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "talk.partial.srt"));

    // The other order, and a partial of talk.wav left by an earlier run.
    backend.segment_fails = [](int file_no, int) { return file_no == 2; };
    run({talk, odd});
    EXPECT_TRUE(std::filesystem::exists(dir / "talk.partial.srt"));
    backend.segment_fails = nullptr;
    run({talk, odd});
    EXPECT_FALSE(std::filesystem::exists(dir / "talk.partial.srt"));
    EXPECT_TRUE(std::filesystem::exists(odd_result));
    EXPECT_TRUE(std::filesystem::exists(dir / "talk.srt"));
}

TEST_F(PipelineTest, DoubaoStoppedDuringRecognitionWritesNothing) {
    backend.on_recognise = [&](int) { stop.request_stop(); };

    const JobSummary summary = run({speech_wav(dir / "a.wav")}, "豆包语音");

    EXPECT_EQ(summary.ok, 0);
    EXPECT_EQ(summary.fail, 0);
    EXPECT_EQ(summary.outcome, Outcome::stopped);
    EXPECT_FALSE(has_log_starting("[DONE]"));
    const auto statuses = sink.statuses();
    EXPECT_THAT(std::vector(statuses.end() - 2, statuses.end()),
                ElementsAre("已停止", "已停止：成功 0，失败 0，未处理 0"));
    // The same stop line as the services that go segment by segment.
    EXPECT_THAT(sink.logs(), ::testing::Contains("[INFO] 已停止，a.wav 没有写入结果"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a_with_time.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a_with_time.partial.txt"));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, SpeechLongerThanAServiceTakesIsSentInContiguousPieces) {
    // 100 s at one level with a single quieter frame at 30.0 s: the detector
    // finds nothing, so the whole recording is the one segment.
    WavBuilder()
        .level(30 * 16000, 3000)
        .level(480, 200)
        .level(70 * 16000 - 480, 3000)
        .write(dir / "lecture.wav");

    const JobSummary summary = run({u8(dir / "lecture.wav")});

    EXPECT_EQ(summary.ok, 1);
    ASSERT_EQ(backend.calls.size(), 1u);
    // The first cut falls on the quiet frame at 30.0. The remaining 70 s are still over the 45 s
    // limit, which would be reached at 75.0; as all frames there are equally loud, the cut comes
    // one frame of 0.03 s earlier, at 74.97. Each piece starts where the one before ends, so no
    // audio is lost.
    const std::vector<SpeechSegment> expected = {{0.0, 30.0}, {30.0, 74.97}, {74.97, 100.0}};
    EXPECT_EQ(backend.calls[0].segments, expected);
    EXPECT_THAT(sink.logs(),
                ::testing::IsSupersetOf({"[INFO] 发现语音段 1 段。",
                                         "[INFO] 超过 45 秒的语音段已在最安静处切开，共 3 段。"}));
    // Progress counts the pieces after cutting, 3, and not the one segment the detector reported.
    EXPECT_THAT(sink.of_kind("progress"), ElementsAre("0/3", "1/3", "2/3", "3/3"));
}

TEST_F(PipelineTest, StopBeforeTheTranscriptAlignmentEndsTheFileAsStopped) {
    choices.set_output_fmt("SRT");
    choices.set_use_txt_override(true);
    test::write_bytes(dir / "lines.txt", "第一句\n第二句\n");
    choices.set_txt_path(u8(dir / "lines.txt"));
    backend.on_recognise = [&](int) { stop.request_stop(); };

    const JobSummary summary =
        run({speech_wav(dir / "a.wav"), speech_wav(dir / "b.wav")}, "豆包语音");

    EXPECT_EQ(summary.outcome, Outcome::stopped);
    EXPECT_EQ(summary.ok, 0);
    EXPECT_EQ(summary.fail, 0);
    EXPECT_EQ(backend.calls.size(), 1u);
    EXPECT_THAT(sink.statuses(), ElementsAre("提取音频：a.wav", "豆包语音 识别中…", "已停止",
                                             "已停止：成功 0，失败 0，未处理 1"));
    EXPECT_FALSE(has_log_starting("[FAIL]"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.srt"));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, ATranscriptFolderTimesEachFileWithItsOwnTextAndFailsOneWithout) {
    choices.set_output_fmt("SRT");
    choices.set_use_txt_override(true);
    std::filesystem::create_directories(dir / "texts");
    test::write_bytes(dir / "texts" / "a.txt", "甲一句\n");
    test::write_bytes(dir / "texts" / "c.txt", "丙一句\n");
    choices.set_txt_path(u8(dir / "texts"));

    const JobSummary summary =
        run({speech_wav(dir / "a.wav"), speech_wav(dir / "b.wav"), speech_wav(dir / "c.wav")},
            "豆包语音");

    EXPECT_EQ(summary.ok, 2);
    EXPECT_EQ(summary.fail, 1);
    EXPECT_THAT(read_text(dir / "a.srt"), ::testing::HasSubstr("\n甲一句\n"));
    EXPECT_THAT(read_text(dir / "c.srt"), ::testing::HasSubstr("\n丙一句\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.srt"));
    const std::string b_media = u8(dir / "b.wav");
    EXPECT_THAT(sink.logs(), ::testing::Contains("[FAIL] " + b_media + "：找不到同名文稿 " +
                                                 u8(dir / "texts" / "b.txt")));
    // The file without a transcript is neither extracted nor sent.
    EXPECT_EQ(backend.calls.size(), 2u);
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, AChoiceTheServiceCannotServeIsNamedOncePerJob) {
    job.speaker_labels = true;
    run({speech_wav(dir / "a.wav"), speech_wav(dir / "b.wav")});
    const auto logs = sink.logs();
    EXPECT_EQ(std::count(logs.begin(), logs.end(),
                         "[WARN] 百度云不提供说话人信息，“区分说话人”对本次任务不起作用。"),
              1);
    EXPECT_EQ(logs.front(), "[WARN] 百度云不提供说话人信息，“区分说话人”对本次任务不起作用。");
}

TEST_F(PipelineTest, TheJobsSpeakerAndGlossaryChoicesReachEveryFilesSettings) {
    std::ofstream(dir / "cloud_asr_config.json")
        << R"({"speaker_labels": true, "hotwords": "存的|3", "baidu_appid": "甲"})";
    job.speaker_labels = false;
    job.hotwords = "本次|5";
    run({speech_wav(dir / "a.wav")});
    ASSERT_EQ(backend.configs.size(), 1u);
    EXPECT_EQ(backend.configs[0]["speaker_labels"], SettingsMap(false));
    EXPECT_EQ(backend.configs[0]["hotwords"], SettingsMap("本次|5"));
    EXPECT_EQ(backend.configs[0]["baidu_appid"], SettingsMap("甲"));

    job.speaker_labels = true;
    job.hotwords.reset();
    run({speech_wav(dir / "b.wav")});
    ASSERT_EQ(backend.configs.size(), 2u);
    EXPECT_EQ(backend.configs[1]["speaker_labels"], SettingsMap(true));
    EXPECT_EQ(backend.configs[1]["hotwords"], SettingsMap("存的|3"));
}

// Where no speech is found the whole recording is sent as one segment: 24000 samples give 0.0 to
// 1.5 s. Even a recording without samples yields one segment, 0.0 to 0.0, so both files count as
// done.
TEST_F(PipelineTest, FileWithoutSpeechIsRecognisedAsOneWholeSegment) {
    const JobSummary summary =
        run({silent_wav(dir / "quiet.wav", 24000), silent_wav(dir / "empty.wav", 0)});

    EXPECT_EQ(summary.ok, 2);
    ASSERT_EQ(backend.calls.size(), 2u);
    EXPECT_THAT(backend.calls[0].segments, ElementsAre(SpeechSegment{0.0, 1.5}));
    EXPECT_THAT(backend.calls[1].segments, ElementsAre(SpeechSegment{0.0, 0.0}));
    EXPECT_THAT(sink.logs(), ::testing::Contains("[INFO] 发现语音段 1 段。").Times(2));
    EXPECT_THAT(sink.of_kind("progress"), ElementsAre("0/1", "1/1", "0/1", "1/1"));
}

// The bad file fails at extraction, before a provider is built for it, hence two built for three
// files. Its error text is not fixed here, so only the start of the [FAIL] line is compared.
TEST_F(PipelineTest, FailingFileIsLoggedAndTheBatchGoesOn) {
    const std::string a = speech_wav(dir / "a.wav");
    const std::string bad = u8(dir / "notes.mp4");
    test::write_bytes(bad, "this is not a media file\n");
    const std::string c = speech_wav(dir / "c.wav");

    const JobSummary summary = run({a, bad, c});

    EXPECT_EQ(summary.ok, 2);
    EXPECT_EQ(summary.fail, 1);
    EXPECT_TRUE(has_log_starting("[FAIL] " + bad + "："));
    EXPECT_EQ(sink.statuses().back(), "完成：成功 2，失败 1");
    EXPECT_TRUE(std::filesystem::exists(dir / "a_with_time.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "c_with_time.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "notes_with_time.txt"));
    EXPECT_EQ(backend.built.size(), 2u);
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

// Three errors from different stages: building the provider, recognising, and exporting. Each must
// reach the [FAIL] line with its text unchanged, and the temporary WAV, which exists by then, must
// be removed on each of these ways out.
TEST_F(PipelineTest, ErrorsAfterExtractionFailTheFileAndRemoveItsTemporaryWav) {
    struct Case {
        const char* name;
        std::function<void(FakeBackend&, LiveChoices&)> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"provider construction",
         [](FakeBackend& b, LiveChoices&) { b.construct_error = "缺少组件"; }, "缺少组件"},
        {"recognition",
         [](FakeBackend& b, LiveChoices&) {
             b.on_recognise = [](int) { throw AppError("服务拒绝：401"); };
         },
         "服务拒绝：401"},
        {"unknown export format", [](FakeBackend&, LiveChoices& c) { c.set_output_fmt("DOCX"); },
         "未知导出格式：DOCX"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        RecordingSink case_sink;
        FakeBackend case_backend;
        LiveChoices case_choices;
        case_choices.set_output_fmt("SRT");
        // Runs after the format is set to SRT, because the third case replaces that format with an
        // unknown one.
        tc.arrange(case_backend, case_choices);
        const std::string a = speech_wav(dir / "a.wav");
        job.media_paths = {a};
        job.provider_name = "腾讯云";

        const JobSummary summary = _run_cloud_pipeline(job, case_sink, case_choices,
                                                       stop.get_token(), case_backend.factory());

        EXPECT_EQ(summary.fail, 1);
        EXPECT_EQ(case_backend.built.size(), 1u); // extracted and segmented first
        EXPECT_THAT(case_sink.logs(), ::testing::Contains("[FAIL] " + a + "：" + tc.message));
        EXPECT_EQ(case_sink.statuses().back(), "完成：成功 0，失败 1");
        EXPECT_FALSE(std::filesystem::exists(dir / "a.srt"));
        EXPECT_TRUE(leftover_tmp_wavs().empty());
    }
}

// A missing output folder is an error of each file and not of the batch, so both are counted. It
// shows before any provider is built, and the folder is not created silently.
TEST_F(PipelineTest, MissingOutputDirectoryFailsEachFileWithoutCreatingIt) {
    choices.set_out_dir(u8(dir / "missing"));

    const JobSummary summary = run({speech_wav(dir / "a.wav"), speech_wav(dir / "b.wav")});

    EXPECT_EQ(summary.fail, 2);
    EXPECT_TRUE(backend.built.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_EQ(sink.statuses().back(), "完成：成功 0，失败 2");
}

TEST_F(PipelineTest, SameResultNamesInOneBatchGetNumberedAndAnEarlierBatchIsReplaced) {
    std::filesystem::create_directories(dir / "out");
    choices.set_out_dir(u8(dir / "out"));
    const std::string first = speech_wav(dir / "one" / "x.wav");
    // Silent on purpose: it yields one segment where the others yield two, which helps to tell
    // whose text ended up in which result.
    const std::string second = silent_wav(dir / "two" / "x.wav", 16000);
    const std::string third = speech_wav(dir / "two" / "x.mp4");
    // Left by an earlier batch: replaced as before.
    test::write_bytes(dir / "out" / "x_with_time.txt", "earlier batch");

    const JobSummary summary = run({first, second, third});

    EXPECT_EQ(summary.ok, 3);
    ASSERT_EQ(backend.calls.size(), 3u);
    EXPECT_EQ(read_text(dir / "out" / "x_with_time.txt"), expected_timed_txt(backend.calls[0], 2));
    EXPECT_EQ(read_text(dir / "out" / "x (2)_with_time.txt"),
              expected_timed_txt(backend.calls[1], 1));
    EXPECT_EQ(read_text(dir / "out" / "x (3)_with_time.txt"),
              expected_timed_txt(backend.calls[2], 2));
    EXPECT_TRUE(has_log_starting("[INFO] 本批次已有同名结果 " +
                                 u8(dir / "out" / "x_with_time.txt") + "，本文件的结果改名为 " +
                                 u8(dir / "out" / "x (2)_with_time.txt")));
    EXPECT_TRUE(
        has_log_starting("[DONE] " + second + " → " + u8(dir / "out" / "x (2)_with_time.txt")));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, AUsersFileNamedLikeTheTemporaryWavIsLeftAsItIs) {
    const std::string a = speech_wav(dir / "a.wav");
    const std::string users = "the user's own recording";
    // The names this run would take, and the unmarked names of earlier
    // versions, which no run can be proved to have left.
    const std::vector<std::string> taken = {own_tmp_wav_name("a"), own_tmp_wav_name("a", 2),
                                            "__tmp_a_16k.wav", "__tmp_a_16k (2).wav"};
    for (const std::string& name : taken)
        test::write_bytes(dir / name, users);

    const JobSummary summary = run({a});

    EXPECT_EQ(summary.ok, 1);
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(u8(backend.calls[0].wav), u8(dir / own_tmp_wav_name("a", 3)));
    EXPECT_TRUE(backend.calls[0].wav_present);
    for (const std::string& name : taken)
        EXPECT_EQ(test::read_bytes(dir / name), users) << name;
    EXPECT_EQ(leftover_tmp_wavs().size(), taken.size());
}

TEST_F(PipelineTest, TheFirstTemporaryWavInAFolderRemovesThoseOfRunsThatHaveEnded) {
    const std::string a = speech_wav(dir / "in" / "a.wav");
    std::filesystem::create_directories(dir / "out");
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string ended_mark = "qv" + std::to_string(ended) + "-1";
    const std::vector<std::string> removed = {"__tmp_a_16k." + ended_mark + ".wav",
                                              "__tmp_old talk_16k (2)." + ended_mark + ".wav"};
    // A live run's file (this process's own), unmarked names, other forms,
    // and a link carrying an ended run's mark all stay.
    const std::vector<std::string> kept = {own_tmp_wav_name("b"), "__tmp_old_16k.wav",
                                           "__tmp_old_16k.qv" + std::to_string(ended) + ".wav",
                                           "old_16k." + ended_mark + ".wav",
                                           "__tmp_link_16k." + ended_mark + ".wav"};
    for (const std::string& name : removed)
        test::write_bytes(dir / "out" / name, "left by a killed run");
    for (const std::string& name : kept)
        if (!name.starts_with("__tmp_link"))
            test::write_bytes(dir / "out" / name, "kept");
    std::filesystem::create_symlink(dir / "in" / "a.wav", dir / "out" / kept.back());
    // The media's own folder is not the output folder: nothing is removed there.
    test::write_bytes(dir / "in" / removed.front(), "not in the output folder");
    choices.set_out_dir(u8(dir / "out"));

    EXPECT_EQ(run({a}).ok, 1);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
        if (entry.path().filename().string().starts_with("__tmp_") ||
            entry.path().filename().string().starts_with("old_"))
            left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(std::filesystem::exists(dir / "in" / removed.front()));
}

TEST_F(PipelineTest, DoubaoRecognisesTheWholeFileInOneRequest) {
    // The spaces around the first text are trimmed and the empty second item is dropped, so the
    // result has a single line, from 0.25 s to 1.75 s.
    backend.file_items = {{0.25, 1.75, "  整段识别  "}, {2.0, 3.0, ""}};

    const JobSummary summary = run({speech_wav(dir / "a.wav")}, "豆包语音");

    EXPECT_EQ(summary.ok, 1);
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(backend.calls[0].op, "file");
    EXPECT_THAT(sink.statuses(),
                ElementsAre("提取音频：a.wav", "豆包语音 识别中…", "完成：成功 1，失败 0"));
    EXPECT_THAT(sink.logs(),
                ::testing::IsSupersetOf(
                    {"[INFO] 豆包语音模式：提取 16k 单声道 WAV 后直接做整段录音识别。",
                     "[INFO] 豆包语音走整段录音识别，不使用本地 VAD 分段结果作为识别输入。"}));
    EXPECT_THAT(sink.of_kind("progress"), ElementsAre("0/1", "0/1", "0/1", "1/1"));
    EXPECT_EQ(read_text(dir / "a_with_time.txt"), "00:00:00,250 --> 00:00:01,750\t整段识别\n");
}

// Fixes when each setting is read: the configuration for each file in its turn, the output folder
// when the file begins, the format when the result is written. Since b may be prepared while a is
// recognised, its values must not be taken at preparation.
TEST_F(PipelineTest, ChoicesAndSettingsAreReadAtTheirMomentsDuringTheBatch) {
    std::ofstream(dir / "cloud_asr_config.json") << R"({"baidu_appid": "甲"})";
    std::filesystem::create_directories(dir / "later");
    backend.on_recognise = [&](int file_no) {
        if (file_no != 0)
            return;
        // The temporary stream closes at the end of the statement, so the new content is in the
        // file before the recognition goes on.
        std::ofstream(dir / "cloud_asr_config.json") << R"({"baidu_appid": "乙"})";
        choices.set_output_fmt("SRT");
        choices.set_out_dir(u8(dir / "later"));
    };

    run({speech_wav(dir / "a.wav"), speech_wav(dir / "b.wav")});

    ASSERT_EQ(backend.configs.size(), 2u);
    EXPECT_EQ(backend.configs[0].value("baidu_appid", ""), "甲");
    EXPECT_EQ(backend.configs[1].value("baidu_appid", ""), "乙");
    // File 1 began before the change of the output directory, but was written
    // after the change of the format.
    EXPECT_TRUE(std::filesystem::exists(dir / "a.srt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "later" / "b.srt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a_with_time.txt"));
}

TEST_F(PipelineTest, RelativeMediaPathWritesIntoTheWorkingDirectory) {
    speech_wav(dir / ".clip");

    const JobSummary summary = run({".clip"});

    EXPECT_EQ(summary.ok, 1);
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(backend.calls[0].wav, std::filesystem::path(own_tmp_wav_name(".clip")));
    EXPECT_THAT(sink.logs(), ::testing::Contains("[DONE] .clip → .clip_with_time.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".clip_with_time.txt"));
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(PipelineTest, NamesNearTheFolderLimitAreWritten) {
    // Results of 235 and 253 bytes; the temporary WAV of the second would be
    // 263 bytes long and is shortened.
    std::string title;
    // Each of these characters takes 3 bytes in UTF-8: 77 make 231, and .srt brings the name to
    // 235. Six more give 249, or 253 with the extension; with the prefix and suffix of the
    // temporary name, 14 bytes, it would be 263.
    for (int i = 0; i < 77; ++i)
        title += "第";
    const std::string longer = title + "一二三四五六";
    choices.set_output_fmt("SRT");

    const JobSummary summary =
        run({speech_wav(dir / (title + ".wav")), speech_wav(dir / (longer + ".wav"))});

    EXPECT_EQ(summary.ok, 2);
    EXPECT_EQ(summary.fail, 0) << ::testing::PrintToString(sink.logs());
    ASSERT_EQ(backend.calls.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(dir / (title + ".srt")));
    EXPECT_TRUE(std::filesystem::exists(dir / (longer + ".srt")));
    EXPECT_EQ((title + ".srt").size(), 235u);
    // A name may have at most 255 bytes. The check leaves open how the name is shortened, as long
    // as it fits.
    EXPECT_LE(backend.calls[1].wav.filename().native().size(), 255u);
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

// A 250-byte media name: its result and partial names would pass the
// 255-byte limit; both are shortened, keeping their whole ending, before the
// service is asked, and the shortened names work for the partial's removal
// and the skip like any other.
TEST_F(PipelineTest, ALongNameIsShortenedKeepingItsEnding) {
    std::string title = "a";
    for (int i = 0; i < 83; ++i)
        title += "语"; // three bytes each: 250 bytes in all
    const std::string media = speech_wav(dir / (title + ".wav"), 1);
    backend.segment_fails = [](int file_no, int) { return file_no == 0; };

    run({media});

    ASSERT_EQ(backend.calls.size(), 1u);
    // The name in the folder that has `ending` and begins like the media's.
    const auto written = [&](const std::string& ending) {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (const std::string n = u8(e.path().filename());
                n.ends_with(ending) && n.rfind(title.substr(0, 100), 0) == 0)
                return n;
        return std::string();
    };
    const std::string partial = written("_with_time.partial.txt");
    ASSERT_FALSE(partial.empty()) << ::testing::PrintToString(sink.logs());
    EXPECT_EQ(partial.size(), 254u) << "cut at a character's start, as long as fits";
    EXPECT_EQ(title.rfind(partial.substr(0, partial.size() - 22), 0), 0u);

    backend.segment_fails = nullptr;
    run({media});
    const std::string result = written("_with_time.txt");
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result.size(), 255u);
    EXPECT_THAT(sink.logs(),
                ::testing::Contains("[INFO] 结果名 " + u8(dir / (title + "_with_time.txt")) +
                                    " 超出目录的文件名长度上限，本文件的结果改名为 " +
                                    u8(dir / result)));
    EXPECT_TRUE(written("_with_time.partial.txt").empty()) << "the recorded partial goes";

    job.skip_existing = true;
    RecordingSink again;
    EXPECT_EQ(_run_cloud_pipeline(job, again, choices, stop.get_token(), backend.factory()).skipped,
              1);
}

// The per-file reports a front end builds its work list from: each file
// the batch begins ends as done (with the path written), failed (with the
// text of its [FAIL] line), partial (with the partial result and why) or
// stopped; extraction and the whole-recording request are marked busy while
// they run.
TEST_F(PipelineTest, PerFileReportsFollowEveryFileToItsEnd) {
    const std::string a = speech_wav(dir / "a.wav");
    const std::string bad = u8(dir / "notes.mp4");
    test::write_bytes(bad, "this is not a media file\n");
    const std::string c = speech_wav(dir / "c.wav");
    const std::string d = speech_wav(dir / "d.wav");
    backend.segment_fails = [](int file_no, int segment) { return file_no == 1 && segment == 0; };

    run({a, bad, c, d});

    std::string reason;
    for (const std::string& line : sink.logs()) {
        const std::string prefix = "[FAIL] " + bad + "：";
        if (line.rfind(prefix, 0) == 0)
            reason = line.substr(prefix.size());
    }
    ASSERT_FALSE(reason.empty());
    // The work list's reason starts with what the user can act on.
    reason = failure_reason(reason);
    EXPECT_EQ(reason.rfind("不是可识别的音视频文件，或文件已损坏：", 0), 0u) << reason;
    EXPECT_THAT(
        sink.file_events(),
        ElementsAre("begin:0/4", "busy:on", "busy:off", "done:0:" + u8(dir / "a_with_time.txt"),
                    "end", "begin:1/4", "busy:on", "busy:off", "failed:1:" + reason, "end",
                    "begin:2/4", "busy:on", "busy:off",
                    "partial:2:" + u8(dir / "c_with_time.partial.txt") + ":1 个语音段识别失败",
                    "end", "begin:3/4", "busy:on", "busy:off",
                    "done:3:" + u8(dir / "d_with_time.txt"), "end"));
}

// Each file begun shows two busy spans, one for the extraction and one for the request. The stop
// during the second file ends it as stopped, without a path, and the third gets no report at all.
TEST_F(PipelineTest, PerFileReportsOfAWholeRecordingJobEndWithTheStoppedFile) {
    backend.on_recognise = [&](int file_no) {
        if (file_no == 1)
            stop.request_stop();
    };

    run({speech_wav(dir / "a.wav"), speech_wav(dir / "b.wav"), speech_wav(dir / "c.wav")},
        "豆包语音");

    EXPECT_THAT(sink.file_events(),
                ElementsAre("begin:0/3", "busy:on", "busy:off", "busy:on", "busy:off",
                            "done:0:" + u8(dir / "a_with_time.txt"), "end", "begin:1/3", "busy:on",
                            "busy:off", "busy:on", "busy:off", "stopped:1", "end"));
}

TEST_F(PipelineTest, ASkippedFileIsReportedWithItsResult) {
    const std::string a = speech_wav(dir / "a.wav");
    run({a});
    RecordingSink second;
    job.skip_existing = true;
    _run_cloud_pipeline(job, second, choices, stop.get_token(), backend.factory());

    EXPECT_THAT(second.file_events(), ElementsAre("skipped:0:" + u8(dir / "a_with_time.txt")));
}

} // namespace
} // namespace qiravox::test
