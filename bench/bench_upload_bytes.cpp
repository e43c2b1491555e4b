// Bytes sent per hour of speech, per service, compressed against WAV: the
// recording is segmented as a job does it, and every request body each
// service's client would send is built with the real protocol code and
// counted (headers aside: they are the same in both formats).
//   bench_upload_bytes FILE.wav
#include "audio/frame_energy.h"
#include "audio/segment_split.h"
#include "audio/segmenter.h"
#include "audio/wav_reader.h"
#include "audio/wav_segment.h"
#include "providers/asr_provider.h"
#include "providers/baidu/baidu_protocol.h"
#include "providers/doubao/doubao_request_body.h"
#include "providers/tencent/tencent_protocol.h"
#include "providers/upload_payload.h"

#include <cstdio>
#include <exception>

namespace {

using namespace qiravox;

// Sums of request body bytes for one upload format, held as doubles so that the later divisions by
// hours and by each other keep their fractions.
struct Totals {
    double baidu = 0, tencent = 0, aliyun = 0, doubao = 0;
};

// Builds the bodies for each piece in turn and adds up only their sizes, so one piece's audio is
// held at a time. The samples are labelled mono, 16-bit, 16000 Hz throughout, so the WAV has to be
// in that form for the figures to hold.
Totals segment_bodies(const std::filesystem::path& wav_path,
                      const std::vector<SpeechSegment>& pieces, UploadFormat format) {
    Totals t;
    WavReader wf(wav_path);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const SpeechSegment& s = pieces[i];
        // At least 0.2 s is requested: a piece from 3.00 to 3.05 is read as 3.00 to 3.20.
        const std::string pcm =
            _read_pcm_segment_from_wav(wf, s.start, std::max(0.2, s.end - s.start));
        if (pcm.empty())
            continue;
        const UploadPayload payload = upload_payload(pcm, 1, 2, 16000, format);
        // Taken from the payload rather than from the requested format, so the format named to
        // Tencent matches the bytes that are sent.
        const bool ogg = payload.format == UploadFormat::OggOpus;
        // Baidu keeps WAV whatever the setting.
        t.baidu += static_cast<double>(baidu_asr_request("https://vop.baidu.com", "24.token", 1537,
                                                         16000, _build_wav_bytes(pcm, 1, 2, 16000))
                                           .body.size());
        t.tencent += static_cast<double>(
            tencent_request_body("16k_zh", static_cast<int>(i), payload.bytes, {},
                                 ogg ? TENCENT_FORMAT_OGG_OPUS : TENCENT_FORMAT_WAV)
                .size());
        // Aliyun's body is the audio itself: raw samples, or Ogg Opus.
        t.aliyun += static_cast<double>(ogg ? payload.bytes.size() : pcm.size());
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_upload_bytes FILE.wav\n");
        return 2;
    }
    try {
        const std::filesystem::path wav = argv[1];
        // Length of the whole recording, pauses included, so the MB/h figures are per hour of
        // recording.
        const double hours = wav_duration(wav) / 3600.0;
        std::vector<SpeechSegment> segments = segment_wav_for_srt(wav, 30, 400, 1200);
        // Without this, a recording with no detected speech would leave three services with zero
        // bytes and a ratio of 0/0.
        if (segments.empty())
            segments.push_back({0.0, wav_duration(wav)});
        const auto pieces = split_long_segments(wav, segments, 30, SEGMENT_MAX_SECONDS);
        // Counts the pieces after the cut, so a long segment that was split counts more than once.
        std::printf("%.2f h of audio, %zu segments\n", hours, pieces.size());
        // Both passes use the same pieces, so the totals differ only through the format.
        const Totals w = segment_bodies(wav, pieces, UploadFormat::Wav);
        const Totals c = segment_bodies(wav, pieces, UploadFormat::OggOpus);
        // Doubao gets the whole file in one request, so its row includes the pauses that the
        // segment-wise rows leave out.
        const auto doubao_size = [&](UploadFormat f) {
            const DoubaoAudio audio = f == UploadFormat::Wav
                                          ? DoubaoAudio(wav)
                                          : doubao_audio(wav, std::nullopt, UploadFormat::OggOpus);
            return static_cast<double>(doubao_flash_body("app", audio, "")->size);
        };
        const double dw = doubao_size(UploadFormat::Wav);
        const double dc = doubao_size(UploadFormat::OggOpus);
        // MB means 10^6 bytes: 16 kHz mono 16-bit samples make 32000 bytes a second, or 115.2 MB
        // for an hour of unbroken speech.
        const auto row = [&](const char* name, double wav_bytes, double ogg_bytes) {
            std::printf("%-8s WAV %8.1f MB/h   compressed %7.1f MB/h   ratio %.3f\n", name,
                        wav_bytes / hours / 1e6, ogg_bytes / hours / 1e6, ogg_bytes / wav_bytes);
        };
        // The ratio comes out as 1.000, as Baidu's body ignores the format.
        row("Baidu", w.baidu, c.baidu);
        row("Tencent", w.tencent, c.tencent);
        row("Aliyun", w.aliyun, c.aliyun);
        row("Doubao", dw, dc);
        // The target is only printed: missing it does not change the exit code.
        std::printf("(target: compressed at most 1/6 of WAV; Baidu stays WAV)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_upload_bytes: %s\n", e.what());
        return 1;
    }
    return 0;
}
