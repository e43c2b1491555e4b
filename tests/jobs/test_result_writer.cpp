// The result writers through write_result: file names, content, the "[DONE] "
// line, unknown formats, and files that are replaced only when complete.
#include "common/app_error.h"
#include "common/text_util.h"
#include "job_test_env.h"
#include "jobs/output_paths.h"
#include "jobs/result_writer.h"
#include "jobs/text_file.h"
#include "subtitles/srt.h"
#include "support/tmp_wav_names.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>

namespace qiravox::test {
namespace {

using ::testing::ElementsAre;

// Tests call write() and then inspect the files in dir and the lines collected in logged. A test
// that needs other choices sets them before calling write().
class ResultWriterTest : public JobTestEnv {
  protected:
    // Writes `items` as `fmt` for media "/media/clip.mp4" into `out_dir`.
    void write(const std::vector<TimedText>& items, const std::string& fmt,
               const std::string& out_dir, const std::string& provider_name = "腾讯云") {
        // When result_path_for gives no path, the plain name "clip" is passed instead, so the call
        // still reaches write_result and its own handling of the format is what gets tested.
        write_result(WriteInputs{.items = items,
                                 .word_items = no_words,
                                 .outp = result_path_for(out_dir, "clip", fmt).value_or("clip"),
                                 .media = "/media/clip.mp4",
                                 .provider_name = provider_name,
                                 .tmp_wav = dir / own_tmp_wav_name("clip"),
                                 .fmt = fmt,
                                 .choices = choices,
                                 .log = log});
    }

    std::vector<std::string> dir_entries() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            out.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to make comparisons
        // stable.
        std::sort(out.begin(), out.end());
        return out;
    }

