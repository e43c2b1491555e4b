// Finding the ffmpeg executable, running a child process from an argument
// vector, and the one extraction command line of the system.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

struct CmdResult {
    int exit_code = 0;
    std::string out; // captured standard output
    std::string err; // captured standard error
};

// The lookup and its cache. find() tries, in order: the cached path (not
// tested again), FFMPEG_PATH, the candidates below, the PATH search. The
// first hit is cached for the object's life; a miss caches nothing, so the
// next call searches again. Thread-safe.
class FfmpegLocator {
  public:
    std::optional<std::filesystem::path> find();

  private:
    std::mutex m_mutex;
    std::filesystem::path m_cache;
};

// find() of the one process-wide FfmpegLocator. Any thread.
std::optional<std::filesystem::path> get_ffmpeg_path();

// The fixed candidates, in test order: for the program directory, then for
// the working directory unless it equals the program directory as a string,
// base/ffmpeg/{exe}, base/ffmpeg/bin/{exe}, base/{exe}, base/bin/{exe}.
// An absent base is skipped.
std::vector<std::filesystem::path>
ffmpeg_candidates(const std::optional<std::filesystem::path>& program_dir,
                  const std::optional<std::filesystem::path>& cwd);

// True when get_ffmpeg_path() finds an executable.
bool ensure_ffmpeg();

// Runs `cmd` (program first) without a shell, stdin from the null device,
// both pipes drained concurrently, in an environment without the QIRAVOX_
// variables; on Linux the child gets a parent-death signal (SIGKILL), on
// Windows it joins a job object that ends it with the program. Throws
// AppError when the child cannot be started (the platform's text) or exits
// non-zero (the last lines of its stderr, at most 600 code points). Blocks the calling thread until
// the child exits, or until `stop` is requested: the child is then asked to terminate, killed when
// it lingers (at most 250 ms), and JobStopped is thrown. While it runs the child is registered for
// the exit clean-up. Any thread.
CmdResult run_cmd(const std::vector<std::string>& cmd, std::stop_token stop = {});

// `p` as ffmpeg must be given it: absolute, after the "file:" protocol
// prefix, so that a name with a colon ("Chapter1:Intro.wav") is never taken
// for a protocol.
std::string ffmpeg_file_argument(const std::filesystem::path& p);

// Converts `input_media` to a 16 kHz mono 16-bit PCM WAV at `out_wav`,
// overwriting it. Throws AppError on any failure; on a stop removes the
// partial `out_wav` and throws JobStopped.
void extract_wav_16k_mono(const std::filesystem::path& input_media,
                          const std::filesystem::path& out_wav, std::stop_token stop = {});

} // namespace qiravox
