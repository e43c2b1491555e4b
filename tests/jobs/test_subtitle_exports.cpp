// The VTT, ASS and JSON exports and readable cues through write_result:
// the files read back by ffmpeg's subtitle readers and by a JSON parser,
// and the transcript route for VTT and ASS.
#include "audio/ffmpeg.h"
#include "common/text_util.h"
#include "job_test_env.h"
#include "jobs/output_paths.h"
#include "jobs/result_writer.h"
#include "subtitles/cue_timing.h"
#include "subtitles/subtitle_times.h"
#include "support/cue_samples.h"
#include "support/tmp_wav_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>

namespace qiravox::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using json = nlohmann::ordered_json;

// Times are whole milliseconds, so a cue read back compares exactly with the expected one and
// needs no tolerance. The defaulted equality lets a test compare whole vectors of cues at once.
struct ReadCue {
    long long start_ms;
    long long end_ms;
    std::string text;
    bool operator==(const ReadCue&) const = default;
};

// GoogleTest prints the values of a failed comparison through this operator, so a wrong cue shows
// as "0-1210 今天天气" rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const ReadCue& c) {
    return os << c.start_ms << "-" << c.end_ms << " " << c.text;
}

// Splits at the first two colons, so the hours may have any number of digits, while minutes and
// seconds need two and milliseconds three. The character before the milliseconds is skipped
// unread: in "00:00:01,210" the second colon is at index 5, the seconds start at 6 and the
// milliseconds at 9, which gives 1 * 1000 + 210 = 1210.
long long srt_ms(const std::string& t) {
    const std::size_t c1 = t.find(':');
    const std::size_t c2 = t.find(':', c1 + 1);
    return ((std::stoll(t.substr(0, c1)) * 60 + std::stoll(t.substr(c1 + 1, 2))) * 60 +
            std::stoll(t.substr(c2 + 1, 2))) *
               1000 +
           std::stoll(t.substr(c2 + 4, 3));
}

// The cues of an SRT written by ffmpeg: its style tags removed, the braces
// it escapes for its own subtitle engine read back as braces.
std::vector<ReadCue> read_srt(const std::string& srt) {
    // Group 4 takes text lines up to the first empty line and may match none, so a cue without
    // text still counts as a cue. A blank line within a cue's text would cut the text short there.
    static const std::regex block(R"((\d+)\n(\S+) --> (\S+)\n((?:[^\n]+\n)*)\n?)");
    static const std::regex tags(R"(</?font[^>]*>)");
    std::vector<ReadCue> out;
    for (auto it = std::sregex_iterator(srt.begin(), srt.end(), block);
         it != std::sregex_iterator(); ++it) {
        std::string text = std::regex_replace((*it)[4].str(), tags, "");
        text = std::regex_replace(text, std::regex(R"(\\([{}]))"), "$1");
        // Group 4 includes the newline after its last line, which is not part of the text.
        // Newlines between two lines of a cue stay.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        out.push_back({srt_ms((*it)[2]), srt_ms((*it)[3]), text});
    }
    return out;
}

// Writes a result in the format a test names and leaves the file in the test's folder to be read
// back. The data members are the inputs of that write: a test sets words or choices first, and the
// next call of write passes them on.
class SubtitleExportTest : public JobTestEnv {
  protected:
    void SetUp() override {
        JobTestEnv::SetUp();
        // At 16000 samples a second this is the length that the JSON duration and the cues
        // starting past the end are checked against, so changing it means changing those
        // expectations too.
        WavBuilder().silence(16000 * 9).write(wav); // 9.0 s
    }

    // The file name follows from the format, so one test can write several formats and find them
    // side by side as clip.vtt, clip.ass and clip.json. Writing the same format again replaces the
    // earlier file.
    void write(const std::vector<TimedText>& items, const std::string& fmt,
               const std::string& provider_name = "百度云", CueOptions cue_options = {}) {
        write_result(WriteInputs{.items = items,
                                 .word_items = words,
                                 .outp = result_path_for(u8(dir.path()), "clip", fmt).value(),
                                 .media = "/media/clip.mp4",
                                 .provider_name = provider_name,
                                 .tmp_wav = wav,
                                 .fmt = fmt,
                                 .choices = choices,
                                 .log = log,
                                 .model = "录音文件识别",
                                 .language = "自动",
                                 .cue_options = cue_options});
    }

