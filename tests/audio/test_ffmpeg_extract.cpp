// Extraction with the real ffmpeg on generated media, and with a stand-in
// that records its argument vector.
#include "audio/ffmpeg.h"
#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "common/stop.h"
#include "common/text_util.h"
#include "fake_program.h"
#include "support/env_guard.h"
#include "support/fresh_process.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/tmp_wav_names.h"

#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qiravox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An absolute path, so making test inputs depends neither on PATH nor on FFMPEG_PATH.
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// Runs the real ffmpeg quietly to make a test input.
void make_media(const std::vector<std::string>& args) {
    // With only errors logged, a failure message holds the reason and no stream information.
    std::vector<std::string> cmd = {kFfmpeg, "-hide_banner", "-loglevel", "error", "-y"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    // A failure throws AppError, which ends the calling test before it works on a missing input.
    run_cmd(cmd);
}

void expect_16k_mono_pcm16(const fs::path& wav, double seconds) {
    WavReader wf(wav);
    EXPECT_EQ(wf.channels(), 1);
    EXPECT_EQ(wf.sample_width(), 2);
    EXPECT_EQ(wf.frame_rate(), 16000);
    // The tolerance of 400 frames is 25 ms at 16000 Hz: for 0.5 s, 7600 to 8400 frames pass.
    EXPECT_NEAR(static_cast<double>(wf.frame_count()), seconds * 16000, 400);
    // One channel of two bytes makes two bytes per frame. Reading everything shows that the
    // samples announced by the header are really there.
    EXPECT_EQ(static_cast<std::int64_t>(wf.read_frames(wf.frame_count()).size()),
              wf.frame_count() * 2);
}

TEST(ExtractWav, StereoAt44100BecomesMonoAt16000) {
    test::TempDir dir;
    // Rate and channel count both differ from the target, so each has to be converted; the space
    // in the name must survive as well.
    make_media({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.5", "-ac",
                "2", (dir / "stereo 44k.flac").string()});
    extract_wav_16k_mono(dir / "stereo 44k.flac", dir / "out.wav");
    expect_16k_mono_pcm16(dir / "out.wav", 0.5);
}

TEST(ExtractWav, VideoFileGivesAudioOnly) {
    test::TempDir dir;
    const fs::path video = dir / "视频 clip.mkv";
    // Two generated inputs, a picture and a tone, go into one file, so there is a video stream to
    // leave out.
    make_media({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=0.6", "-f", "lavfi", "-i",
                "sine=frequency=300:sample_rate=48000:duration=0.6", "-c:v", "mpeg4", "-c:a",
                "pcm_s16le", "-ac", "2", video.string()});
    extract_wav_16k_mono(video, dir / "out.wav");
    expect_16k_mono_pcm16(dir / "out.wav", 0.6);
}

TEST(ExtractWav, ExistingOutputIsOverwritten) {
    test::TempDir dir;
    make_media({"-f", "lavfi", "-i", "sine=duration=0.3", (dir / "in.wav").string()});
    // The old content has no WAV header, so the checks below can pass only on newly written
    // output.
    test::write_bytes(dir / "out.wav", std::string(100000, 'x'));
    extract_wav_16k_mono(dir / "in.wav", dir / "out.wav");
    expect_16k_mono_pcm16(dir / "out.wav", 0.3);
}

TEST(ExtractWav, FailureCarriesFfmpegsReasonNotItsBanner) {
    test::TempDir dir;
    const fs::path text_file = dir / "notes.mp3";
    test::write_bytes(text_file, "this is not a media file");
    try {
        extract_wav_16k_mono(text_file, dir / "out.wav");
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.find("ffmpeg version"), std::string::npos) << msg;
        // The path directly followed by the reason is taken from ffmpeg's own error line, so this
        // shows that the useful end of stderr was kept.
        EXPECT_NE(msg.find(text_file.string() + ": Invalid"), std::string::npos) << msg;
        EXPECT_LE(code_point_count(msg), 600u);
    }
}

TEST(ExtractWav, StopEndsFfmpegAndRemovesThePartialOutput) {
    // ffmpeg reads a pipe that is never closed, so it runs until stopped.
    test::TempDir dir;
    const fs::path fifo = dir / "endless.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path out = dir / "out.wav";
    // The output exists before the run, so the check at the end sees a removal even if ffmpeg had
    // written nothing yet.
    test::write_bytes(out, "");
    std::stop_source stop;
    auto run =
        std::async(std::launch::async, [&] { extract_wav_16k_mono(fifo, out, stop.get_token()); });
    const int writer = ::open(fifo.c_str(), O_WRONLY); // waits for ffmpeg to open it
    ASSERT_GE(writer, 0);
    // Gives ffmpeg valid audio to begin with. The writing end then stays open, so no end of file
    // arrives and ffmpeg goes on waiting for input.
    const std::string header = test::WavBuilder().tone(16000, 440, 8000).bytes();
    ASSERT_EQ(::write(writer, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    // Exactly one ffmpeg must be running here; otherwise finding none after the stop would prove
    // nothing.
    ASSERT_EQ(test::running_children(::getpid(), "ffmpeg").size(), 1u);

    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
    // The pipe is closed only after this, so the run was ended by the stop and not by the end of
    // its input.
    EXPECT_THROW(run.get(), JobStopped);
    ::close(writer);
    EXPECT_TRUE(test::running_children(::getpid(), "ffmpeg").empty());
    EXPECT_FALSE(fs::exists(out));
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
        const fs::path out = dir / test::own_tmp_wav_name("my 输入 file");
        extract_wav_16k_mono(in, out);
        EXPECT_EQ(test::read_bytes(dir / "args.txt"),
                  (dir / "ffmpeg").string() + "\n-hide_banner\n-nostats\n-y\n-i\nfile:" +
                      in.string() + "\n-ac\n1\n-ar\n16000\n-vn\nfile:" + out.string() + "\n");
    });
}

} // namespace
} // namespace qiravox
