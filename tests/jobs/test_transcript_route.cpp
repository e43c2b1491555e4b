// The SRT written from the user's transcript: Doubao results with the
// transcript option on at the moment of writing; everything else keeps the
// recognised items.
#include "common/app_error.h"
#include "common/stop.h"
#include "job_test_env.h"
#include "jobs/output_paths.h"
#include "jobs/result_writer.h"
#include "support/tmp_wav_names.h"

#include <gtest/gtest.h>
#include <regex>

namespace qiravox::test {
namespace {

struct Cue {
    double start = 0.0;
    double end = 0.0;
    std::string text;
};

// Reads fixed columns, so the hours must have exactly two digits: "00:00:01,950" gives 1 + 950 /
// 1000.0 = 1.95 seconds.
double parse_time(const std::string& t) {
    return std::stoi(t.substr(0, 2)) * 3600.0 + std::stoi(t.substr(3, 2)) * 60.0 +
           std::stoi(t.substr(6, 2)) + std::stoi(t.substr(9, 3)) / 1000.0;
}

std::vector<Cue> parse_srt(const std::string& srt) {
    // Takes one line of text per cue and does not ask for a blank line after it, so the last block
    // matches even where the file ends right after its text.
    static const std::regex cue(R"((\d+)\n(\S+) --> (\S+)\n([^\n]*)\n)");
    std::vector<Cue> cues;
    for (std::sregex_iterator it(srt.begin(), srt.end(), cue), end; it != end; ++it)
        cues.push_back({parse_time((*it)[2]), parse_time((*it)[3]), (*it)[4]});
    return cues;
}

// Each test writes lines.txt, adjusts words or choices where it needs to, and calls write, which
// always produces clip.srt. The recognised items have no punctuation, so a cue text shows whether
// it came from them or from the transcript.
class TranscriptRouteTest : public JobTestEnv {
  protected:
    void SetUp() override {
        JobTestEnv::SetUp();
        WavBuilder().silence(4 * 16000).write(wav); // 4.0 s
        // "今天天气" until 1.0 s, a pause, "很好出去玩" from 2.0 s.
        words = std::vector<WordItem>{{0.0, 0.5, "今天"},
                                      {0.5, 1.0, "天气"},
                                      {2.0, 2.5, "很好"},
                                      {2.5, 3.0, "出去"},
                                      {3.0, 3.3, "玩"}};
        choices.set_use_txt_override(true);
        choices.set_txt_path(" " + u8(txt) + "\u3000"); // the path is trimmed
    }

    // A default stop token has no source behind it and can never report a stop, so only a test
    // that passes its own can be stopped.
    void write(const std::string& provider_name, std::stop_token stop = {}) {
        write_result(WriteInputs{.items = items,
                                 .word_items = words,
                                 .outp = u8(srt),
                                 .media = "clip.mp4",
                                 .provider_name = provider_name,
                                 .tmp_wav = wav,
                                 .fmt = "SRT",
                                 .choices = choices,
                                 .log = log,
                                 .stop = stop});
    }

    std::filesystem::path wav = dir / own_tmp_wav_name("clip");
    std::filesystem::path txt = dir / "lines.txt";
    std::filesystem::path srt = dir / "clip.srt";
    std::vector<TimedText> items = {{0.0, 1.0, "今天天气"}, {2.0, 3.3, "很好出去玩"}};
    std::optional<std::vector<WordItem>> words; // of the recognition; none: absent
    LiveChoices choices;
    std::vector<std::string> logged;
    LogFn log = [this](const std::string& line) { logged.push_back(line); };
};

// The transcript has a blank line in the middle, which makes no cue: two cues come out of three
// lines.
TEST_F(TranscriptRouteTest, DoubaoLinesAreTimedByTheWords) {
    write_bytes(txt, "今天天气，\n\n很好出去玩。\n");
    write("豆包语音");

    const std::vector<Cue> cues = parse_srt(read_bytes(srt));
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "今天天气，");
    EXPECT_EQ(cues[1].text, "很好出去玩。");
    EXPECT_DOUBLE_EQ(cues[0].start, 0.0);
    EXPECT_LT(cues[0].end, 1.5);   // ends near the pause, not at the next line
    EXPECT_GE(cues[1].start, 1.9); // the second line starts after the pause
    EXPECT_LE(cues[1].start, 2.0);
    // The last word ends at 3.3 s, so this value depends on the 4.0 s of silence that SetUp
    // writes.
    EXPECT_DOUBLE_EQ(cues[1].end, 4.0); // stretched to the end of the audio
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "[DONE] clip.mp4 → " + u8(srt) + "（已使用TXT覆盖生成SRT）");
}

// The transcript shares no text with the recognition, so finding "今天天气" proves that it was not
// used. The first write has the switch on but another provider, the second the right provider with
// the switch off.
TEST_F(TranscriptRouteTest, OtherProvidersAndAnOffSwitchKeepTheRecognisedItems) {
    write_bytes(txt, "完全不同的一行\n");
    write("阿里云");
    EXPECT_EQ(parse_srt(read_bytes(srt)).front().text, "今天天气");

    choices.set_use_txt_override(false);
    write("豆包语音");
    const std::vector<Cue> cues = parse_srt(read_bytes(srt));
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[1].text, "很好出去玩");
    EXPECT_EQ(logged.back(), "[DONE] clip.mp4 → " + u8(srt));
}

// The second line holds only a space and an ideographic space, which count as blank too. The error
// must come before the output is touched, as the earlier file is still there unchanged.
TEST_F(TranscriptRouteTest, ABlankTranscriptFailsTheFileAndKeepsTheEarlierSrt) {
    write_bytes(srt, "earlier\n");
    write_bytes(txt, "\n \u3000\n");
    try {
        write("豆包语音");
        // FAIL records the failure and returns without throwing, so the handler below sees only
        // what write threw.
        FAIL() << "expected an error";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), "TXT 为空或全是空行");
    }
    EXPECT_EQ(read_bytes(srt), "earlier\n");
}

TEST_F(TranscriptRouteTest, AStopEndsTheAlignmentAndKeepsTheEarlierSrt) {
    write_bytes(srt, "earlier\n");
    write_bytes(txt, "今天天气，\n很好出去玩。\n");
    std::stop_source stop;
    // The stop is requested before the write begins, so the outcome does not depend on how fast
    // the alignment runs.
    stop.request_stop();
    EXPECT_THROW(write("豆包语音", stop.get_token()), JobStopped);
    EXPECT_EQ(read_bytes(srt), "earlier\n");
    EXPECT_TRUE(logged.empty());
}

// The lines share no text with the items, so their times come from the spans alone: the second
// line gets the span from 2.0 s, which starts 0.05 s early.
TEST_F(TranscriptRouteTest, WithoutWordsTheUtteranceSpansTimeTheLines) {
    words.reset();
    write_bytes(txt, "第一句\n第二句\n");
    write("豆包语音");
    const std::vector<Cue> cues = parse_srt(read_bytes(srt));
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "第一句");
    EXPECT_DOUBLE_EQ(cues[1].start, 1.95); // the second span, widened by the pad
}

} // namespace
} // namespace qiravox::test
