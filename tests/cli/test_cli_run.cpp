// The console front end in-process: real ffmpeg and generated media, a
// scripted recognition service, the exit status and what is printed.
#include "audio/ffmpeg.h"
#include "cli_app.h"
#include "cli_options.h"
#include "interrupt.h"
#include "jobs/job_test_env.h"
#include "subtitles/subtitle_times.h"
#include "support/fake_provider.h"
#include "support/tmp_wav_names.h"

#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace qiravox::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The signal is taken by a thread of its own, so the stop follows shortly.
bool stop_requested_within(const std::stop_token& stop, std::chrono::milliseconds limit) {
    // The steady clock is used so that a change of the system time can neither cut the wait short
    // nor stretch it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read once more after the loop, so a stop that arrives just as the limit runs out still
    // counts.
    return stop.stop_requested();
}

// The newline that ends the text gives no empty last element, so `back()` on the result is the
// last printed line: "a\n\nb\n" gives "a", "", "b". Empty text gives an empty vector, on which
// `back()` must not be called.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Fixture that calls the front end in-process and keeps what it printed in two string streams.
// Both streams grow over the runs of one test, so a test that runs twice and looks at one run
// alone empties them with `str("")` in between.
class CliRunTest : public JobTestEnv {
  protected:
    // The keys a Baidu job needs to start.
    void SetUp() override {
        JobTestEnv::SetUp();
        credential_store()->set("baidu_apikey", "test-api-key");
        credential_store()->set("baidu_secret", "test-secret-key");
    }

    // Returns the exit status. The token comes from the fixture's `stop`, and a stop source cannot
    // be reset: once a stop is requested, each later run in the same test starts already stopped.
    int run(const std::vector<std::string>& args) {
        return run_cli(args, backend.factory(), stop.get_token(), out, err);
    }

    // Its records add up over the runs of one test, so `calls.size()` after two runs counts the
    // recordings of both.
    FakeBackend backend;
    std::stop_source stop;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CliRunTest, PrintsStatusAndLogLinesAndSucceeds) {
    // Kept as a string so the file can be compared with it unchanged after the run. No --format is
    // passed below, so the SRT result comes from `last_output_fmt`.
    const std::string settings = R"({"baidu_appid": "app-1", "last_output_fmt": "SRT"})";
    std::ofstream(dir / "cloud_asr_config.json") << settings;
    const std::string a = speech_wav(dir / "a.wav");

    EXPECT_EQ(run({a}), EXIT_ALL_DONE);

    // `ElementsAre` pins the whole output: an extra, missing or reordered line fails the test.
    EXPECT_THAT(lines_of(out.str()),
                ElementsAre("提取音频：a.wav", "分段中（VAD）…", "[INFO] 发现语音段 2 段。",
                            "百度云 识别中…", "[DONE] " + a + " → " + u8(dir / "a.srt"),
                            "完成：成功 1，失败 0"));
    EXPECT_EQ(err.str(), "");
    // An ASSERT, since the next line indexes the first element.
    ASSERT_EQ(backend.configs.size(), 1u);
    EXPECT_EQ(backend.configs[0].value("baidu_appid", ""), "app-1");
    // The console front end never writes the last choices.
    EXPECT_EQ(read_text(dir / "cloud_asr_config.json"), settings);
}

TEST_F(CliRunTest, AnyFailedFileGivesStatusOne) {
    // The bad file goes last and the good one first: the status must be the failure's although the
    // other file succeeded and its result was written.
    const std::string bad = u8(dir / "bad.mp4");
    write_bytes(bad, "not media");

    EXPECT_EQ(run({"--format", "TXT(带时间轴)", speech_wav(dir / "a.wav"), bad}), EXIT_SOME_FAILED);

    EXPECT_THAT(out.str(), HasSubstr("[FAIL] " + bad + "："));
    EXPECT_EQ(lines_of(out.str()).back(), "完成：成功 1，失败 1");
    EXPECT_TRUE(std::filesystem::exists(dir / "a_with_time.txt"));
    // The test wrote no settings file, so one found here would have been made by the run.
    EXPECT_FALSE(std::filesystem::exists(dir / "cloud_asr_config.json"));
}