    // `file` converted to SRT by ffmpeg and read back.
    std::vector<ReadCue> through_ffmpeg(const std::filesystem::path& file) {
        const auto ffmpeg = get_ffmpeg_path();
        // An ASSERT macro returns without a value, which a function returning a vector cannot do,
        // so a missing ffmpeg is recorded with EXPECT.
        EXPECT_TRUE(ffmpeg);
        const std::filesystem::path srt = dir / "readback.srt";
        // The -y option lets each call overwrite readback.srt, so after several calls that file
        // holds only the last conversion.
        run_cmd({u8(*ffmpeg), "-v", "error", "-y", "-i", u8(file), u8(srt)});
        return read_srt(read_text(srt));
    }

    std::filesystem::path wav = dir / own_tmp_wav_name("clip");
    std::optional<std::vector<WordItem>> words; // of the recognition; none: absent
    LiveChoices choices;
    std::vector<std::string> logged;
    // Keeps the lines in the order they are logged, so a test can check the whole sequence and not
    // just whether a line occurs.
    LogFn log = [this](const std::string& line) { logged.push_back(line); };
};

// The expected cues come from readable_cues with the same options and words that the exports get.
// So this test checks how the cues are written and read back, not where the text is cut.
TEST_F(SubtitleExportTest, FfmpegReadsEveryCueWithItsTextAndTimes) {
    words = std::vector<WordItem>{{6.0, 6.5, "今天"},
                                  {6.5, 7.0, "天气"},
                                  {7.4, 7.8, "很好"},
                                  {7.8, 8.2, "出去"},
                                  {8.2, 8.4, "玩"}};
    // In time order, as ffmpeg's readers sort the cues by their start.
    std::vector<TimedText> items(kMixedItems.begin(), kMixedItems.end() - 1);
    // Both times lie between two whole milliseconds, so the rounding of the writers has to agree
    // with subtitle_ms, which the expectation uses.
    items.push_back({5.1235, 5.9995, "毫秒"});
    // Eleven characters against a limit of six, so this item has to be split. Its span, 6.0 to
    // 8.4, is exactly that of the words above, which can time the pieces.
    items.push_back({6.0, 8.4, "今天天气，很好出去玩。"});
    items.push_back({8.4, 8.9, "Mr. Smith said: \"well-known\" & done"});
    items.push_back(kMixedItems.back());
    const CueOptions options{.max_chars = 6, .strip_punct = true};
    const std::vector<TimedText> cues = readable_cues(items, options, *words);

    write(items, "VTT", "豆包语音", options);
    write(items, "ASS", "豆包语音", options);

    std::vector<ReadCue> vtt_expected;
    std::vector<ReadCue> ass_expected;
    for (const TimedText& cue : cues) {
        std::string text = trim(std::string_view(cue.text));
        // Brings line ends to a single newline and drops one blank line: "a\r\nb" and "a\n\nb"
        // both become "a\nb". An empty line ends a cue in VTT and SRT, so it cannot survive inside
        // a text.
        text = std::regex_replace(text, std::regex("\r?\n\n?"), "\n");
        // A cue whose text is empty after trimming is expected in neither file, so it must not
        // take a place in the lists that are compared by position.
        if (text.empty())
            continue;
        if (cue.start >= 9.0) {
            // Past the end of the 9 s recording: its last millisecond (ASS:
            // centisecond).
            vtt_expected.push_back({8999, 9000, text});
            ass_expected.push_back({8990, 9000, text});
            continue;
        }
        const long long start = subtitle_ms(cue.start);
        const long long end = subtitle_ms(cue.end);
        vtt_expected.push_back({start, end, text});
        // ASS times have two decimals, so the milliseconds are rounded to the nearest ten. With
        // the default rounding mode a tie goes to the even neighbour: 1205 becomes 120.5, then
        // 120, so 1200, while 1215 becomes 1220.
        const auto cs = [](long long ms) {
            return static_cast<long long>(std::nearbyint(ms / 10.0)) * 10;
        };
        ass_expected.push_back({cs(start), cs(end), text});
    }
    // Empty cues only lower the count, so more cues than items proves that the length limit took
    // effect. Without this check the comparisons below could pass on unsplit items.
    ASSERT_GT(vtt_expected.size(), items.size()); // some items were split
    EXPECT_EQ(through_ffmpeg(dir / "clip.vtt"), vtt_expected);
    EXPECT_EQ(through_ffmpeg(dir / "clip.ass"), ass_expected);
    // This reads the conversion of the ASS file, which must therefore be the last one made; the
    // VTT conversion went to the same readback.srt before it.
    EXPECT_THAT(read_text(dir / "readback.srt"), HasSubstr("<font face=\"Noto Sans CJK SC\""));
}

