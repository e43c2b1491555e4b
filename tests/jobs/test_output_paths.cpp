#include "jobs/output_paths.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

TEST(OutputPaths, BaseNameDropsOnlyTheFinalExtension) {
    struct Case {
        const char* media;
        const char* base;
    };
    const Case cases[] = {
        {"/m/a.mp4", "a"},
        {"/m/a.b.c.mkv", "a.b.c"},
        {"/m/.hidden", ".hidden"},
        {"/m/..both", "..both"},
        {"/m/.clip.wav", ".clip"},
        {"/m/noext", "noext"},
        {"/m/trailing.", "trailing"},
        {"/m.d/file", "file"},
        {"视频/第一集.mp4", "第一集"},
        {"plain.wav", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        EXPECT_EQ(base_name(c.media), c.base);
    }
}

TEST(OutputPaths, OutputDirectoryAndTemporaryWav) {
    struct Case {
        const char* media;
        const char* out_dir_choice;
        const char* out_dir;
        const char* tmp_wav;
    };
    const Case cases[] = {
        {"/data/in/a.mp4", "", "/data/in", "/data/in/__tmp_a_16k.qv12-345.wav"},
        {"/data/in/a.mp4", "/out", "/out", "/out/__tmp_a_16k.qv12-345.wav"},
        {"/data/in/a.mp4", "/out/", "/out/", "/out/__tmp_a_16k.qv12-345.wav"},
        {"a.mp4", "", "", "__tmp_a_16k.qv12-345.wav"},
        {"/a.mp4", "", "/", "/__tmp_a_16k.qv12-345.wav"},
        {"in//a.mp4", "", "in", "in/__tmp_a_16k.qv12-345.wav"},
        {"/m/.x", "", "/m", "/m/__tmp_.x_16k.qv12-345.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.media) + " | " + c.out_dir_choice);
        const std::string out_dir = output_dir_for(c.media, c.out_dir_choice);
        EXPECT_EQ(out_dir, c.out_dir);
        EXPECT_EQ(tmp_wav_path(out_dir, base_name(c.media), "qv12-345"), c.tmp_wav);
    }
}

TEST(OutputPaths, ResultAndPartialResultOfEachFormat) {
    struct Case {
        const char* out_dir;
        const char* base;
        const char* fmt;
        const char* result;
        const char* partial;
    };
    const Case cases[] = {
        {"/out", "talk", "SRT", "/out/talk.srt", "/out/talk.partial.srt"},
        {"/out", "talk", "TXT(带时间轴)", "/out/talk_with_time.txt",
         "/out/talk_with_time.partial.txt"},
        {"/out", "talk", "TXT(不带时间轴)", "/out/talk.txt", "/out/talk.partial.txt"},
        {"/out", "talk", "EXCEL", "/out/talk.xlsx", "/out/talk.partial.xlsx"},
        {"/out", "talk", "VTT", "/out/talk.vtt", "/out/talk.partial.vtt"},
        {"", "a.b", "SRT", "a.b.srt", "a.b.partial.srt"},
        {"/in.d", ".clip", "SRT", "/in.d/.clip.srt", "/in.d/.clip.partial.srt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " | " + c.fmt);
        const std::optional<std::string> result = result_path_for(c.out_dir, c.base, c.fmt);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.result);
        EXPECT_EQ(partial_path_for(*result), c.partial);
    }
    EXPECT_EQ(result_path_for("/out", "talk", "DOCX"), std::nullopt);
    // Only the file name's extension counts, never a dot in a folder name.
    EXPECT_EQ(partial_path_for("/in.d/noext"), "/in.d/noext.partial");
}

TEST(BatchResultNames, AResultPathIsGivenOnceThenNumbered) {
    struct Step {
        const char* out_dir;
        const char* base;
        const char* fmt;
        const char* result;
        const char* partial;
        int copy;
    };
    // The steps share one BatchResultNames, so their order matters. /out, /out/ and /out/sub/..
    // count as the same folder, though each result keeps its own spelling. The number follows the
    // base name, before _with_time, and each format counts separately because its path differs.
    const Step steps[] = {
        {"/out", "x", "SRT", "/out/x.srt", "/out/x.partial.srt", 1},
        {"/out/", "x", "SRT", "/out/x (2).srt", "/out/x (2).partial.srt", 2},
        {"/out/sub/..", "x", "SRT", "/out/sub/../x (3).srt", "/out/sub/../x (3).partial.srt", 3},
        {"/out", "x", "TXT(带时间轴)", "/out/x_with_time.txt", "/out/x_with_time.partial.txt", 1},
        {"/out", "x", "TXT(带时间轴)", "/out/x (2)_with_time.txt",
         "/out/x (2)_with_time.partial.txt", 2},
        {"/other", "x", "SRT", "/other/x.srt", "/other/x.partial.srt", 1},
        // A base name that is itself a numbered form takes the next free one.
        {"/out", "x (2)", "SRT", "/out/x (2) (2).srt", "/out/x (2) (2).partial.srt", 2},
    };
    // Kept outside the loop, since a new object for each step would forget the names already
    // taken.
    BatchResultNames names;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.out_dir) + " | " + s.base + " | " + s.fmt);
        const std::optional<ResultPaths> paths = names.take(s.out_dir, s.base, s.fmt);
        ASSERT_TRUE(paths.has_value());
        EXPECT_EQ(paths->result, s.result);
        EXPECT_EQ(paths->partial, s.partial);
        EXPECT_EQ(paths->copy, s.copy);
    }
    EXPECT_EQ(names.take("/out", "x", "DOCX"), std::nullopt);
}