TEST_F(CliRunTest, RelativeNamesWithAColonAreFilesNotProtocols) {
    // Relative, as typed in the folder: ffmpeg would read "Chapter1:" and
    // "12:" as protocol names.
    speech_wav(dir / "Chapter1:Intro.wav");
    speech_wav(dir / "source.wav");
    // Here ffmpeg gets the name with its folder in front, so "12:" is not at the start and cannot
    // be taken for a protocol. Only the run below uses the bare names.
    run_cmd({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", u8(dir / "source.wav"),
             u8(dir / "12:30 meeting.m4a")});

    EXPECT_EQ(run({"--format", "SRT", "Chapter1:Intro.wav", "12:30 meeting.m4a"}), EXIT_ALL_DONE)
        << out.str();

    EXPECT_THAT(out.str(), HasSubstr("[DONE] Chapter1:Intro.wav → Chapter1:Intro.srt"));
    EXPECT_THAT(out.str(), HasSubstr("[DONE] 12:30 meeting.m4a → 12:30 meeting.srt"));
    EXPECT_EQ(lines_of(out.str()).back(), "完成：成功 2，失败 0");
    EXPECT_FALSE(read_text(dir / "Chapter1:Intro.srt").empty());
    EXPECT_FALSE(read_text(dir / "12:30 meeting.srt").empty());
    // The temporary WAVs of both files must be gone as well, whatever characters the media names
    // hold.
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(CliRunTest, UnreadableSettingsFileIsRefusedWithItsReason) {
    const std::string a = speech_wav(dir / "a.wav");
    // A directory under the settings file's name exists but cannot be read as a file. Unlike
    // removed permissions, this also fails for root.
    std::filesystem::create_directory(dir / "cloud_asr_config.json");
    std::filesystem::create_directory(dir / "chosen.json");
    // The first round meets the directory under the default name, the second under the name given
    // with --config.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{a}, std::vector<std::string>{"--config", "chosen.json", a}}) {
        SCOPED_TRACE(args.size());
        // Emptied for each round, otherwise the second could pass on the first round's message.
        out.str("");
        err.str("");
        EXPECT_EQ(run(args), EXIT_SOME_FAILED);
        EXPECT_EQ(out.str(), "");
        EXPECT_THAT(err.str(), HasSubstr("无法读取设置文件 "));
        // Only the end of the file name is matched, so one pattern fits both cloud_asr_config.json
        // and chosen.json.
        EXPECT_THAT(err.str(), HasSubstr(".json：Is a directory\n"));
    }
    // Puts the settings path back after the --config round, for tests that follow in this process.
    // The loop holds only EXPECTs, so a failed check does not skip this line.
    set_settings_path(CFG_FILE);
    EXPECT_TRUE(backend.built.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "cloud_asr_config.json"));
}

TEST_F(CliRunTest, UsageErrorGivesStatusTwoBeforeAnyWork) {
    // The media file is a good one, which leaves the language as the only reason to refuse.
    EXPECT_EQ(run({"--language", "粤语", speech_wav(dir / "a.wav")}), EXIT_USAGE);
    EXPECT_EQ(out.str(), "");
    EXPECT_THAT(err.str(), HasSubstr("可选值 / allowed values: auto (自动) | zh (中文(zh))"));
    EXPECT_TRUE(backend.built.empty());
}

// A folder, a list on standard input, a missing path: what runs and what
// refuses before any work.
TEST_F(CliRunTest, FoldersAndListsGiveTheMediaAndAMissingPathIsAUsageError) {
    // The names test the order: by number "b 9" comes before "b 10", while a plain character
    // comparison would put "b 10" first. The upper-case .WAV must be accepted and readme.txt left
    // out.
    const std::string b = speech_wav(dir / "in" / "b 10.wav", 1);
    const std::string a = speech_wav(dir / "in" / "b 9.WAV", 1);
    write_bytes(dir / "in" / "readme.txt", "not media");
    // The comment line and the blank line must be skipped; read as paths, they would be missing
    // files and end the run with a usage error.
    std::istringstream list("# first the folder\n" + u8(dir / "in") + "\n\n");
    // `run()` has no parameter for standard input, so `run_cli` is called directly with the list
    // as its last argument.
    EXPECT_EQ(run_cli({"--format", "txt", "--from-list", "-"}, backend.factory(), stop.get_token(),
                      out, err, {}, list),
              EXIT_ALL_DONE)
        << err.str();
    ASSERT_EQ(backend.calls.size(), 2u);
    // The temporary WAV's name is built from the media's stem, which shows the order in which the
    // files were recognised.
    EXPECT_EQ(backend.calls[0].wav.filename(), own_tmp_wav_name("b 9"));
    EXPECT_EQ(backend.calls[1].wav.filename(), own_tmp_wav_name("b 10"));

    // A good file beside a missing one, a list that does not exist, and a folder with no media in
    // it.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{a, u8(dir / "missing.wav")},
                                               {"--from-list", u8(dir / "no-list.txt")},
                                               {u8(dir / "empty")}}) {
        SCOPED_TRACE(args.back());
        std::filesystem::create_directories(dir / "empty");
        err.str("");
        EXPECT_EQ(run(args), EXIT_USAGE);
        EXPECT_THAT(err.str(), HasSubstr("用 --help 查看用法"));
    }
    // Still the two calls of the first run: the good file `a` was not recognised before its
    // missing neighbour was noticed.
    EXPECT_EQ(backend.calls.size(), 2u);
}

