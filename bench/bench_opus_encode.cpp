// CPU time of the upload encoder: encodes a 16 kHz mono WAV to Ogg Opus the
// way an upload does (read in pieces, encoded in memory) and prints the
// processor time it took per hour of audio, on one core, with the sizes.
//   bench_opus_encode FILE.wav
#include "audio/ogg_opus.h"
#include "audio/wav_reader.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace {

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_opus_encode FILE.wav\n");
        return 2;
    }
    try {
        qiravox::WavReader wav(argv[1]);
        const double seconds = static_cast<double>(wav.frame_count()) / wav.frame_rate();
        const double started = cpu_seconds();
        qiravox::OggOpusEncoder encoder(wav.channels(), wav.frame_rate());
        std::string piece;
        for (;;) {
            wav.read_frames(wav.frame_rate(), piece);
            if (piece.empty())
                break;
            encoder.append(piece);
        }
        const std::string ogg = encoder.finish();
        const double cpu = cpu_seconds() - started;
        const double wav_bytes = seconds * wav.frame_rate() * 2 + 44;
        std::printf("audio %.1f s; encoding CPU %.2f s = %.2f s per hour (target <= 10)\n", seconds,
                    cpu, cpu * 3600.0 / seconds);
        std::printf("WAV %.0f bytes, Ogg Opus %zu bytes: %.3f of the WAV (%.1f kbit/s)\n",
                    wav_bytes, ogg.size(), static_cast<double>(ogg.size()) / wav_bytes,
                    static_cast<double>(ogg.size()) * 8 / seconds / 1000);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_opus_encode: %s\n", e.what());
        return 1;
    }
    return 0;
}
