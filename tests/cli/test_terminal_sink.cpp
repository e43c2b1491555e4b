// The progress line on a terminal, drawn by a sink with a hand-set clock.
#include "common/text_util.h"
#include "terminal_sink.h"

#include <gtest/gtest.h>
#include <sstream>

namespace qiravox {
namespace {

using namespace std::chrono_literals;

constexpr const char* ERASE = "\r\x1b[K";

class TerminalSinkTest : public ::testing::Test {
  protected:
    std::unique_ptr<TerminalSink> make(int width) {
        return std::make_unique<TerminalSink>(out, width, 0ms, [this] { return now; });
    }

    // What the terminal shows on its last line: the text after the last erase.
    std::string last_line() const {
        const std::string text = out.str();
        return text.substr(text.rfind(ERASE) + std::string(ERASE).size());
    }

    std::ostringstream out;
    std::chrono::steady_clock::time_point now{};
};

TEST_F(TerminalSinkTest, LineShowsPlaceStatusSegmentsElapsedAndTimeLeft) {
    auto sink = make(120);
    sink->post(FileBegun{1, 3, "/videos/talk.mp4"});
    sink->post(StatusEvent{"提取音频：talk.mp4"});
    now += 4s;
    sink->post(StatusEvent{"分段中（VAD）…"});
    sink->post(ProgressEvent{0, 8});
    EXPECT_EQ(last_line(), "[2/3] talk.mp4  分段中（VAD）…  0/8 段  已用 00:04  剩余 --:--");

    sink->post(StatusEvent{"百度云 识别中…"});
    now += 20s;
    sink->post(ProgressEvent{2, 8}); // 10 s a segment so far: six more take a minute
    EXPECT_EQ(last_line(), "[2/3] talk.mp4  百度云 识别中…  2/8 段  已用 00:24  剩余约 01:00");

    // A log line goes above the progress line, which is drawn again below it.
    out.str("");
    sink->post(LogEvent{"[WARN] 第 3 段请求失败"});
    EXPECT_EQ(out.str(), std::string(ERASE) + "[WARN] 第 3 段请求失败\n" + ERASE +
                             "[2/3] talk.mp4  百度云 识别中…  2/8 段  已用 00:24  剩余约 01:00");

    // The line goes when the file ends; a status outside a file is a line.
    out.str("");
    sink->post(FileEnded{1});
    sink->post(StatusEvent{"完成：成功 1，失败 0"});
    EXPECT_EQ(out.str(), std::string(ERASE) + "完成：成功 1，失败 0\n");
}

TEST_F(TerminalSinkTest, TooWideLineDropsTheStatusThenShortensTheName) {
    const std::string media = "/tmp/第一季第十二集会议记录完整版本.mp4";
    auto wide = make(200);
    wide->post(FileBegun{0, 12, media});
    wide->post(StatusEvent{"腾讯云 识别中…"});
    now += 3723s;
    wide->post(ProgressEvent{1, 500});
    const std::string numbers = "  1/500 段  已用 1:02:03  剩余约 ";
    EXPECT_EQ(
        last_line().rfind("[1/12] 第一季第十二集会议记录完整版本.mp4  腾讯云 识别中…" + numbers, 0),
        0u)
        << last_line();

    for (const int width : {60, 40}) {
        SCOPED_TRACE(width);
        out.str("");
        auto sink = make(width);
        sink->post(FileBegun{0, 12, media});
        sink->post(StatusEvent{"腾讯云 识别中…"});
        sink->post(ProgressEvent{1, 500});
        const std::string line = last_line();
        int columns = 0;
        for (const char32_t c : utf8_decode(line))
            columns += c >= 0x2E80 ? 2 : 1;
        EXPECT_LE(columns, width - 1) << line;
        EXPECT_EQ(line.find("识别中"), std::string::npos) << line;
        EXPECT_EQ(line.rfind("[1/12] ...", 0), 0u) << line;
        EXPECT_NE(line.find("本.mp4  1/500 段"), std::string::npos) << line;
    }
}

} // namespace
} // namespace qiravox