    const std::optional<std::vector<WordItem>> no_words; // the segment services give none
    LiveChoices choices;
    std::vector<std::string> logged;
    LogFn log = [this](const std::string& line) { logged.push_back(line); };
};

TEST_F(ResultWriterTest, TextFormatsFromItems) {
    struct Case {
        const char* name;
        std::vector<TimedText> items;
        std::string plain;
        std::string timed;
        std::string srt;
    };
    // An item with an empty text is dropped, while one holding only white space is kept with its
    // text trimmed to nothing, hence the bare "\n" in the plain output. In the last case {5, 4,
    // "b"} ends before it starts, so its end becomes 5.001 s, and it sorts after {1, 2, "a"} in
    // the timed formats only.
    const std::vector<Case> cases = {
        {"all texts empty", {{0, 1, ""}, {1, 2, ""}}, "", "", ""},
        {"white space only gives an empty text",
         {{1, 2, "   "}},
         "\n",
         "00:00:01,000 --> 00:00:02,000\t\n",
         "1\n00:00:01,000 --> 00:00:02,000\n\n\n"},
        {"skipped items leave no gap in the numbering",
         {{0, 1.5, "一"}, {1.5, 2, ""}, {2, 3.25, "三"}},
         "一\n三\n",
         "00:00:00,000 --> 00:00:01,500\t一\n00:00:02,000 --> 00:00:03,250\t三\n",
         "1\n00:00:00,000 --> 00:00:01,500\n一\n\n2\n00:00:02,000 --> 00:00:03,250\n三\n\n"},
        {"outer white space trimmed, inner kept, full-width space included",
         {{0, 1, "\u3000 你 好\t"}},
         "你 好\n",
         "00:00:00,000 --> 00:00:01,000\t你 好\n",
         "1\n00:00:00,000 --> 00:00:01,000\n你 好\n\n"},
        {"timed items in time order, an end before its start one millisecond after it; the "
         "plain text in the order received",
         {{5, 4, "b"}, {1, 2, "a"}},
         "b\na\n",
         "00:00:01,000 --> 00:00:02,000\ta\n00:00:05,000 --> 00:00:05,001\tb\n",
         "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:00:05,000 --> 00:00:05,001\nb\n\n"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The three formats use different file names, so they sit side by side in one folder. The
        // next case writes over them, which also exercises replacing an existing result.
        write(tc.items, "TXT(不带时间轴)", u8(dir.path()));
        write(tc.items, "TXT(带时间轴)", u8(dir.path()));
        write(tc.items, "SRT", u8(dir.path()));
        EXPECT_EQ(read_text(dir / "clip.txt"), tc.plain);
        EXPECT_EQ(read_text(dir / "clip_with_time.txt"), tc.timed);
        EXPECT_EQ(read_text(dir / "clip.srt"), tc.srt);
    }
}

TEST_F(ResultWriterTest, EachFormatLogsTheFileItWrote) {
    const std::vector<TimedText> items = {{0, 1, "x"}};
    const std::string out = u8(dir / "out");
    std::filesystem::create_directories(out);
    write(items, "TXT(不带时间轴)", out);
    // The trailing slash must not show up doubled in the logged path.
    write(items, "TXT(带时间轴)", out + "/");
    write(items, "SRT", out);
    write(items, "EXCEL", out);
    // With no output folder the result path is just the file name. It is looked for in dir below,
    // so the test relies on dir being the working directory.
    write(items, "SRT", ""); // the working directory

    EXPECT_THAT(logged, ElementsAre("[DONE] /media/clip.mp4 → " + out + "/clip.txt",
                                    "[DONE] /media/clip.mp4 → " + out + "/clip_with_time.txt",
                                    "[DONE] /media/clip.mp4 → " + out + "/clip.srt",
                                    "[DONE] /media/clip.mp4 → " + out + "/clip.xlsx",
                                    "[DONE] /media/clip.mp4 → clip.srt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "clip.srt"));
    // Nothing but the results: no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                            std::filesystem::directory_iterator()),
              4);
}

TEST_F(ResultWriterTest, UnknownFormatIsRefusedAndWritesNothing) {
    // Near misses of real names: lower case, full-width brackets and a trailing space. Format
    // names have to match exactly.
    for (const char* fmt : {"DOCX", "", "srt", "TXT（带时间轴）", "TXT(带时间轴) "}) {
        SCOPED_TRACE(fmt);
        try {
            write({{0, 1, "x"}}, fmt, u8(dir.path()));
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            // The message repeats the format unchanged, so the empty name leaves only the prefix.
            EXPECT_EQ(std::string(e.what()), std::string("未知导出格式：") + fmt);
        }
    }
    EXPECT_TRUE(dir_entries().empty());
    EXPECT_TRUE(logged.empty());
}

TEST_F(ResultWriterTest, LineBreaksFollowThePlatform) {
    // A line break inside a text turns into a space in SRT, so "一\n二" comes out as "一 二". The
    // remaining breaks belong to the SRT layout, and with_line_breaks converts those.
    const std::string srt = render_srt({{0, 1, "一\n二"}, {1, 2, "三"}});
    EXPECT_EQ(with_line_breaks(srt, "\r\n"),
              "1\r\n00:00:00,000 --> 00:00:01,000\r\n一 二\r\n"
              "\r\n2\r\n00:00:01,000 --> 00:00:02,000\r\n三\r\n\r\n");

    write({{0, 1, "一"}}, "TXT(不带时间轴)", u8(dir.path()));
#ifdef _WIN32
    EXPECT_EQ(read_text(dir / "clip.txt"), "一\r\n");
#else
    EXPECT_EQ(read_text(dir / "clip.txt"), "一\n");
#endif
}

TEST_F(ResultWriterTest, TranscriptFlagAloneDoesNotChangeTheRoute) {
    // The flag is on but the transcript does not exist: reading it would fail.
    choices.set_use_txt_override(true);
    choices.set_txt_path(u8(dir / "missing.txt"));
    const std::vector<TimedText> items = {{0, 1, "识别"}};

    // Baidu gives no words to time a transcript against.
    write(items, "SRT", u8(dir.path()), "百度云");
    EXPECT_EQ(read_text(dir / "clip.srt"), "1\n00:00:00,000 --> 00:00:01,000\n识别\n\n");

    // Plain text has no times to align, so the recognized text is written for this provider too
    // and the transcript is left unread.
    write(items, "TXT(不带时间轴)", u8(dir.path()), "豆包语音");
    EXPECT_EQ(read_text(dir / "clip.txt"), "识别\n");
}

TEST_F(ResultWriterTest, MissingDirectoryFailsWithoutCreatingAnything) {
    for (const char* fmt : {"TXT(不带时间轴)", "TXT(带时间轴)", "SRT", "EXCEL"}) {
        SCOPED_TRACE(fmt);
        // The output folder is not created on demand. The error has to come before the "[DONE] "
        // line, as the empty log below checks.
        EXPECT_THROW(write({{0, 1, "x"}}, fmt, u8(dir / "missing")), AppError);
    }
    EXPECT_TRUE(dir_entries().empty());
    EXPECT_TRUE(logged.empty());
}

// Lowers the file size limit of the process, so that writing past it fails
// with EFBIG as on a full disk (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
  public:
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges. The signal is ignored first because SIGXFSZ ends the
    // process by default, and with it ignored the write returns an error instead. The limit covers
    // all files the process writes, so keep the object's scope short.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    // Undone in reverse order: the limit goes back up before the signal gets its old handler
    // again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }

  private:
    rlimit m_old{};
    void (*m_old_handler)(int) = nullptr;
};

// Text that does not compress: random CJK characters.
std::vector<TimedText> bulky_items(int count, int chars) {
    // The fixed seed makes the text repeat from run to run.
    std::mt19937 rng(7);
    // Code points in this range take three bytes each in UTF-8 and include no white space, so
    // trimming removes nothing and the size is easy to work out.
    std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
    std::vector<TimedText> items;
    for (int i = 0; i < count; ++i) {
        std::u32string t;
        for (int k = 0; k < chars; ++k)
            t += static_cast<char32_t>(cp(rng));
        items.push_back({double(i), double(i) + 1, utf8_encode(t)});
    }
    return items;
}

TEST_F(ResultWriterTest, FailedWriteKeepsTheEarlierFile) {
    struct Case {
        const char* fmt;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"TXT(不带时间轴)", "clip.txt"},
        {"TXT(带时间轴)", "clip_with_time.txt"},
        {"SRT", "clip.srt"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.fmt);
        write({{0, 1, "早先的结果"}}, tc.fmt, u8(dir.path()));
        const std::string good = read_text(dir / tc.file);
        // Drops the "[DONE] " line of the successful write, so the check below sees only what the
        // failed one logged.
        logged.clear();

        {
            // 40 items of 1000 characters at three bytes each are 120000 bytes, well over the
            // limit of 32768, so the write fails on size in all three formats. The block ends the
            // limit before the files are read back.
            FileSizeLimit limit(32 * 1024);
            EXPECT_THROW(write(bulky_items(40, 1000), tc.fmt, u8(dir.path())), AppError);
        }

        // Compared inside EXPECT_TRUE, so a mismatch prints the short message and not both file
        // contents.
        EXPECT_TRUE(read_text(dir / tc.file) == good) << "the earlier file changed";
        // The earlier result must be the sole entry, so a temporary file left by the failed write
        // would show up here.
        EXPECT_THAT(dir_entries(), ElementsAre(tc.file));
        EXPECT_TRUE(logged.empty());
        // Clears the folder for the next format, whose own check also expects a single entry.
        std::filesystem::remove(dir / tc.file);
    }
}

} // namespace
} // namespace qiravox::test
