// How a provider talks to its service, the same shape for all four: the
// HTTP client, the base URLs, the clock and the ids that go into requests,
// the retry policy and how many requests may be in flight. Production seams
// come from each adapter (baidu_seam(), tencent_seam(), aliyun_seam(region),
// doubao_seam()); tests build their own with a local server, a scripted
// client, a fixed clock or waits that return at once. Nothing below a
// provider reads a global in their place.
#pragma once

#include "net/http_client.h"
#include "providers/request_retry.h"
#include "providers/upload_payload.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace qiravox {

// Where requests get their times and ids.
struct ServiceClock {
    // UTC wall clock: signatures and timestamps.
    std::function<std::chrono::system_clock::time_point()> now;
    // Monotonic clock: deadlines of a poll.
    std::function<std::chrono::steady_clock::time_point()> steady_now;
    // Waits between two polls of a task; true when a stop ended the wait.
    std::function<bool(std::chrono::milliseconds, const std::stop_token&)> wait;
    // A new random version-4 UUID, lower-case 8-4-4-4-12 (request ids).
    std::function<std::string()> uuid;
    // A signature nonce: the current Unix time in seconds with its
    // fractional part (microseconds), e.g. "1714552200.123456".
    std::function<std::string()> nonce;
};

// The system clocks, a real wait, random UUIDs and time nonces.
ServiceClock system_service_clock();

struct ServiceSeam {
    std::shared_ptr<HttpClient> http;
    std::string base_url; // scheme://host[:port] of the recognition service
    std::string auth_url; // scheme://host[:port] of its token service; empty when none
    // Said once per process in the log when the base URL is a stand-in for
    // the one asked for (a region served by another region's host).
    std::string base_url_note{};
    ServiceClock clock = system_service_clock();
    RetryPolicy retry{};
    int parallel_requests = 1; // requests in flight: segments recognised side by side
    // Without a byte moving for this long a request fails.
    std::chrono::milliseconds request_timeout{60000};
    // The cap of a request that carries a whole recording, whose upload may
    // last far longer than request_timeout on a slow line.
    std::chrono::milliseconds upload_timeout{std::chrono::hours(2)};
    // How the audio travels: production seams take it from the settings;
    // a seam built by hand sends the WAV as ever.
    UploadFormat upload = UploadFormat::Wav;
};

} // namespace qiravox
