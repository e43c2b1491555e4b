/*
 * Covers the path from a text file to timed subtitle lines: reading and splitting the file, then
 * giving each line a start and an end from recognised words or, failing that, from time spans.
 * File cases write raw bytes to a temporary directory, and alignment cases pass spans, words and
 * lines directly and compare both the entries and the log messages. Log texts matter here because
 * they tell which route produced the result. The last test aligns a very large input and measures
 * how much work continues after a stop request.
 */
#include "align/txt_alignment.h"
#include "common/app_error.h"
#include "common/stop.h"
#include "common/text_util.h"
#include "support/temp_dir.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <random>
#include <thread>
#include <time.h>

namespace qiravox {
namespace {

// Each call replaces the same lines.txt, so a returned path is good only until the next call with
// that directory. Binary mode keeps CR and LF bytes as given, and the temporary stream closes at
// the end of its statement, so the bytes are on disk before the path is returned.
std::filesystem::path write_file(const test::TempDir& dir, const std::string& bytes) {
    const auto path = dir / "lines.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Turns an expected failure into text that can be compared. Other exception types pass through and
// fail the test, and an action that throws nothing yields a marker text that matches none of the
// expected messages.
std::string error_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& e) {
        return e.what();
    }
    return "no AppError";
}

TEST(ReadTxtLines, SplitsAtEveryLineBoundaryAndTrims) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Several literals are broken into pieces because a hex escape takes in every hex digit that
    // follows it: "\x1cd" would be read as one escape, not as a separator followed by the letter
    // d.
    const Case cases[] = {
        {"blank lines and ideographic spaces",
         "第一句\n\n \u3000 \t\n\u3000第二句\u3000\n",
         {"第一句", "第二句"}},
        {"CR, CR LF and LF", "a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"rarer boundaries",
         "a\vb\fc\x1c"
         "d\x1d"
         "e\x1e"
         "f\u0085g\u2028h\u2029i",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        {"unit separator is trimmed, not a boundary",
         "\x1f"
         "a\x1f"
         "b\x1f",
         {"a\x1f"
          "b"}},
        {"leading byte-order mark dropped", "\xEF\xBB\xBF第一句\n第二句", {"第一句", "第二句"}},
        {"byte-order mark alone on the first line", "\xEF\xBB\xBF\r\n第二句", {"第二句"}},
        {"byte-order mark elsewhere kept",
         "a\n\xEF\xBB\xBF"
         "b",
         {"a", "\uFEFFb"}},
        {"no final line break", "一", {"一"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_txt_lines(write_file(dir, c.bytes)), c.lines);
    }
}

TEST(ReadTxtLines, FailsOnBlankMissingOrUndecodableFile) {
    // Three kinds of content count as blank and share one message: whitespace-only lines, no bytes
    // at all, and a byte-order mark followed by a line break.
    test::TempDir dir;
    EXPECT_EQ(error_text([&] { read_txt_lines(write_file(dir, "\n \r\n\u3000\n")); }),
              "TXT 为空或全是空行");
    EXPECT_EQ(error_text([&] { read_txt_lines(write_file(dir, "")); }), "TXT 为空或全是空行");
    EXPECT_EQ(error_text([&] { read_txt_lines(write_file(dir, "\xEF\xBB\xBF\n")); }),
              "TXT 为空或全是空行");
    EXPECT_NE(error_text([&] { read_txt_lines(dir / "missing.txt"); }).find("missing.txt"),
              std::string::npos);
    // The bytes FF and FE cannot occur in UTF-8, so this file opens normally and fails only when
    // it is decoded.
    EXPECT_NE(error_text([&] { read_txt_lines(write_file(dir, "好\xff\xfe坏")); }).find("UTF-8"),
              std::string::npos);
    // A directory exists but cannot be read as a text file, which must give the read error rather
    // than the blank-file message.
    EXPECT_NE(error_text([&] { read_txt_lines(dir.path()); }).find("读取 TXT 文件失败"),
              std::string::npos);
}

// Collects the aligner's log lines in the order they are reported. The callback from fn() holds a
// pointer to this object, so the object must stay in place and outlive every use of the callback.
struct Logged {
    std::vector<std::string> lines;
    AlignLogFn fn() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

void expect_entries(const std::vector<TimedText>& got, const std::vector<TimedText>& expected) {
    // Stops this helper before the loop could index past the shorter list. It returns only from
    // the helper, so the calling test goes on to its own checks.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The tolerance is needed because some expected times are written with four decimals, such
        // as 1.0667 for 1 + 0.2/3.
        EXPECT_NEAR(got[i].start, expected[i].start, 1e-4);
        EXPECT_NEAR(got[i].end, expected[i].end, 1e-4);
        EXPECT_EQ(got[i].text, expected[i].text);
    }
}

TEST(AlignTxtLines, SegmentFallbackCases) {
    struct Case {
        const char* name;
        std::vector<TimedText> items;
        std::vector<std::string> lines;
        std::vector<TimedText> entries;
        std::vector<std::string> log;
    };
    // Merging closes the gaps of 0.2 and 0.1 s and keeps the 2 s gap, leaving 0–3 and 5–6. Sharing
    // five lines over 6 s and 2 s gives 3.75 and 1.25, hence four lines of 1.5 s and one of 2 s.
    // The 0.1 s span is cut in steps of 0.2/3 = 0.0667 s, but ends are held at 1.1, so its third
    // line has no length.
    const Case cases[] = {
        {"more spans than lines are merged",
         {{0.0, 1.0, "x"}, {1.2, 2.0, "x"}, {2.1, 3.0, "x"}, {5.0, 6.0, "x"}},
         {"甲", "乙"},
         {{0.0, 3.0, "甲"}, {5.0, 6.0, "乙"}},
         {"[INFO] 豆包时间段 4 段，多于 TXT 2 行；将自动合并后对齐。"}},
        {"one span per line, zero-length items ignored, times not clamped",
         {{0.0, 2.0, "x"}, {3.0, 3.0, "x"}, {4.0, 99.0, "x"}},
         {" 甲 ", "乙"},
         {{0.0, 2.0, "甲"}, {4.0, 99.0, "乙"}},
         {}},
        {"lines shared by duration",
         {{0.0, 6.0, ""}, {6.5, 8.5, ""}},
         {"一", "二", "三", "四", "五"},
         {{0.0, 1.5, "一"}, {1.5, 3.0, "二"}, {3.0, 4.5, "三"}, {4.5, 6.0, "四"}, {6.5, 8.5, "五"}},
         {"[INFO] 豆包时间段 2 段，少于 TXT 5 行；将按时长比例切分对齐。"}},
        {"a short span is split as if 0.2 s long",
         {{1.0, 1.1, ""}},
         {"一", "二", "三"},
         {{1.0, 1.0667, "一"}, {1.0667, 1.1, "二"}, {1.1, 1.1, "三"}},
         {"[INFO] 豆包时间段 1 段，少于 TXT 3 行；将按时长比例切分对齐。"}},
        {"surplus counts leave the last span without lines",
         {{0, 4.8, ""}, {5, 5.1, ""}, {6, 6.05, ""}, {7, 7.05, ""}},
         {"一", "二", "三", "四", "五"},
         {{0.0, 1.6, "一"},
          {1.6, 3.2, "二"},
          {3.2, 4.8, "三"},
          {5.0, 5.1, "四"},
          {6.0, 6.05, "五"}},
         {"[INFO] 豆包时间段 4 段，少于 TXT 5 行；将按时长比例切分对齐。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Logged log;
        expect_entries(align_txt_lines_to_items(c.items, c.lines, 100.0, log.fn()), c.entries);
        EXPECT_EQ(log.lines, c.log);
    }
}

TEST(AlignTxtLines, WordRouteFirstThenAnnouncedFallback) {
    // The two words match the two lines exactly, so the word route answers. The first line ends at
    // 1.16, which is 0.16 s after its word ends and still before the next word at 1.5; the last
    // line ends with its word at 2.0.
    const std::vector<TimedText> items = {{0.0, 2.0, "今天天气很好"}};
    const std::vector<WordItem> words = {{0.0, 1.0, "今天天气"}, {1.5, 2.0, "很好"}};
    Logged anchored;
    expect_entries(align_txt_lines_to_items(items, {"今天天气", "很好"}, 2.5, anchored.fn(), words),
                   {{0.0, 1.16, "今天天气"}, {1.5, 2.0, "很好"}});
    EXPECT_EQ(anchored.lines, std::vector<std::string>{
                                  "[INFO] 已使用锚点对齐：TXT 与 ASR 字级序列吸附后生成时间轴。"});

    // Two recognised characters for three unrelated lines: the word route
    // gives nothing and the spans take over.
    const std::vector<WordItem> two = {{0.0, 0.5, "子"}, {0.5, 1.0, "丑"}};
    Logged fallback;
    expect_entries(
        align_txt_lines_to_items({{0.0, 3.0, ""}}, {"甲", "乙", "丙"}, 3.0, fallback.fn(), two),
        {{0.0, 1.0, "甲"}, {1.0, 2.0, "乙"}, {2.0, 3.0, "丙"}});
    EXPECT_EQ(fallback.lines,
              (std::vector<std::string>{
                  "[INFO] 豆包词级锚点不足，回退到段级时间轴分配。",
                  "[INFO] 豆包时间段 1 段，少于 TXT 3 行；将按时长比例切分对齐。"}));

    // An empty word list is treated like no words: the span route runs without announcing a
    // fallback. One span for one line needs no merging or splitting either, so the log stays
    // empty.
    Logged empty_words;
    align_txt_lines_to_items(items, {"甲"}, 2.5, empty_words.fn(), std::vector<WordItem>{});
    EXPECT_TRUE(empty_words.lines.empty());
}

TEST(AlignTxtLines, FailureTexts) {
    const std::vector<WordItem> two = {{0.0, 0.5, "子"}, {0.5, 1.0, "丑"}};
    EXPECT_EQ(error_text([] {
                  align_txt_lines_to_items({{0.0, 1.0, "x"}}, {}, 1.0);
              }),
              "TXT 为空或全是空行");
    EXPECT_EQ(error_text([] {
                  // The only span starts and ends at 1.0. Zero-length spans are ignored, so
                  // nothing is left to carry the line.
                  align_txt_lines_to_items({{1.0, 1.0, "x"}}, {"甲"}, 1.0);
              }),
              "豆包未返回可用时间轴，无法根据 TXT 生成 SRT");
    // Two one-character words cannot serve three lines, so the word route yields nothing and the
    // span route then fails on the zero-length span. Supplying words therefore does not hide the
    // missing timeline.
    EXPECT_EQ(error_text([&] {
                  align_txt_lines_to_items({{1.0, 1.0, "x"}}, {"甲", "乙", "丙"}, 1.0, {}, two);
              }),
              "豆包未返回可用时间轴，无法根据 TXT 生成 SRT");
}

std::chrono::nanoseconds cpu_time(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

TEST(AlignTxtLines, StopEndsALongAlignmentWithinATenthOfASecond) {
    // A recognition with a filler after every character: every common run is
    // one character long. At this size the block search once took over ten
    // minutes; it still takes some tenths of a second, and the stop comes
    // 50 ms in.
    std::mt19937 rng(3);
    // Builds 100000 words of 0.25 s, which together fill the 25000 s span below. The lines take
    // the same characters without the filler, 20 at a time, giving 5000 lines with no remainder.
    // The fixed seed makes the input the same on every run.
    std::vector<WordItem> words;
    std::vector<std::string> lines;
    std::u32string line;
    for (int k = 0; k < 100000; ++k) {
        const auto c = static_cast<char32_t>(U'一' + rng() % 1500); // 嗯 lies beyond
        const double t = 0.25 * k;
        words.push_back({t, t + 0.25, utf8_encode(std::u32string{c, U'嗯'})});
        line.push_back(c);
        if (line.size() == 20) {
            lines.push_back(utf8_encode(line));
            line.clear();
        }
    }
    const std::vector<TimedText> items = {{0.0, 25000.0, ""}};

    // A stop requested before the call must also end it with JobStopped instead of a finished
    // result.
    std::stop_source already;
    already.request_stop();
    EXPECT_THROW(align_txt_lines_to_items(items, lines, 25000.0, {}, words, already.get_token()),
                 JobStopped);

    // The work done after the request is measured in the aligning thread's
    // CPU time, so a busy machine that keeps the thread waiting for a core
    // does not count against the stop.
    clockid_t aligner_clock{};
    // The clock id has to be taken on this thread, because pthread_self() inside the stopper would
    // name the stopper and measure the wrong work.
    ASSERT_EQ(pthread_getcpuclockid(pthread_self(), &aligner_clock), 0);
    std::stop_source source;
    std::chrono::nanoseconds cpu_at_request{};
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Read before the request is made, so that no work done after the request can escape the
        // measurement.
        cpu_at_request = cpu_time(aligner_clock);
        source.request_stop();
    });
    bool stopped = false;
    try {
        align_txt_lines_to_items(items, lines, 25000.0, {}, words, source.get_token());
    } catch (const JobStopped&) {
        stopped = true;
    }
    const std::chrono::nanoseconds cpu_at_return = cpu_time(aligner_clock);
    // The join must come before cpu_at_request is read below: it orders the stopper's write before
    // that read. It also waits for the stopper if the alignment ended before the 50 ms were over.
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_LT(cpu_at_return - cpu_at_request, std::chrono::milliseconds(100));
}

} // namespace
} // namespace qiravox
