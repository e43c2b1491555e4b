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
        EXPECT_EQ(_base_name(c.media), c.base);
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
        {"/data/in/a.mp4", "", "/data/in", "/data/in/__tmp_a_16k.wav"},
        {"/data/in/a.mp4", "/out", "/out", "/out/__tmp_a_16k.wav"},
        {"/data/in/a.mp4", "/out/", "/out/", "/out/__tmp_a_16k.wav"},
        {"a.mp4", "", "", "__tmp_a_16k.wav"},
        {"/a.mp4", "", "/", "/__tmp_a_16k.wav"},
        {"in//a.mp4", "", "in", "in/__tmp_a_16k.wav"},
        {"/m/.x", "", "/m", "/m/__tmp_.x_16k.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.media) + " | " + c.out_dir_choice);
        const std::string out_dir = _output_dir_for(c.media, c.out_dir_choice);
        EXPECT_EQ(out_dir, c.out_dir);
        EXPECT_EQ(_tmp_wav_path(out_dir, _base_name(c.media)), c.tmp_wav);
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
        const std::optional<std::string> result = _result_path(c.out_dir, c.base, c.fmt);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.result);
        EXPECT_EQ(_partial_path(*result), c.partial);
    }
    EXPECT_EQ(_result_path("/out", "talk", "DOCX"), std::nullopt);
    // Only the file name's extension counts, never a dot in a folder name.
    EXPECT_EQ(_partial_path("/in.d/noext"), "/in.d/noext.partial");
}

} // namespace
} // namespace qiravox
