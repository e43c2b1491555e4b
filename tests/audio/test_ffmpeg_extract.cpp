// Extraction with the real ffmpeg on generated media, and with a stand-in
// that records its argument vector.
#include "audio/ffmpeg.h"
#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "common/text_util.h"
#include "env_guard.h"
#include "fake_program.h"
#include "fresh_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// Runs the real ffmpeg quietly to make a test input.
void make_media(const std::vector<std::string>& args) {
    std::vector<std::string> cmd = {kFfmpeg, "-hide_banner", "-loglevel", "error", "-y"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    run_cmd(cmd);
}

void expect_16k_mono_pcm16(const fs::path& wav, double seconds) {
    WavReader wf(wav);
    EXPECT_EQ(wf.channels(), 1);
    EXPECT_EQ(wf.sample_width(), 2);
    EXPECT_EQ(wf.frame_rate(), 16000);
    EXPECT_NEAR(static_cast<double>(wf.frame_count()), seconds * 16000, 400);
    EXPECT_EQ(static_cast<std::int64_t>(wf.read_frames(wf.frame_count()).size()),
              wf.frame_count() * 2);
}

TEST(ExtractWav, StereoAt44100BecomesMonoAt16000) {
    test::TempDir dir;
    make_media({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.5", "-ac",
                "2", (dir / "stereo 44k.flac").string()});
    extract_wav_16k_mono(dir / "stereo 44k.flac", dir / "out.wav");
    expect_16k_mono_pcm16(dir / "out.wav", 0.5);
}

TEST(ExtractWav, VideoFileGivesAudioOnly) {
    test::TempDir dir;
    const fs::path video = dir / "视频 clip.mkv";
    make_media({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.6", "-f", "lavfi", "-i",
                "sine=frequency=300:sample_rate=48000:duration=0.6", "-c:v", "mpeg4", "-c:a",
                "pcm_s16le", "-ac", "2", video.string()});
    extract_wav_16k_mono(video, dir / "out.wav");
    expect_16k_mono_pcm16(dir / "out.wav", 0.6);
}

TEST(ExtractWav, ExistingOutputIsOverwritten) {
    test::TempDir dir;
    make_media({"-f", "lavfi", "-i", "sine=duration=0.3", (dir / "in.wav").string()});
    test::write_bytes(dir / "out.wav", std::string(100000, 'x'));
    extract_wav_16k_mono(dir / "in.wav", dir / "out.wav");
    expect_16k_mono_pcm16(dir / "out.wav", 0.3);
}

TEST(ExtractWav, FailureCarriesTheBeginningOfFfmpegDiagnostics) {
    test::TempDir dir;
    test::write_bytes(dir / "broken.mp4", "this is not a media file");
    try {
        extract_wav_16k_mono(dir / "broken.mp4", dir / "out.wav");
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        // ffmpeg starts with its banner and is long enough to be cut.
        const std::string msg = e.what();
        EXPECT_EQ(msg.rfind("ffmpeg version", 0), 0u) << msg;
        EXPECT_EQ(code_point_count(msg), 600u) << msg;
    }
}

TEST(ExtractWav, RunsExactlyTheOneArgumentVector) {
    // FFMPEG_PATH counts only while the process-wide lookup is still empty.
    QV_IN_FRESH_PROCESS({
        test::TempDir dir;
        test::EnvGuard env;
        test::write_script(dir / "ffmpeg",
                           "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                               (dir / "args.txt").string() + "\"");
        env.set("FFMPEG_PATH", dir.path().string());
        const fs::path in = dir / "my 输入 file.mp4";
        const fs::path out = dir / "__tmp_my 输入 file_16k.wav";
        extract_wav_16k_mono(in, out);
        EXPECT_EQ(test::read_bytes(dir / "args.txt"),
                  (dir / "ffmpeg").string() + "\n-y\n-i\n" + in.string() +
                      "\n-ac\n1\n-ar\n16000\n-vn\n" + out.string() + "\n");
    });
}

} // namespace
} // namespace qiravox