// ElementsAre also fails on extra lines, so each write may log its done line and nothing else.
TEST_F(SubtitleExportTest, EachNewFormatHasItsFileNameAndDoneLine) {
    for (const char* fmt : {"VTT", "ASS", "JSON"})
        write({{0, 1, "x"}}, fmt);
    EXPECT_THAT(logged, ElementsAre("[DONE] /media/clip.mp4 → " + u8(dir / "clip.vtt"),
                                    "[DONE] /media/clip.mp4 → " + u8(dir / "clip.ass"),
                                    "[DONE] /media/clip.mp4 → " + u8(dir / "clip.json")));
}

TEST_F(SubtitleExportTest, JsonHoldsTheResultAsData) {
    // The three items cover trimming (" 你好 " is stored as "你好"), an empty text, which gets no
    // segment at all, and quotes that need escaping. The time 1.2345 comes back as 1.234.
    const std::vector<TimedText> items = {
        {0.5, 1.2345, " 你好 "}, {1.3, 1.4, ""}, {1.5, 2.25, "world \"quoted\""}};
    struct Case {
        const char* provider;
        std::optional<std::vector<WordItem>> words;
        bool has_words;
    };
    // The "words" key depends on there being words to write: an empty list leaves it out just as
    // an absent one does.
    const std::vector<Case> cases = {
        {"豆包语音", std::vector<WordItem>{{0.5, 0.8, "你"}, {0.8, 1.2345, "好 "}}, true},
        {"豆包语音", std::vector<WordItem>{}, false},
        {"腾讯云", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + (c.has_words ? " with words" : " without words"));
        words = c.words;
        // Readable cues change the subtitles only, never the data.
        write(items, "JSON", c.provider, {.max_chars = 1, .strip_punct = true});
        const json doc = json::parse(read_text(dir / "clip.json"));

        // ordered_json keeps the keys in the order of the file, where the plain json type would
        // sort them, so comparing the two vectors checks the order of the keys as well as their
        // presence.
        std::vector<std::string> keys;
        for (const auto& [key, value] : doc.items())
            keys.push_back(key);
        std::vector<std::string> expected_keys = {"version",  "media",    "provider", "model",
                                                  "language", "duration", "segments"};
        if (c.has_words)
            expected_keys.push_back("words");
        EXPECT_EQ(keys, expected_keys);
        EXPECT_EQ(doc["version"], 1);
        EXPECT_EQ(doc["media"], "/media/clip.mp4");
        EXPECT_EQ(doc["provider"], c.provider);
        EXPECT_EQ(doc["model"], "录音文件识别");
        EXPECT_EQ(doc["language"], "自动");
        EXPECT_EQ(doc["duration"], 9.0);
        EXPECT_EQ(doc["segments"], json::parse(R"([{"start": 0.5, "end": 1.234, "text": "你好"},
            {"start": 1.5, "end": 2.25, "text": "world \"quoted\""}])"));
        // A segment may start at the very moment the one before it ends, but no earlier, and may
        // not end before it starts.
        double last = 0.0;
        for (const json& s : doc["segments"]) {
            EXPECT_LE(last, s["start"].get<double>());
            EXPECT_LE(s["start"].get<double>(), s["end"].get<double>());
            last = s["end"];
        }
        if (c.has_words) {
            // Unlike the segment texts, the word texts are not trimmed: "好 " keeps its trailing
            // space.
            EXPECT_EQ(doc["words"], json::parse(R"([{"start": 0.5, "end": 0.8, "text": "你"},
                {"start": 0.8, "end": 1.234, "text": "好 "}])"));
        }
    }
}

// Three utterances of speakers "1", "2", "1" as the service numbers them,
// one more of "1", and one without a speaker.
const std::vector<TimedText> kSpeakerItems = {
    {0.0, 1.0, "大家好。", "1"}, {1.0, 2.0, "今天讲字幕。", "1"}, {2.0, 3.0, "你好！", "2"},
    {3.0, 4.0, "（掌声）", ""},  {4.0, 5.0, "谢谢。", "1"},
};

