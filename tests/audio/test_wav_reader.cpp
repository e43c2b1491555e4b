/*
 * Writes small WAV files, valid or deliberately damaged, into a temporary directory and opens them
 * with WavReader. The valid ones check the header values, frame-based reading and seeking, and
 * what happens when the data chunk's stated size disagrees with the bytes present. The damaged
 * ones must make the constructor throw an AppError that states the reason and the file name.
 * wav_duration is checked last, on files of known length and rate.
 */
#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <functional>
#include <gtest/gtest.h>

namespace qiravox {
namespace {

using test::WavBuilder;
using namespace std::string_view_literals;

// 2 channels, 5 frames with distinct samples, so any misplaced byte shows.
WavBuilder counting_stereo() {
    return WavBuilder(22050, 2).samples({1, -1, 2, -2, 3, -3, 4, -4, 5, -5});
}

TEST(WavReader, ReadsFfmpegStyleFileWithOddChunkBeforeData) {
    test::TempDir dir;
    // The chunk body is 15 bytes, so RIFF puts a pad byte after it; a reader that skipped only 15
    // would look for the data chunk one byte early. The sv suffix keeps the embedded zero bytes,
    // where a plain literal would end at the first.
    const WavBuilder b = counting_stereo().chunk_before_data("LIST", "INFOISFT\x03\0\0\0abc"sv);
    b.write(dir / "a.wav");

    WavReader wf(dir / "a.wav");
    EXPECT_EQ(wf.channels(), 2);
    EXPECT_EQ(wf.sample_width(), 2);
    EXPECT_EQ(wf.frame_rate(), 22050);
    EXPECT_EQ(wf.frame_count(), 5);
    // Counts and positions are in frames, not samples or bytes: 2 frames x 2 channels x 2 bytes =
    // 8 bytes. The next request for 100 is cut to the 3 frames left.
    EXPECT_EQ(wf.read_frames(2), b.pcm().substr(0, 8));
    EXPECT_EQ(wf.position(), 2);
    EXPECT_EQ(wf.read_frames(100), b.pcm().substr(8));
    EXPECT_EQ(wf.position(), 5);
    EXPECT_EQ(wf.read_frames(1), "");
}

TEST(WavReader, SetPositionAcceptsZeroToFrameCountOnly) {
    test::TempDir dir;
    const WavBuilder b = counting_stereo();
    b.write(dir / "a.wav");
    WavReader wf(dir / "a.wav");

    wf.set_position(3);
    EXPECT_EQ(wf.read_frames(1), b.pcm().substr(12, 4));
    wf.set_position(0);
    EXPECT_EQ(wf.read_frames(1), b.pcm().substr(0, 4));
    // The frame count itself is a valid position, the end, where reads give an empty string; one
    // further throws.
    wf.set_position(5);
    EXPECT_EQ(wf.read_frames(1), "");
    EXPECT_THROW(wf.set_position(-1), AppError);
    EXPECT_THROW(wf.set_position(6), AppError);
    EXPECT_EQ(wf.read_frames(0), "");
}

// bytes is called only when its case runs, and message_part is text the error message must
// contain.
struct BrokenCase {
    const char* name;
    std::function<std::string()> bytes;
    const char* message_part;
};

// The cases below cut and patch by offset: RIFF header at 0 to 11, fmt chunk at 12 to 35, data
// chunk from 36. A change to the builder's layout would move them all.
std::string valid_bytes() {
    return counting_stereo().bytes();
}

// Stores v low byte first in its own copy of s. at() throws if the offset is past the end, so a
// wrong offset cannot go unnoticed.
std::string with_le16(std::string s, std::size_t offset, std::uint16_t v) {
    s.at(offset) = static_cast<char>(v & 0xFF);
    s.at(offset + 1) = static_cast<char>(v >> 8);
    return s;
}

TEST(WavReader, RejectsBrokenFilesWithAClearMessage) {
    const BrokenCase cases[] = {
        {"empty file", [] { return std::string(); }, "文件头不完整"},
        {"riff header cut", [] { return valid_bytes().substr(0, 10); }, "文件头不完整"},
        {"not riff", [] { return "RIFX" + valid_bytes().substr(4); }, "不是 WAV 文件"},
        {"not wave", [] { return valid_bytes().replace(8, 4, "AVI "); }, "不是 WAV 文件"},
        {"cut inside fmt", [] { return valid_bytes().substr(0, 30); }, "格式块不完整"},
        {"fmt shorter than 16",
         [] {
             std::string s = valid_bytes();
             // Offset 16 holds the size of the fmt chunk. Its 16 bytes are still there, but a
             // stated size of 14 is too short for the PCM fields.
             test::patch_le32(s, 16, 14);
             return s;
         },
         "格式块不完整"},
        {"cut after fmt", [] { return valid_bytes().substr(0, 36); }, "缺少数据块"},
        {"cut inside data header", [] { return valid_bytes().substr(0, 40); }, "缺少数据块"},
        {"chunk size past the end",
         [] {
             // Offset 40 is the size of the junk chunk here. Skipping 2^31 - 1 bytes passes the
             // end of the file, so the real data chunk behind it is not found.
             return counting_stereo()
                 .chunk_before_data("junk", "x")
                 .bytes()
                 .replace(40, 4, "\xff\xff\xff\x7f");
         },
         "缺少数据块"},
        {"data before fmt",
         [] {
             std::string s = valid_bytes();
             // Puts the data chunk ahead of the fmt chunk; both are intact, only the order is
             // wrong.
             return s.substr(0, 12) + s.substr(36) + s.substr(12, 24);
         },
         "缺少格式块"},
        {"no chunks at all", [] { return valid_bytes().substr(0, 12); }, "缺少格式块"},
        {"float format tag", [] { return WavBuilder().format_tag(3).silence(4).bytes(); },
         "格式标记 3"},
        {"extensible format tag", [] { return WavBuilder().format_tag(0xFFFE).silence(4).bytes(); },
         "格式标记 65534"},
        {"zero channels", [] { return with_le16(valid_bytes(), 22, 0); }, "声道数为 0"},
        {"zero bits per sample", [] { return with_le16(valid_bytes(), 34, 0); }, "采样位数为 0"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_bytes(dir / "broken.wav", c.bytes());
        // EXPECT_THROW would not show the message, so the exception is caught by hand and
        // ADD_FAILURE covers a constructor that returns normally.
        try {
            WavReader wf(dir / "broken.wav");
            ADD_FAILURE() << "opened without error";
        } catch (const AppError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("broken.wav"), std::string::npos) << e.what();
        }
    }
}

TEST(WavReader, MissingFileNamesThePath) {
    test::TempDir dir;
    try {
        WavReader wf(dir / "nope.wav");
        ADD_FAILURE() << "opened a missing file";
    } catch (const AppError& e) {
        EXPECT_NE(std::string(e.what()).find("无法打开"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("nope.wav"), std::string::npos);
    }
}

TEST(WavReader, DataChunkShorterThanClaimedGivesShortReads) {
    test::TempDir dir;
    const WavBuilder b = WavBuilder().samples({10, 20, 30}).declared_data_size(0xFFFFFFFF);
    // One stray byte after the last whole frame must not come back.
    test::write_bytes(dir / "short.wav", b.bytes() + "\x7f");

    WavReader wf(dir / "short.wav");
    // The count comes from the stated size, 4294967295 / 2 bytes per frame, rounded down, not from
    // the 7 bytes present. Code that sizes a buffer from it must expect far less data.
    EXPECT_EQ(wf.frame_count(), 0x7FFFFFFF);
    EXPECT_EQ(wf.read_frames(wf.frame_count()), b.pcm());
    // The position moves by the frames really read, not by the number requested.
    EXPECT_EQ(wf.position(), 3);
    EXPECT_EQ(wf.read_frames(wf.frame_count()), "");
    wf.set_position(1000); // within the claimed count: allowed, and reads nothing
    EXPECT_EQ(wf.read_frames(10), "");
}

TEST(WavReader, TrailingChunkAfterDataIsNotReadAsSamples) {
    test::TempDir dir;
    const WavBuilder b = WavBuilder().samples({1, 2, 3});
    // Ten frames would be 20 bytes, and 18 follow the data header, so a reader that ignored the
    // chunk size would return the LIST bytes as six more samples.
    test::write_bytes(dir / "t.wav", b.bytes() + std::string("LIST\x04\0\0\0abcd"sv));
    WavReader wf(dir / "t.wav");
    EXPECT_EQ(wf.frame_count(), 3);
    EXPECT_EQ(wf.read_frames(10), b.pcm());
}

TEST(WavReader, OddDataSizeCountsWholeFramesOnly) {
    test::TempDir dir;
    // Ten bytes are present but 9 are declared: 9 / 2 gives 4 whole frames, and the fifth sample
    // is left out.
    test::write_bytes(dir / "odd.wav",
                      WavBuilder().samples({1, 2, 3, 4, 5}).declared_data_size(9).bytes());
    WavReader wf(dir / "odd.wav");
    EXPECT_EQ(wf.frame_count(), 4);
    EXPECT_EQ(wf.read_frames(10).size(), 8u);
}

TEST(WavReader, SampleWidthIsBitsRoundedUpToBytes) {
    const std::pair<std::uint16_t, int> cases[] = {{8, 1},  {12, 2}, {16, 2}, {20, 3},
                                                   {24, 3}, {32, 4}, {1, 1}};
    test::TempDir dir;
    for (const auto& [bits, width] : cases) {
        SCOPED_TRACE(bits);
        // The six silent samples stay 12 bytes whatever depth the header states, so the frame
        // count follows the width: 20 bits take 3 bytes, giving 12 / 3 = 4 frames.
        WavBuilder().bits_per_sample(bits).silence(6).write(dir / "w.wav");
        WavReader wf(dir / "w.wav");
        EXPECT_EQ(wf.sample_width(), width);
        EXPECT_EQ(wf.frame_count(), 12 / width);
    }
}

TEST(WavDuration, IsFrameCountOverRateAndZeroForRateZero) {
    test::TempDir dir;
    WavBuilder(16000).silence(24000).write(dir / "a.wav");
    EXPECT_DOUBLE_EQ(wav_duration(dir / "a.wav"), 1.5);
    WavBuilder(44100, 2).silence(44100 / 3).write(dir / "b.wav");
    // Exact comparison works because both sides are the same division of whole numbers that a
    // double holds exactly.
    EXPECT_EQ(wav_duration(dir / "b.wav"), 14700.0 / 44100.0);
    // With rate 0 the duration is defined as 0 although 100 frames exist; a plain division would
    // give infinity.
    WavBuilder().header_rate(0).silence(100).write(dir / "c.wav");
    EXPECT_EQ(wav_duration(dir / "c.wav"), 0.0);
    EXPECT_THROW(wav_duration(dir / "missing.wav"), AppError);
}

} // namespace
} // namespace qiravox
