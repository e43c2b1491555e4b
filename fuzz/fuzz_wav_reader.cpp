// Feeds arbitrary bytes to the WAV reader, the span reader and the segmenter
// through an in-memory file. Any crash, sanitizer report or broken invariant
// (a read longer than asked, a partial frame, a position past the end) is a find.
#include "audio/segmenter.h"
#include "audio/wav_reader.h"
#include "audio/wav_segment.h"
#include "common/app_error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Holds the input in an anonymous memory file that other code opens by path. Opening the
// /proc/self/fd path of a memfd starts a new file offset at 0, so the write position left at the
// end does not matter to readers. The object must outlive every use of the path.
class MemFile {
  public:
    MemFile(const std::uint8_t* data, std::size_t size) : m_fd(memfd_create("wav", 0)) {
        // write may take fewer bytes than asked, so the loop goes on from the count already
        // stored.
        for (std::size_t done = 0; m_fd >= 0 && done < size;) {
            const ssize_t n = write(m_fd, data + done, size - done);
            if (n <= 0)
                __builtin_trap();
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemFile() { close(m_fd); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

  private:
    int m_fd;
};

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// The last four bytes steer the run and are still part of the WAV content; a shorter input gives
// 0.
std::uint32_t control_word(const std::uint8_t* data, std::size_t size) {
    std::uint32_t w = 0;
    if (size >= 4)
        std::memcpy(&w, data + size - 4, 4);
    return w;
}

// Reads to the end in steps that must be positive, as only an empty read ends the loop.
void read_through(qiravox::WavReader& wf, std::int64_t step) {
    const std::int64_t frame_size = std::int64_t{wf.channels()} * wf.sample_width();
    for (;;) {
        const std::int64_t before = wf.position();
        const std::string pcm = wf.read_frames(step);
        check(static_cast<std::int64_t>(pcm.size()) % frame_size == 0);
        check(static_cast<std::int64_t>(pcm.size()) <= step * frame_size);
        // The position moves by the frames delivered, which near the end are fewer than step.
        check(wf.position() == before + static_cast<std::int64_t>(pcm.size()) / frame_size);
        check(wf.position() <= wf.frame_count());
        if (pcm.empty())
            return;
    }
}

void exercise_reader(const std::string& path, std::uint32_t ctl) {
    qiravox::WavReader wf(path);
    check(wf.channels() >= 1 && wf.sample_width() >= 1 && wf.frame_rate() >= 0);
    read_through(wf, 1 + (ctl & 0x3FF));
    // The remainder runs from 0 to frame_count + 1, so the target runs from -1, which must be
    // refused, to frame_count, the end itself, which must be accepted.
    const std::int64_t target = static_cast<std::int64_t>(ctl >> 10) % (wf.frame_count() + 2) - 1;
    try {
        wf.set_position(target);
        check(target >= 0 && target <= wf.frame_count());
    } catch (const qiravox::AppError&) {
        check(target < 0 || target > wf.frame_count());
    }
    read_through(wf, 7);
    // Pairs of start and length in seconds. At 16000 Hz, 3e-5 s is 0.48 of a frame, so a span can
    // be shorter than one frame.
    const double spans[][2] = {{-1.0, 0.5}, {0.0, 1e9}, {1e-5, 3e-5}, {0.25, 0.2}, {1e300, 1.0}};
    for (const auto& span : spans) {
        const std::string pcm = qiravox::_read_pcm_segment_from_wav(wf, span[0], span[1]);
        check(pcm.size() % (std::size_t(wf.channels()) * wf.sample_width()) == 0);
    }
    wf.close();
    (void)qiravox::wav_duration(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemFile file(data, size);
    const std::uint32_t ctl = control_word(data, size);
    try {
        exercise_reader(file.path(), ctl);
        // Gives 1 to 40 ms; a control word of 85 gives 6.
        const int frame_ms = 1 + static_cast<int>(ctl % 40);
        const auto segments = qiravox::segment_wav_for_srt(file.path(), frame_ms, 400, 1200);
        for (const auto& s : segments)
            check(s.start <= s.end);
    } catch (const qiravox::AppError&) {
    }
    return 0;
}
