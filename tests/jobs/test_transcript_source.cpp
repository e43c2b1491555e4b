/*
 * Checks how a media file is matched with its transcript and when a choice of transcript is
 * refused. Both functions take the chosen path as text, either a file or a folder, and look at the
 * real file system, so each test first creates its files in a temporary folder. The media files
 * themselves are never created, as only their names and number matter.
 */
#include "common/app_error.h"
#include "jobs/transcript_source.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qiravox {
namespace {

using test::TempDir;

void touch(const std::filesystem::path& p) {
    std::ofstream(p) << "第一句\n";
}

TEST(TranscriptForMedia, AFileServesAsItIsAndAFolderGivesTheSameNamedTxt) {
    TempDir dir;
    touch(dir / "talk.txt");
    // The dot inside the name checks that only the last extension is replaced: ep.1.wav leads to
    // ep.1.txt, not ep.txt.
    touch(dir / "ep.1.txt");
    const std::string folder = dir.path().string();

    EXPECT_EQ(transcript_for_media("  " + (dir / "talk.txt").string() + " ", "/media/x.mp4"),
              (dir / "talk.txt").string());
    EXPECT_EQ(transcript_for_media(folder, "/media/talk.mp4"), (dir / "talk.txt").string());
    EXPECT_EQ(transcript_for_media(folder + "/", "/media/ep.1.wav"), (dir / "ep.1.txt").string());
    try {
        transcript_for_media(folder, "/media/other.mp3");
        FAIL() << "no transcript for other.mp3";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()), "找不到同名文稿 " + (dir / "other.txt").string());
    }
    // A folder of that name is no transcript.
    std::filesystem::create_directory(dir / "sub.txt");
    EXPECT_THROW(transcript_for_media(folder, "sub.mkv"), AppError);
}

TEST(TranscriptChoiceRefusal, OneTxtServesOneMediaFileAndAFolderAnyNumber) {
    TempDir dir;
    touch(dir / "talk.txt");
    const std::string file = (dir / "talk.txt").string();
    const std::string folder = dir.path().string();
    const std::string many =
        "多个文件时请选择存放同名 TXT 文稿的文件夹（每个文件用与之同名的 .txt）。";
    const std::string invalid = "请先选择有效的 TXT 文件。";

    // No value means that the choice is accepted; otherwise the result is the text of the refusal.
    EXPECT_EQ(transcript_choice_refusal(file, 1), std::nullopt);
    EXPECT_EQ(transcript_choice_refusal(file, 2), many);
    EXPECT_EQ(transcript_choice_refusal(folder, 1), std::nullopt);
    EXPECT_EQ(transcript_choice_refusal(" " + folder + " ", 3), std::nullopt);
    EXPECT_EQ(transcript_choice_refusal("", 1), invalid);
    EXPECT_EQ(transcript_choice_refusal((dir / "missing.txt").string(), 1), invalid);
}

} // namespace
} // namespace qiravox
