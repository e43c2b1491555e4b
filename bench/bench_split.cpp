// bench_split WAV: what the job sends of a recording to the segment-wise
// services. Runs the speech detector (the whole recording when it finds
// nothing) and the cut of long segments, then reads every piece back and
// checks that the pieces of each segment are its samples end to end. Prints
// one line of figures; exits 1 when a piece is too long or the pieces do
// not cover the segments.
#include "audio/segment_split.h"
#include "audio/segmenter.h"
#include "audio/wav_reader.h"
#include "audio/wav_segment.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

namespace {

constexpr int FRAME_MS = 30;
constexpr double MAX_S = 45.0;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_split WAV\n");
        return 2;
    }
    try {
        using namespace qiravox;
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<SpeechSegment> segments = segment_wav_for_srt(argv[1]);
        if (segments.empty())
            segments.push_back({0.0, wav_duration(argv[1])});
        const std::vector<SpeechSegment> pieces =
            split_long_segments(argv[1], segments, FRAME_MS, MAX_S);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - t0;

        WavReader wf(argv[1]);
        std::size_t p = 0;
        bool covered = true;
        double longest = 0.0;
        double shortest_cut = MAX_S; // pieces that end at a cut, not at a segment's end
        double segment_seconds = 0.0;
        double longest_segment = 0.0;
        for (const SpeechSegment& seg : segments) {
            segment_seconds += seg.end - seg.start;
            longest_segment = std::max(longest_segment, seg.end - seg.start);
            const std::string whole =
                _read_pcm_segment_from_wav(wf, seg.start, seg.end - seg.start);
            std::string joined;
            double at = seg.start;
            for (; p < pieces.size() && pieces[p].start < seg.end; ++p) {
                covered = covered && pieces[p].start == at;
                at = pieces[p].end;
                const double len = pieces[p].end - pieces[p].start;
                longest = std::max(longest, len);
                if (pieces[p].end != seg.end)
                    shortest_cut = std::min(shortest_cut, len);
                joined += _read_pcm_segment_from_wav(wf, pieces[p].start, len);
            }
            covered = covered && at == seg.end && joined == whole;
        }
        covered = covered && p == pieces.size();
        std::printf("duration %.2f s, %zu segments (%.2f s of speech, longest %.2f s), %zu pieces, "
                    "longest %.2f s, "
                    "shortest cut piece %.2f s, pieces cover the segments sample for sample: %s, "
                    "detection and cut %.2f s\n",
                    wav_duration(argv[1]), segments.size(), segment_seconds, longest_segment,
                    pieces.size(), longest, shortest_cut, covered ? "yes" : "NO", elapsed.count());
        return covered && longest <= MAX_S + 1e-9 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
