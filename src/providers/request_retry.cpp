/*
 * Runs a request attempt repeatedly until its verdict is final. with_retries drives the loop:
 * paced_try takes a slot, runs the attempt and returns the slot, then the loop either hands back
 * the verdict or announces and waits out a jittered delay. ask_with_retries adds logging and turns
 * refused credentials into an exception. transport_verdict classifies failures that show before
 * the body is read.
 */
#include "providers/request_retry.h"

#include "common/app_error.h"

#include <cstdio>
#include <random>

namespace qiravox {

namespace {

// `base` moved by a uniform share of ±`jitter`; each thread draws from its
// own engine, so parallel callers need no lock.
std::chrono::milliseconds jittered(std::chrono::milliseconds base, double jitter) {
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_real_distribution<double> factor(1.0 - jitter, 1.0 + jitter);
    // The cast truncates, so adding 0.5 rounds to the nearest millisecond. A 1000 ms base with
    // jitter 0.2 comes out between 800 and 1200 ms.
    return std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(base.count()) * factor(engine) + 0.5));
}

std::string segment_request(int segment_no) {
    return "第 " + std::to_string(segment_no) + " 段请求";
}

bool transient_failure(HttpFailure failure) {
    switch (failure) {
    case HttpFailure::ConnectionRefused:
    case HttpFailure::ConnectionReset:
    case HttpFailure::Dns:
    case HttpFailure::TlsHandshake:
    case HttpFailure::Timeout:
        return true;
    case HttpFailure::None:
    case HttpFailure::Other:
        return false;
    }
    return false;
}

// One try, holding a slot of `pacer` (when given) for its time.
Verdict paced_try(RequestPacer* pacer, const std::stop_token& stop,
                  const std::function<Verdict()>& attempt) {
    if (!pacer)
        return attempt();
    // If acquire throws, no slot is held and none is given back. Once a ticket exists, either path
    // below releases it exactly once; a missed release would keep the slot occupied.
    const std::uint64_t ticket = pacer->acquire(stop);
    Verdict verdict;
    try {
        verdict = attempt();
    } catch (...) {
        pacer->release(ticket, nullptr);
        throw;
    }
    pacer->release(ticket, &verdict);
    return verdict;
}

} // namespace

Verdict with_retries(const RetryPolicy& policy, const std::stop_token& stop,
                     const std::function<Verdict()>& attempt,
                     const std::function<void(const RetryNotice&)>& on_retry, RequestPacer* pacer) {
    const int retries = policy.retries();
    for (int retry = 1;; ++retry) {
        Verdict verdict = paced_try(pacer, stop, attempt);
        // Tested before the stop, so an answer that has already arrived is kept even when a stop
        // came meanwhile.
        if (verdict.kind == AnswerKind::Done)
            return verdict;
        throw_if_stopped(stop);
        // This check also keeps the index below in range. With three delays, retry runs 1, 2, 3
        // and reads delays 0, 1, 2; a fourth failed try meets retry = 4 and returns its verdict.
        if (!verdict.retryable() || retry > retries)
            return verdict;
        RetryNotice notice{
            retry, retries,
            jittered(policy.delays[static_cast<std::size_t>(retry - 1)], policy.jitter), verdict};
        if (on_retry)
            on_retry(notice);
        if (policy.wait(notice.delay, stop))
            throw JobStopped{};
    }
}

Verdict ask_with_retries(const RetryPolicy& policy, const std::stop_token& stop,
                         const std::function<void(const std::string&)>& log,
                         const std::string& what, const std::function<Verdict()>& attempt,
                         RequestPacer* pacer) {
    Verdict verdict = with_retries(
        policy, stop, attempt,
        [&](const RetryNotice& notice) {
            if (log)
                log(retry_log_line(what, notice));
        },
        pacer);
    // Refused credentials are not retryable, so this follows the try that met them without a
    // further wait. Other failures go back to the caller as a verdict.
    if (verdict.kind == AnswerKind::CredentialsRefused)
        throw AppError(verdict.reason);
    return verdict;
}

Verdict ask_with_retries(const RetryPolicy& policy, const std::stop_token& stop,
                         const std::function<void(const std::string&)>& log, int segment_no,
                         const std::function<Verdict()>& attempt, RequestPacer* pacer) {
    return ask_with_retries(policy, stop, log, segment_request(segment_no), attempt, pacer);
}

std::string retry_log_line(const std::string& what, const RetryNotice& notice) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  static_cast<double>(notice.delay.count()) / 1000.0);
    return "[WARN] " + what + "失败（" + notice.verdict.reason + "），" + seconds + " 秒后重试（" +
           std::to_string(notice.retry) + "/" + std::to_string(notice.retries) + "）";
}

std::string retry_log_line(int segment_no, const RetryNotice& notice) {
    return retry_log_line(segment_request(segment_no), notice);
}

std::optional<Verdict> transport_verdict(const HttpResponse& response) {
    // Transport comes first, since the status means something only when a response arrived.
    if (!response.transport_ok())
        return Verdict{transient_failure(response.failure) ? AnswerKind::Transient
                                                           : AnswerKind::Permanent,
                       response.error};
    // Kept apart from the 5xx case so that a pacer can tell a rate limit from a server fault; both
    // are retried.
    if (response.status == 429)
        return Verdict{AnswerKind::RateLimited, "HTTP 429"};
    if (response.status >= 500 && response.status <= 599)
        return Verdict{AnswerKind::Transient, "HTTP " + std::to_string(response.status)};
    return std::nullopt;
}

} // namespace qiravox
