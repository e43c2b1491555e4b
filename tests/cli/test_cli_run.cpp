// The console front end in-process: real ffmpeg and generated media, a
// scripted recognition service, the exit status and what is printed.
#include "subtitles/subtitle_times.h"
#include "audio/ffmpeg.h"
#include "cli_app.h"
#include "cli_options.h"
#include "interrupt.h"
#include "jobs/job_test_env.h"
#include "support/fake_provider.h"

#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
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
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return stop.stop_requested();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class CliRunTest : public JobTestEnv {
  protected:
    int run(const std::vector<std::string>& args) {
        return run_cli(args, backend.factory(), stop.get_token(), out, err);
    }

    FakeBackend backend;
    std::stop_source stop;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CliRunTest, PrintsStatusAndLogLinesAndSucceeds) {
    const std::string settings = R"({"baidu_appid": "app-1", "last_output_fmt": "SRT"})";
    std::ofstream(dir / "cloud_asr_config.json") << settings;
    const std::string a = speech_wav(dir / "a.wav");

    EXPECT_EQ(run({a}), EXIT_ALL_DONE);

    EXPECT_THAT(lines_of(out.str()),
                ElementsAre("提取音频：a.wav", "分段中（VAD）…", "[INFO] 发现语音段 2 段。",
                            "百度云 识别中…", "[DONE] " + a + " → " + u8(dir / "a.srt"),
                            "完成：成功 1，失败 0"));
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(backend.configs.size(), 1u);
    EXPECT_EQ(backend.configs[0].value("baidu_appid", ""), "app-1");
    // The console front end never writes the last choices.
    EXPECT_EQ(read_text(dir / "cloud_asr_config.json"), settings);
}

TEST_F(CliRunTest, AnyFailedFileGivesStatusOne) {
    const std::string bad = u8(dir / "bad.mp4");
    write_bytes(bad, "not media");

    EXPECT_EQ(run({"--format", "TXT(带时间轴)", speech_wav(dir / "a.wav"), bad}), EXIT_SOME_FAILED);

    EXPECT_THAT(out.str(), HasSubstr("[FAIL] " + bad + "："));
    EXPECT_EQ(lines_of(out.str()).back(), "完成：成功 1，失败 1");
    EXPECT_TRUE(std::filesystem::exists(dir / "a_with_time.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "cloud_asr_config.json"));
}

TEST_F(CliRunTest, RelativeNamesWithAColonAreFilesNotProtocols) {
    // Relative, as typed in the folder: ffmpeg would read "Chapter1:" and
    // "12:" as protocol names.
    speech_wav(dir / "Chapter1:Intro.wav");
    speech_wav(dir / "source.wav");
    run_cmd({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", u8(dir / "source.wav"),
             u8(dir / "12:30 meeting.m4a")});

    EXPECT_EQ(run({"--format", "SRT", "Chapter1:Intro.wav", "12:30 meeting.m4a"}), EXIT_ALL_DONE)
        << out.str();

    EXPECT_THAT(out.str(), HasSubstr("[DONE] Chapter1:Intro.wav → Chapter1:Intro.srt"));
    EXPECT_THAT(out.str(), HasSubstr("[DONE] 12:30 meeting.m4a → 12:30 meeting.srt"));
    EXPECT_EQ(lines_of(out.str()).back(), "完成：成功 2，失败 0");
    EXPECT_FALSE(read_text(dir / "Chapter1:Intro.srt").empty());
    EXPECT_FALSE(read_text(dir / "12:30 meeting.srt").empty());
    EXPECT_TRUE(leftover_tmp_wavs().empty());
}

TEST_F(CliRunTest, UsageErrorGivesStatusTwoBeforeAnyWork) {
    EXPECT_EQ(run({"--language", "粤语", speech_wav(dir / "a.wav")}), EXIT_USAGE);
    EXPECT_EQ(out.str(), "");
    EXPECT_THAT(err.str(), HasSubstr("可选值 / allowed values: auto (自动) | zh (中文(zh))"));
    EXPECT_TRUE(backend.built.empty());
}

TEST_F(CliRunTest, HelpNeedsNoMediaAndIgnoresBrokenSettings) {
    std::ofstream(dir / "cloud_asr_config.json") << R"({"last_provider": "讯飞"})";
    EXPECT_EQ(run({"--help"}), EXIT_ALL_DONE);
    EXPECT_EQ(out.str(), cli_help_text());
}

TEST_F(CliRunTest, FirstInterruptStopsTheJobLikeTheStopButton) {
    install_interrupt_handler(stop);
    const std::string a = speech_wav(dir / "a.wav", 3);
    const std::string earlier = "1\n00:00:00,000 --> 00:00:01,000\n早先的完整结果\n\n";
    write_bytes(dir / "a.srt", earlier);
    // Sent to the process, as a terminal does, while the second of three
    // segments is recognised; the stop request follows on the thread that
    // takes the signal.
    backend.before_segment = [this](int file_no, int segment) {
        if (file_no == 0 && segment == 1) {
            kill(getpid(), SIGINT);
            EXPECT_TRUE(stop_requested_within(stop.get_token(), std::chrono::seconds(5)));
        }
    };

    EXPECT_EQ(run({"--format", "SRT", a, speech_wav(dir / "b.wav")}), EXIT_SOME_FAILED);

    EXPECT_EQ(backend.built.size(), 1u);
    const std::string partial = u8(dir / "a.partial.srt");
    const auto lines = lines_of(out.str());
    EXPECT_THAT(std::vector(lines.end() - 3, lines.end()),
                ElementsAre("[INFO] 已停止，部分结果已写入 " + partial, "已停止",
                            "已停止：成功 0，失败 0，未处理 1"));
    ASSERT_EQ(backend.calls.size(), 1u);
    const auto& segs = backend.calls[0].segments;
    ASSERT_EQ(segs.size(), 3u);
    std::string expected;
    for (int i = 0; i < 2; ++i)
        expected += std::to_string(i + 1) + "\n" + srt_timefmt(segs[i].start) + " --> " +
                    srt_timefmt(segs[i].end) + "\n" + FakeBackend::text_of(0, i) + "\n\n";
    EXPECT_EQ(read_text(partial), expected);
    EXPECT_EQ(read_text(dir / "a.srt"), earlier);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.srt"));
}

TEST(CliInterruptDeathTest, SecondInterruptEndsTheProcess) {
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