// Every line parses and carries the fields the README documents; the text
// log goes to standard error.
TEST_F(CliRunTest, JsonLinesReportEveryKindOfFileEnd) {
    // Run once beforehand so that done.srt exists and --skip-existing has something to skip below.
    const std::string done = speech_wav(dir / "done.wav", 1);
    ASSERT_EQ(run({"--format", "srt", done}), EXIT_ALL_DONE);
    const std::string good = speech_wav(dir / "good.wav", 1);
    const std::string bad = u8(dir / "bad.mp4");
    write_bytes(bad, "not media");
    const std::string partial = speech_wav(dir / "partial.wav", 1);
    // The 2 selects partial.wav, so this is not the place in the argument list, where partial.wav
    // is 3 counted from 0.
    backend.segment_fails = [](int file_no, int) { return file_no == 2; };
    out.str("");
    err.str("");

    EXPECT_EQ(run({"--json", "--skip-existing", "--format", "srt", done, good, bad, partial}),
              EXIT_SOME_FAILED);

    const std::map<std::string, std::vector<std::string>> fields = {
        {"file_begin", {"index", "count", "media"}},
        {"progress", {"index", "value", "maximum"}},
        {"status", {"text"}},
        {"log", {"tag", "text"}},
        {"file_done", {"index", "media", "result"}},
        {"file_failed", {"index", "media", "reason"}},
        {"file_partial", {"index", "media", "result", "reason"}},
        {"file_skipped", {"index", "media", "result"}},
        {"summary", {"ok", "failed", "skipped", "stopped", "shard", "text"}},
    };
    std::vector<nlohmann::json> events;
    std::map<std::string, nlohmann::json> last;
    for (const std::string& line : lines_of(out.str())) {
        SCOPED_TRACE(line);
        // With exceptions off, a line that is not JSON gives a discarded value, and the next check
        // fails with the line in its trace.
        const nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(e.is_object());
        const std::string kind = e.value("event", "");
        ASSERT_TRUE(fields.contains(kind));
        for (const std::string& field : fields.at(kind))
            EXPECT_TRUE(e.contains(field)) << field;
        last[kind] = e;
        events.push_back(e);
    }
    // Each kind was found in the table above, so equal sizes mean that all nine kinds occurred.
    EXPECT_EQ(last.size(), fields.size()) << out.str();
    EXPECT_EQ(last["file_skipped"]["media"], done);
    EXPECT_EQ(last["file_skipped"]["result"], u8(dir / "done.srt"));
    EXPECT_EQ(last["file_done"]["media"], good);
    EXPECT_EQ(last["file_done"]["result"], u8(dir / "good.srt"));
    // The index counts the arguments from 0 and includes the skipped file: done 0, good 1, bad 2.
    EXPECT_EQ(last["file_failed"]["index"], 2);
    EXPECT_EQ(last["file_failed"]["media"], bad);
    EXPECT_EQ(last["file_partial"]["result"], u8(dir / "partial.partial.srt"));
    EXPECT_EQ(last["file_partial"]["reason"], "1 个语音段识别失败");
    // Compared as a whole object, so an extra field fails too. The partial file counts as failed:
    // bad.mp4 and partial.wav make 2.
    EXPECT_EQ(last["summary"], (nlohmann::json{{"event", "summary"},
                                               {"ok", 1},
                                               {"failed", 2},
                                               {"skipped", 1},
                                               {"stopped", false},
                                               {"shard", nullptr},
                                               {"text", "完成：成功 1，失败 2，跳过 1"}}));
    EXPECT_EQ(events.back()["event"], "summary");
    const auto is_done_log = [](const nlohmann::json& e) {
        return e["event"] == "log" && e["tag"] == "DONE";
    };
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), is_done_log));
    EXPECT_THAT(err.str(), HasSubstr("[DONE] " + good + " → " + u8(dir / "good.srt")));
    EXPECT_THAT(err.str(), HasSubstr("完成：成功 1，失败 2，跳过 1"));
}