// In both TXT formats the second line of speaker "1" has no label, because the speaker did not
// change; SRT and VTT label it again. VTT puts the label into a voice tag instead of the text. An
// item without a speaker gets no label anywhere, and the last line shows the label again after it.
TEST_F(SubtitleExportTest, SpeakerLabelsInEveryTextFormat) {
    struct Case {
        const char* fmt;
        const char* file;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"TXT(不带时间轴)", "clip.txt",
         "说话人1：大家好。\n今天讲字幕。\n说话人2：你好！\n（掌声）\n说话人1：谢谢。\n"},
        {"TXT(带时间轴)", "clip_with_time.txt",
         "00:00:00,000 --> 00:00:01,000\t说话人1：大家好。\n"
         "00:00:01,000 --> 00:00:02,000\t今天讲字幕。\n"
         "00:00:02,000 --> 00:00:03,000\t说话人2：你好！\n"
         "00:00:03,000 --> 00:00:04,000\t（掌声）\n"
         "00:00:04,000 --> 00:00:05,000\t说话人1：谢谢。\n"},
        {"SRT", "clip.srt",
         "1\n00:00:00,000 --> 00:00:01,000\n说话人1：大家好。\n\n"
         "2\n00:00:01,000 --> 00:00:02,000\n说话人1：今天讲字幕。\n\n"
         "3\n00:00:02,000 --> 00:00:03,000\n说话人2：你好！\n\n"
         "4\n00:00:03,000 --> 00:00:04,000\n（掌声）\n\n"
         "5\n00:00:04,000 --> 00:00:05,000\n说话人1：谢谢。\n\n"},
        {"VTT", "clip.vtt",
         "WEBVTT\n\n"
         "1\n00:00:00.000 --> 00:00:01.000\n<v 说话人1>大家好。\n\n"
         "2\n00:00:01.000 --> 00:00:02.000\n<v 说话人1>今天讲字幕。\n\n"
         "3\n00:00:02.000 --> 00:00:03.000\n<v 说话人2>你好！\n\n"
         "4\n00:00:03.000 --> 00:00:04.000\n（掌声）\n\n"
         "5\n00:00:04.000 --> 00:00:05.000\n<v 说话人1>谢谢。\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        write(kSpeakerItems, c.fmt, "豆包语音");
        EXPECT_EQ(read_text(dir / c.file), c.expected);
    }

    write(kSpeakerItems, "ASS", "豆包语音");
    // The label stands twice in each line, in the name field and before the text; for the item
    // without a speaker the name field stays empty. The leading newline makes the match begin at
    // the start of a line.
    EXPECT_THAT(
        read_text(dir / "clip.ass"),
        HasSubstr("\nDialogue: 0,0:00:00.00,0:00:01.00,Default,说话人1,0,0,0,,说话人1：大家好。\n"
                  "Dialogue: 0,0:00:01.00,0:00:02.00,Default,说话人1,0,0,0,,说话人1：今天讲字幕。\n"
                  "Dialogue: 0,0:00:02.00,0:00:03.00,Default,说话人2,0,0,0,,说话人2：你好！\n"
                  "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,（掌声）\n"
                  "Dialogue: 0,0:00:04.00,0:00:05.00,Default,说话人1,0,0,0,,说话人1：谢谢。\n"));

    write(kSpeakerItems, "JSON", "豆包语音");
    const json doc = json::parse(read_text(dir / "clip.json"));
    std::vector<std::string> speakers;
    for (const json& s : doc["segments"])
        speakers.push_back(s.value("speaker", "(none)"));
    EXPECT_THAT(speakers, ElementsAre("说话人1", "说话人1", "说话人2", "(none)", "说话人1"));
    // The default "(none)" used above would look the same if it were stored in the file, so this
    // checks that the key itself is missing.
    EXPECT_FALSE(doc["segments"][3].contains("speaker"));
}

TEST_F(SubtitleExportTest, FfmpegReadsTheSpeakersCues) {
    write(kSpeakerItems, "VTT", "豆包语音");
    write(kSpeakerItems, "ASS", "豆包语音");
    for (const char* file : {"clip.vtt", "clip.ass"}) {
        SCOPED_TRACE(file);
        const std::vector<ReadCue> cues = through_ffmpeg(dir / file);
        // The loop indexes kSpeakerItems by the position of each cue, so a different count has to
        // end the test here.
        ASSERT_EQ(cues.size(), kSpeakerItems.size());
        for (std::size_t i = 0; i < cues.size(); ++i) {
            SCOPED_TRACE(i);
            // The starts are whole seconds, so the cast cuts nothing off. The text is matched as a
            // part only, because the ASS cue carries the label in front of it.
            EXPECT_EQ(cues[i].start_ms, static_cast<long long>(kSpeakerItems[i].start * 1000));
            EXPECT_THAT(cues[i].text, HasSubstr(kSpeakerItems[i].text));
        }
    }
}