TEST(OutputPaths, NoResultTakesThePartialForm) {
    struct Case {
        const char* name;
        bool partial_shaped;
    };
    const Case cases[] = {
        {"talk.partial.srt", true},
        {"talk.PARTIAL.srt", true},
        {"x_with_time.partial.txt", true},
        {".partial.srt", true},
        {"talk.srt", false},
        {"talk.partial", false},
        {"partial.srt", false},
        {"talk.partial (2).srt", false},
        {"talk.partialx.srt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_partial_shaped(c.name), c.partial_shaped);
    }
    BatchResultNames names;
    const std::optional<ResultPaths> odd = names.take("/out", "talk.partial", "SRT");
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->result, "/out/talk.partial (2).srt");
    EXPECT_EQ(odd->partial, "/out/talk.partial (2).partial.srt");
    EXPECT_EQ(odd->renamed, "结果名 /out/talk.partial.srt 与未完成结果的命名相同");
    const std::optional<ResultPaths> talk = names.take("/out", "talk", "SRT");
    ASSERT_TRUE(talk.has_value());
    EXPECT_EQ(talk->result, "/out/talk.srt");
    EXPECT_EQ(talk->partial, "/out/talk.partial.srt");
    EXPECT_EQ(talk->renamed, "");
    const std::optional<ResultPaths> again = names.take("/out", "talk", "SRT");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->renamed, "本批次已有同名结果 /out/talk.srt");
}

TEST(OutputPaths, TemporaryWavNamesFitTheFolderLimit) {
    const std::string han = "字"; // three bytes
    std::string long_base;
    for (int i = 0; i < 83; ++i)
        long_base += han; // 249 bytes: a media name of 253 bytes with ".mp4"
    // A long mark: a 7-digit process id and a start of 19 digits.
    const std::string mark = "qv4194304-1844674407370955161";
    EXPECT_EQ(tmp_wav_path("/tmp", "a", "qv1-2", 2), "/tmp/__tmp_a_16k (2).qv1-2.wav");
    for (const int copy : {1, 2, 12}) {
        SCOPED_TRACE(copy);
        const std::string path = tmp_wav_path("/tmp", long_base, mark, copy);
        const std::string name = file_name(path);
        EXPECT_LE(name.size(), 255u);
        EXPECT_GE(name.size(), 253u) << "shortened more than needed";
        EXPECT_EQ(name.rfind("__tmp_" + han, 0), 0u);
        EXPECT_TRUE(name.ends_with("." + mark + ".wav")) << name;
        EXPECT_EQ(tmp_wav_mark(name), mark);
        const std::string kept = name.substr(6, name.find("_16k") - 6);
        EXPECT_EQ(kept.size() % 3, 0u) << "cut inside a character";
        EXPECT_EQ(long_base.rfind(kept, 0), 0u);
    }
}

TEST(OutputPaths, TemporaryWavNamesAndTheirMarks) {
    struct Case {
        const char* name;
        std::optional<std::string> mark; // the run a later run may remove it for
        bool tmp_wav;                    // passed by when a folder is searched for media
    };
    const Case cases[] = {
        {"__tmp_a_16k.qv12-345.wav", "qv12-345", true},
        {"__tmp_a b.c_16k (3).qv12-345.wav", "qv12-345", true},
        {"__tmp_x.qv1-2_16k.qv12-345.wav", "qv12-345", true},
        // The unmarked names of earlier versions: passed by, never removed.
        {"__tmp_a_16k.wav", std::nullopt, true},
        {"__tmp_a_16k (2).wav", std::nullopt, true},
        // Anything else is not a temporary WAV of the program.
        {"__tmp_a_16k.qv12-345x.wav", std::nullopt, false},
        {"__tmp_a_16k.qv12.wav", std::nullopt, false},
        {"__tmp_a_16k.qv12-345.wav.part", std::nullopt, false},
        {"__tmp_a.qv12-345.wav", std::nullopt, false},
        {"__tmp_a_16k (x).qv12-345.wav", std::nullopt, false},
        {"a_16k.qv12-345.wav", std::nullopt, false},
        {"tmp_a_16k.wav", std::nullopt, false},
        {"__tmp_a_16k.qv12-345.WAV", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tmp_wav_mark(c.name), c.mark);
        EXPECT_EQ(is_tmp_wav_name(c.name), c.tmp_wav);
    }
}

} // namespace
} // namespace qiravox
