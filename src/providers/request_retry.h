// Asking a service again after a transient failure. Each provider classifies
// one answer into a Verdict next to its wire format; with_retries is the one
// loop that turns those verdicts into tries, back-off waits and the retry log
// line. Any thread: the loop keeps no state between calls.
#pragma once

#include "common/stop.h"
#include "net/http_client.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

// How one answer is to be taken. RateLimited is a Transient failure that
// says the caller asks too often; both are tried again.
enum class AnswerKind { Done, Transient, RateLimited, CredentialsRefused, Permanent };

struct Verdict {
    AnswerKind kind = AnswerKind::Done;
    std::string reason; // readable, for the log and the failure message; empty when Done

    bool retryable() const {
        return kind == AnswerKind::Transient || kind == AnswerKind::RateLimited;
    }
};

// Waits `delay` unless a stop comes first; true when the stop ended the wait.
using RetryWait = std::function<bool(std::chrono::milliseconds, const std::stop_token&)>;

// One delay per retry: 3 retries after 1 s, 2 s and 4 s, each moved by up
// to ±20 %. Tests replace `wait` so that they never sleep.
struct RetryPolicy {
    std::vector<std::chrono::milliseconds> delays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                  std::chrono::seconds(4)};
    double jitter = 0.2;
    RetryWait wait = [](std::chrono::milliseconds delay, const std::stop_token& stop) {
        return wait_unless_stopped(stop, delay);
    };

    int retries() const { return static_cast<int>(delays.size()); }
};

// What the loop tells before it waits: retry `retry` of `retries` follows
// after `delay` because of `verdict`.
struct RetryNotice {
    int retry = 0;
    int retries = 0;
    std::chrono::milliseconds delay{0};
    Verdict verdict;
};

// Paces the tries of requests that run side by side. A try first waits for a
// free slot and holds it while its request is under way; it gives the slot
// back with its verdict (none when the try threw), before any back-off wait,
// so that a rate-limited answer can lower the number of slots before the
// retry. Any thread.
class RequestPacer {
  public:
    virtual ~RequestPacer() = default;
    // Waits for a free slot and returns its ticket; throws JobStopped when a
    // stop comes first.
    virtual std::uint64_t acquire(const std::stop_token& stop) = 0;
    virtual void release(std::uint64_t ticket, const Verdict* verdict) = 0;
};

// Calls `attempt` until its verdict is not retryable or the retries are used
// up, waiting the policy's jittered delay before each retry and calling
// `on_retry` (may be empty) just before that wait; the verdict of the last
// try. Throws JobStopped for a stop seen at any point: during a try (the
// request), while waiting for a slot of `pacer` (may be null: no pacing),
// during a wait, and after a try whose answer is not Done, the last one
// included: a failure that comes with a stop is the stop's doing. The
// attempt keeps whatever it received (the response) itself.
Verdict with_retries(const RetryPolicy& policy, const std::stop_token& stop,
                     const std::function<Verdict()>& attempt,
                     const std::function<void(const RetryNotice&)>& on_retry = {},
                     RequestPacer* pacer = nullptr);

// with_retries for the request `what` names ("第 3 段请求", "豆包语音识别请求"),
// each retry logged through `log` (may be empty) with retry_log_line.
// Throws AppError carrying the verdict's reason when the service refuses
// the credentials, JobStopped as with_retries. Each try holds a slot of
// `pacer` when one is given.
Verdict ask_with_retries(const RetryPolicy& policy, const std::stop_token& stop,
                         const std::function<void(const std::string&)>& log,
                         const std::string& what, const std::function<Verdict()>& attempt,
                         RequestPacer* pacer = nullptr);

// The same for the request of segment `segment_no` (1-based, as the log
// counts): "第 {segment_no} 段请求".
Verdict ask_with_retries(const RetryPolicy& policy, const std::stop_token& stop,
                         const std::function<void(const std::string&)>& log, int segment_no,
                         const std::function<Verdict()>& attempt, RequestPacer* pacer = nullptr);

// "[WARN] {what}失败（{reason}），{s} 秒后重试（{k}/{n}）", the delay in
// seconds with one decimal.
std::string retry_log_line(const std::string& what, const RetryNotice& notice);

// retry_log_line of "第 {segment_no} 段请求".
std::string retry_log_line(int segment_no, const RetryNotice& notice);

// The verdict a response earns before its body is read: no response at
// all (connection refused or reset, DNS, TLS handshake and time-out are
// transient, anything else permanent), HTTP 429 (rate-limited) or 5xx
// (transient). None when the body has to decide.
std::optional<Verdict> transport_verdict(const HttpResponse& response);

} // namespace qiravox
