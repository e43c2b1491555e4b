// Test fixture of the segment-wise services (Baidu, Tencent, Aliyun): one
// transcribe_segments call with its log and progress recorded, the seam of
// a test (a given client, one base URL for every host, a fixed clock,
// retries that never sleep), a tone recording, and answers built by hand.
#pragma once

#include "net/http_client.h"
#include "providers/asr_provider.h"
#include "providers/service_seam.h"
#include "support/instant_retries.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qiravox::test {

// 2024-05-01T08:30:00.750Z (Unix 1714552200); nonces "nonce-1", "nonce-2",
// ...; UUIDs "uuid-1", ...; a steady clock that only waits advance.
inline ServiceClock fixed_clock() {
    auto uuids = std::make_shared<int>(0);
    auto nonces = std::make_shared<int>(0);
    auto steady = std::make_shared<std::chrono::steady_clock::time_point>();
    const auto t = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{8} +
                   std::chrono::minutes{30} + std::chrono::milliseconds{750};
    return {.now = [t] { return std::chrono::system_clock::time_point(t); },
            .steady_now = [steady] { return *steady; },
            .wait =
                [steady](std::chrono::milliseconds d, const std::stop_token& stop) {
                    *steady += d;
                    return stop.stop_requested();
                },
            .uuid = [uuids] { return "uuid-" + std::to_string(++*uuids); },
            .nonce = [nonces] { return "nonce-" + std::to_string(++*nonces); }};
}

// Every host at `base`; retries wait no time (`waits` records how long they
// would have).
inline ServiceSeam seam_for(std::shared_ptr<HttpClient> http, const std::string& base,
                            const InstantRetries& waits = {}) {
    return {.http = std::move(http),
            .base_url = base,
            .auth_url = base,
            .clock = fixed_clock(),
            .retry = waits.policy()};
}

inline HttpResponse http_answer(long status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

inline HttpResponse transport_failure(std::string error,
                                      HttpFailure failure = HttpFailure::Timeout) {
    HttpResponse r;
    r.error = std::move(error);
    r.failure = failure;
    return r;
}

inline std::string header_of(const HttpRequest& req, const std::string& name) {
    for (const auto& [k, v] : req.headers)
        if (k == name)
            return v;
    return "<absent>";
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    return all;
}

// `seconds` of a quiet 440 Hz tone, 16 kHz mono 16-bit, as dir/rec.wav.
inline std::filesystem::path write_recording(const TempDir& dir, double seconds) {
    const auto path = dir / "rec.wav";
    WavBuilder(16000, 1).tone(static_cast<std::int64_t>(seconds * 16000), 440.0, 3000).write(path);
    return path;
}

// What one transcribe_segments call gave, with its log lines and progress.
struct SegmentRun {
    std::vector<TimedText> items;
    int failed = 0;
    Outcome outcome = Outcome::done;
    std::vector<std::pair<std::string, std::string>> learned;
    std::vector<std::string> log;
    std::vector<std::pair<int, int>> progress;

    bool stopped() const { return outcome == Outcome::stopped; }
};

// Recognises `segs` of `wav`; `stop` is requested right after progress
// report number `stop_after_progress` (0: never).
inline SegmentRun run_segments(ASRProvider& asr, const std::filesystem::path& wav,
                               const std::vector<SpeechSegment>& segs,
                               const std::string& model = "", std::size_t stop_after_progress = 0,
                               std::stop_source stop = {}) {
    SegmentRun r;
    Recognition rec = asr.transcribe_segments(
        wav, segs, model, "自动", [&](const std::string& line) { r.log.push_back(line); },
        [&](int done, int total) {
            r.progress.emplace_back(done, total);
            if (r.progress.size() == stop_after_progress)
                stop.request_stop();
        },
        stop.get_token());
    r.items = std::move(rec.items);
    r.failed = rec.failed;
    r.outcome = rec.outcome;
    r.learned = std::move(rec.learned);
    return r;
}

} // namespace qiravox::test
