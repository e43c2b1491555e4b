// A media file that never ends: a named pipe that gets ten seconds of audio
// (more than ffmpeg reads ahead before it starts its output) and is then
// held open, so ffmpeg extracts from it until it is ended.
#pragma once

#include "support/wav_builder.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qiravox::test {

class EndlessMedia {
  public:
    explicit EndlessMedia(const std::filesystem::path& path) : m_path(path) {
        if (::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
    }
    ~EndlessMedia() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    EndlessMedia(const EndlessMedia&) = delete;
    EndlessMedia& operator=(const EndlessMedia&) = delete;

    // Waits (at most 20 s) until a reader has opened the pipe, then writes
    // the audio; false when no reader came or the write failed.
    bool feed() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            if (errno != ENXIO || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::fcntl(m_fd, F_SETFL, 0);
        const std::string wav = WavBuilder().tone(10 * 16000, 440, 8000).bytes();
        return ::write(m_fd, wav.data(), wav.size()) == static_cast<ssize_t>(wav.size());
    }

  private:
    std::filesystem::path m_path;
    int m_fd = -1;
};

} // namespace qiravox::test