TEST_F(CliRunTest, AShardRunsItsShareAndNamesItInTheSummary) {
    std::vector<std::string> media;
    for (int i = 0; i < 4; ++i)
        media.push_back(speech_wav(dir / "in" / ("m" + std::to_string(i) + ".wav"), 1));
    std::size_t done = 0;
    for (int k = 1; k <= 2; ++k) {
        out.str("");
        std::vector<std::string> args = {"--shard", std::to_string(k) + "/2", "--format", "txt"};
        args.push_back(u8(dir / "in"));
        EXPECT_EQ(run(args), EXIT_ALL_DONE) << err.str();
        const std::vector<std::string> lines = lines_of(out.str());
        ASSERT_FALSE(lines.empty());
        // `rfind` with position 0 tests for a prefix. The size of the share is left open, because
        // the split depends on the paths.
        EXPECT_EQ(lines.front().rfind("[INFO] 分片 " + std::to_string(k) + "/2：本分片 ", 0), 0u);
        EXPECT_THAT(lines.front(),
                    HasSubstr("个文件，共 4 个（按相对于 " +
                              u8(std::filesystem::canonical(dir / "in")) + " 的路径划分）"));
        EXPECT_EQ(lines.back().rfind("分片 " + std::to_string(k) + "/2：完成：成功 ", 0), 0u);
        // A running total over both shards, so after the second it must be 4.
        done = backend.calls.size();
    }
    EXPECT_EQ(done, media.size()) << "the two shares together take every file once";
    // A shard number above the count, a shard root without --shard, and a shard root that is a
    // file.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--shard", "3/2", media[0]},
             {"--shard-root", u8(dir / "in"), media[0]},
             {"--shard", "1/2", "--shard-root", media[0], media[0]}}) {
        SCOPED_TRACE(args[1]);
        EXPECT_EQ(run(args), EXIT_USAGE);
    }
}

TEST_F(CliRunTest, HelpNeedsNoMediaAndIgnoresBrokenSettings) {
    std::ofstream(dir / "cloud_asr_config.json") << R"({"last_provider": "讯飞"})";
    EXPECT_EQ(run({"--help"}), EXIT_ALL_DONE);
    EXPECT_EQ(out.str(), cli_help_text());
}

TEST_F(CliRunTest, FirstInterruptStopsTheJobLikeTheStopButton) {
    // The handler gets the same stop source whose token `run()` passes on, so the signal reaches
    // this job.
    install_interrupt_handler(stop);
    const std::string a = speech_wav(dir / "a.wav", 3);
    // A complete result from before; the stopped job must write beside it and leave it unchanged.
    const std::string earlier = "1\n00:00:00,000 --> 00:00:01,000\n早先的完整结果\n\n";
    write_bytes(dir / "a.srt", earlier);
    // Sent to the process, as a terminal does, while the second of three
    // segments is recognised; the stop request follows on the thread that
    // takes the signal.
    backend.before_segment = [this](int file_no, int segment) {
        if (file_no == 0 && segment == 1) {
            kill(getpid(), SIGINT);
            // Holds the second segment until the stop has arrived. Without the wait the third
            // segment could start first, and the partial result would vary.
            EXPECT_TRUE(stop_requested_within(stop.get_token(), std::chrono::seconds(5)));
        }
    };

    EXPECT_EQ(run({"--format", "SRT", a, speech_wav(dir / "b.wav")}), EXIT_SOME_FAILED);

    EXPECT_EQ(backend.built.size(), 1u);
    const std::string partial = u8(dir / "a.partial.srt");
    const auto lines = lines_of(out.str());
    // The last three lines only. The stopped file counts as neither done nor failed; the one
    // unprocessed file is b.wav.
    EXPECT_THAT(std::vector(lines.end() - 3, lines.end()),
                ElementsAre("[INFO] 已停止，部分结果已写入 " + partial, "已停止",
                            "已停止：成功 0，失败 0，未处理 1"));
    ASSERT_EQ(backend.calls.size(), 1u);
    const auto& segs = backend.calls[0].segments;
    ASSERT_EQ(segs.size(), 3u);
    std::string expected;
    // The segment under way when the stop came is still finished, so two cues are expected,
    // numbered from 1.
    for (int i = 0; i < 2; ++i)
        expected += std::to_string(i + 1) + "\n" + srt_timefmt(segs[i].start) + " --> " +
                    srt_timefmt(segs[i].end) + "\n" + FakeBackend::text_of(0, i) + "\n\n";
    EXPECT_EQ(read_text(partial), expected);
    EXPECT_EQ(read_text(dir / "a.srt"), earlier);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.srt"));
}

TEST(CliInterruptDeathTest, SecondInterruptEndsTheProcess) {
    // The block runs in a child process, so `getpid()` there is the child and the test program
    // survives. Status 3 means the first signal requested no stop, 4 that the second did not end
    // the process.
    EXPECT_EXIT(
        {
            std::stop_source stop;
            install_interrupt_handler(stop);
            kill(getpid(), SIGINT);
            if (!stop_requested_within(stop.get_token(), std::chrono::seconds(5)))
                std::_Exit(3);
            kill(getpid(), SIGINT);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(INTERRUPTED_EXIT_CODE), "");
}

} // namespace
} // namespace qiravox::test