// The items are given out of time order. Sorted by start, "spk_3" speaks first and becomes 说话人1,
// while "7" becomes 说话人2 although it is listed first; the service's own names do not affect the
// numbers.
TEST_F(SubtitleExportTest, NumberedByFirstAppearanceInTime) {
    write({{2.0, 3.0, "后", "7"}, {0.0, 1.0, "先", "spk_3"}, {1.0, 2.0, "中", "7"}}, "SRT",
          "豆包语音");
    EXPECT_EQ(read_text(dir / "clip.srt"), "1\n00:00:00,000 --> 00:00:01,000\n说话人1：先\n\n"
                                           "2\n00:00:01,000 --> 00:00:02,000\n说话人2：中\n\n"
                                           "3\n00:00:02,000 --> 00:00:03,000\n说话人2：后\n\n");
}

// Split at 12 characters, every piece keeps its own speaker, the label is
// not counted, and no piece holds two speakers' words.
TEST_F(SubtitleExportTest, SplitCuesKeepTheirSpeakerApart) {
    // The sentences have 21 and 19 characters, so at a limit of 12 neither fits into one cue.
    const std::vector<TimedText> items = {
        {0.0, 4.0, "今天我们来讨论字幕的拆分，这一句话比较长。", "A"},
        {4.0, 8.0, "好的，我同意你的看法，我们继续往下讲。", "B"},
    };
    write(items, "SRT", "豆包语音", {.max_chars = 12});
    const std::string srt = read_text(dir / "clip.srt");
    // Label and text are separate groups, so the length check leaves the label out. A block
    // without a label would not match, and its words would then be missing from the joined texts
    // below.
    const std::regex block(R"(\d+\n(\S+) --> (\S+)\n(说话人\d)：([^\n]*)\n)");
    std::string joined_a;
    std::string joined_b;
    int blocks = 0;
    for (auto it = std::sregex_iterator(srt.begin(), srt.end(), block);
         it != std::sregex_iterator(); ++it) {
        ++blocks;
        const std::string label = (*it)[3];
        const std::string text = (*it)[4];
        SCOPED_TRACE(text);
        EXPECT_LE(code_point_count(text), 12u);
        (label == "说话人1" ? joined_a : joined_b) += text;
        // Speaker A's item ends at 4.0 s, where B's starts, so a piece belongs to A exactly when
        // it starts before 4000 ms.
        EXPECT_EQ(srt_ms((*it)[1]) < 4000, label == "说话人1");
    }
    EXPECT_GT(blocks, 2);
    // Joining the pieces must give back each sentence as it was: no character lost, repeated or
    // moved to the other speaker.
    EXPECT_EQ(joined_a, "今天我们来讨论字幕的拆分，这一句话比较长。");
    EXPECT_EQ(joined_b, "好的，我同意你的看法，我们继续往下讲。");
}

// The text has six characters, so a limit of 3 gives "你好，" and "世界。", and each takes 1 s of the 2
// s span. Removing punctuation was asked for, yet only the SRT does it; the TXT without times is
// not even split.
TEST_F(SubtitleExportTest, TimelineTextIsSplitButKeepsItsPunctuation) {
    write({{0.0, 2.0, "你好，世界。"}}, "TXT(带时间轴)", "百度云",
          {.max_chars = 3, .strip_punct = true});
    EXPECT_EQ(read_text(dir / "clip_with_time.txt"),
              "00:00:00,000 --> 00:00:01,000\t你好，\n00:00:01,000 --> 00:00:02,000\t世界。\n");
    write({{0.0, 2.0, "你好，世界。"}}, "TXT(不带时间轴)", "百度云", {.max_chars = 3});
    EXPECT_EQ(read_text(dir / "clip.txt"), "你好，世界。\n");
    write({{0.0, 2.0, "你好，世界。"}}, "SRT", "百度云", {.max_chars = 3, .strip_punct = true});
    EXPECT_EQ(read_text(dir / "clip.srt"), "1\n00:00:00,000 --> 00:00:01,000\n你好\n\n"
                                           "2\n00:00:01,000 --> 00:00:02,000\n世界\n\n");
}

// Turns the transcript option on with a file of one line, so the exported text comes from
// lines.txt, while items and words only supply the times. The punctuation in the line is what
// tells the two texts apart.
class TranscriptExportTest : public SubtitleExportTest {
  protected:
    void SetUp() override {
        SubtitleExportTest::SetUp();
        words = std::vector<WordItem>{{0.0, 0.5, "今天"},
                                      {0.5, 1.0, "天气"},
                                      {2.0, 2.5, "很好"},
                                      {2.5, 3.0, "出去"},
                                      {3.0, 3.3, "玩"}};
        choices.set_use_txt_override(true);
        choices.set_txt_path(u8(dir / "lines.txt"));
        write_bytes(dir / "lines.txt", "今天天气，很好出去玩。\n");
    }
    std::vector<TimedText> items = {{0.0, 1.0, "今天天气"}, {2.0, 3.3, "很好出去玩"}};
};

// The words leave a pause from 1.0 to 2.0 s. The cues reach a little into it, ending at 1.210 and
// starting again at 1.950, and the three formats must agree on these times; ASS writes them as
// 1.21 and 1.95.
TEST_F(TranscriptExportTest, VttAndAssCarryTheSameCuesAsTheSrt) {
    const CueOptions options{.max_chars = 6, .strip_punct = true};
    for (const char* fmt : {"SRT", "VTT", "ASS"})
        write(items, fmt, "豆包语音", options);
    // The line is cut after its comma; each piece is timed by its own words.
    EXPECT_EQ(read_text(dir / "clip.srt"), "1\n00:00:00,000 --> 00:00:01,210\n今天天气\n\n"
                                           "2\n00:00:01,950 --> 00:00:03,350\n很好出去玩\n");
    EXPECT_THAT(read_text(dir / "clip.vtt"),
                HasSubstr("\n1\n00:00:00.000 --> 00:00:01.210\n今天天气\n\n"
                          "2\n00:00:01.950 --> 00:00:03.350\n很好出去玩\n"));
    EXPECT_THAT(read_text(dir / "clip.ass"),
                HasSubstr("\nDialogue: 0,0:00:00.00,0:00:01.21,Default,,0,0,0,,今天天气\n"
                          "Dialogue: 0,0:00:01.95,0:00:03.35,Default,,0,0,0,,很好出去玩\n"));
    std::vector<std::string> done;
    // Other lines may be logged on this route, so only those that begin with the prefix are kept;
    // rfind with position 0 tests just the start of the line.
    std::copy_if(logged.begin(), logged.end(), std::back_inserter(done),
                 [](const std::string& line) { return line.rfind("[DONE] ", 0) == 0; });
    EXPECT_THAT(done, ElementsAre(HasSubstr("clip.srt（已使用TXT覆盖生成SRT）"),
                                  HasSubstr("clip.vtt（已使用TXT覆盖生成VTT）"),
                                  HasSubstr("clip.ass（已使用TXT覆盖生成ASS）")));
}

// The first 8 bytes of the VTT are "WEBVTT" and two newlines. After them the cues have the same
// layout as in an SRT, so read_srt can read them once the decimal points are commas.
TEST_F(TranscriptExportTest, WithoutWordsLongLinesShareTheirSpan) {
    words.reset();
    write({{0.0, 3.3, "今天天气很好出去玩"}}, "VTT", "豆包语音", {.max_chars = 6});
    // One span, one line: the line gets the span, its two pieces share it.
    const std::vector<ReadCue> cues = read_srt(std::regex_replace(
        read_text(dir / "clip.vtt").substr(8), std::regex(R"((\d)\.(\d))"), "$1,$2"));
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].text, "今天天气，");
    EXPECT_EQ(cues[1].text, "很好出去玩。");
    EXPECT_EQ(cues[0].start_ms, 0);
    // With no words to show a pause, the second piece starts exactly where the first ends.
    EXPECT_EQ(cues[0].end_ms, cues[1].start_ms);
    // The span ends at 3.3 s and the cue 50 ms later.
    EXPECT_EQ(cues[1].end_ms, 3350);
}

} // namespace
} // namespace qiravox::test
