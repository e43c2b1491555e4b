// The one retry loop: which verdicts are asked again, the jittered back-off,
// the log line, and a stop that ends a wait at once.
#include "common/app_error.h"
#include "providers/request_retry.h"
#include "support/instant_retries.h"

#include <gtest/gtest.h>
#include <thread>

namespace qiravox {
namespace {

using namespace std::chrono_literals;

// An attempt that answers from a script; the last verdict repeats.
struct ScriptedAttempts {
    // Must hold at least one verdict, since the index is limited to size() - 1, which wraps round
    // to a huge value for an empty script.
    std::vector<Verdict> script;
    // Counts every try, the first included. Tests pass the object through std::ref, because a copy
    // would do the counting and leave this at 0.
    int calls = 0;
    Verdict operator()() {
        // With the script {BUSY} the fourth call has calls = 3 and size() - 1 = 0, so it answers
        // BUSY again.
        const std::size_t i =
            std::min<std::size_t>(static_cast<std::size_t>(calls), script.size() - 1);
        ++calls;
        return script[i];
    }
};

const Verdict DONE{};
const Verdict BUSY{AnswerKind::Transient, "HTTP 503"};
const Verdict SLOW_DOWN{AnswerKind::RateLimited, "HTTP 429"};
const Verdict BAD{AnswerKind::Permanent, "bad request"};
// Its reason is what ask_with_retries raises as the error's message.
const Verdict REFUSED{AnswerKind::CredentialsRefused, "密钥被拒绝"};

TEST(WithRetries, TriesAgainOnlyWhatMayPassAndWaitsLongerEachTime) {
    // `attempts` counts all tries, so 4 means the first one and three retries. A DONE placed after
    // a permanent or refused verdict is never to be reached: a loop that wrongly retried would end
    // as Done with one call too many.
    const struct {
        const char* name;
        std::vector<Verdict> script;
        int attempts;
        AnswerKind final_kind;
    } cases[] = {
        {"done at once", {DONE}, 1, AnswerKind::Done},
        {"busy twice, then done", {BUSY, SLOW_DOWN, DONE}, 3, AnswerKind::Done},
        {"busy for good", {BUSY}, 4, AnswerKind::Transient},
        {"rate-limited for good", {SLOW_DOWN}, 4, AnswerKind::RateLimited},
        {"permanent", {BAD, DONE}, 1, AnswerKind::Permanent},
        {"busy, then permanent", {BUSY, BAD, DONE}, 2, AnswerKind::Permanent},
        {"credentials refused", {REFUSED, DONE}, 1, AnswerKind::CredentialsRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so its list of waits holds this case's alone.
        test::InstantRetries instant;
        ScriptedAttempts attempts{c.script};
        std::vector<RetryNotice> notices;
        const Verdict v = with_retries(instant.policy(), {}, std::ref(attempts),
                                       [&](const RetryNotice& n) { notices.push_back(n); });
        EXPECT_EQ(attempts.calls, c.attempts);
        EXPECT_EQ(v.kind, c.final_kind);
        // One wait lies between two tries, so n tries make n - 1 waits. These two are ASSERTs
        // because the loop below indexes both lists.
        ASSERT_EQ(instant.waits->size(), static_cast<std::size_t>(c.attempts - 1));
        ASSERT_EQ(notices.size(), instant.waits->size());
        // The base doubles with each retry, and the jitter may move it by a fifth either way: 800
        // to 1200 ms, then 1600 to 2400 ms, then 3200 to 4800 ms.
        const std::chrono::milliseconds bases[] = {1000ms, 2000ms, 4000ms};
        for (std::size_t k = 0; k < notices.size(); ++k) {
            EXPECT_EQ(notices[k].retry, static_cast<int>(k + 1));
            EXPECT_EQ(notices[k].retries, 3);
            EXPECT_EQ(notices[k].delay, (*instant.waits)[k]);
            // The notice carries the verdict that caused the retry. The index is limited as in
            // ScriptedAttempts: for {BUSY} the third notice, k = 2, is compared with script[0].
            EXPECT_EQ(notices[k].verdict.reason, c.script[std::min(k, c.script.size() - 1)].reason);
            EXPECT_GE(notices[k].delay, bases[k] * 8 / 10);
            EXPECT_LE(notices[k].delay, bases[k] * 12 / 10);
        }
    }
}

TEST(WithRetries, JitterSpreadsTheDelaysOnBothSidesOfTheBase) {
    // Shared by all the rounds, so the waits pile up: each round is busy once and adds one wait on
    // the 1000 ms base, 200 in all.
    test::InstantRetries instant;
    for (int i = 0; i < 200; ++i) {
        ScriptedAttempts attempts{{BUSY, DONE}};
        with_retries(instant.policy(), {}, std::ref(attempts));
    }
    ASSERT_EQ(instant.waits->size(), 200u);
    const auto [lo, hi] = std::minmax_element(instant.waits->begin(), instant.waits->end());
    EXPECT_GE(*lo, 800ms);
    // The outer limits hold for any jitter of up to a fifth. This bound and the one at 1050 ms
    // fail if the delay stays at the base or moves to one side only.
    EXPECT_LT(*lo, 950ms);
    EXPECT_LE(*hi, 1200ms);
    EXPECT_GT(*hi, 1050ms);
}

TEST(WithRetries, AStopEndsTheTriesWithoutWaiting) {
    test::InstantRetries instant;
    std::stop_source stop;
    ScriptedAttempts attempts{{BUSY, DONE}};
    // The try comes back busy with the stop already requested, so the loop must throw before it
    // starts a wait; the empty list of waits below shows that it did.
    EXPECT_THROW(with_retries(instant.policy(), stop.get_token(),
                              [&] {
                                  stop.request_stop(); // arrives while the request is under way
                                  return attempts();
                              }),
                 JobStopped);
    EXPECT_EQ(attempts.calls, 1);
    EXPECT_TRUE(instant.waits->empty());

    // An answer that needs no retry is kept, stop or not.
    ScriptedAttempts done{{DONE}};
    // The token is already stopped when this call begins, and the attempt is still made. A stop is
    // therefore looked at only once an answer has failed.
    EXPECT_EQ(with_retries(instant.policy(), stop.get_token(), std::ref(done)).kind,
              AnswerKind::Done);
}

// A failed last try, or a permanent failure, that comes with a stop is the
// stop's doing: it ends as stopped, never as the failure.
TEST(WithRetries, AStopDuringTheLastTryEndsAsStoppedNotAsItsFailure) {
    // Without the stop, the first two cases would return their verdict and the third would raise
    // the refusal as an error.
    const struct {
        const char* name;
        std::vector<Verdict> script;
        int stop_at; // the try during which the stop arrives, from 1
    } cases[] = {
        {"last of four busy tries", {BUSY}, 4},
        {"permanent answer", {BAD}, 1},
        {"refused credentials", {REFUSED}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::InstantRetries instant;
        std::stop_source stop;
        ScriptedAttempts attempts{c.script};
        EXPECT_THROW(ask_with_retries(instant.policy(), stop.get_token(), {}, 1,
                                      [&] {
                                          // attempts() raises the count itself, so before the call
                                          // the number of the current try is calls + 1. The stop
                                          // is thus set before the verdict is returned.
                                          if (attempts.calls + 1 == c.stop_at)
                                              stop.request_stop();
                                          return attempts();
                                      }),
                     JobStopped);
        EXPECT_EQ(attempts.calls, c.stop_at);
    }
}

TEST(WithRetries, AStopDuringTheRealBackOffWaitEndsItAtOnce) {
    // Wait n follows try n, so a stop in wait 3 leaves three tries made and the fourth never sent.
    for (const int stop_in_wait : {1, 3}) { // the first wait, and the last before the last try
        SCOPED_TRACE(stop_in_wait);
        std::stop_source stop;
        ScriptedAttempts attempts{{BUSY}};
        RetryPolicy policy; // real waits: 4 s where the stop comes, 1 ms elsewhere
        policy.delays = {std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                         std::chrono::milliseconds(1)};
        policy.delays[static_cast<std::size_t>(stop_in_wait - 1)] = std::chrono::seconds(4);
        // Declared after the stop source it uses, so it is joined before that is destroyed. The
        // 300 ms leave time for the short waits and the first tries, so that the stop falls into
        // the 4 s wait.
        std::jthread stopper([&] {
            std::this_thread::sleep_for(300ms);
            stop.request_stop();
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(with_retries(policy, stop.get_token(), std::ref(attempts)), JobStopped);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(attempts.calls, stop_in_wait);
        // A stop noticed only at the end of the 4 s wait would go well past this limit.
        EXPECT_LT(elapsed, 2s);
    }
}

TEST(AskWithRetries, LogsEachRetryAndRaisesRefusedCredentials) {
    test::InstantRetries instant;
    RetryPolicy policy = instant.policy();
    // Without jitter the delays are exactly the bases, so the log lines can be compared as whole
    // texts.
    policy.jitter = 0.0;
    std::vector<std::string> log;
    const auto log_fn = [&](const std::string& line) { log.push_back(line); };

    ScriptedAttempts attempts{{BUSY, SLOW_DOWN, DONE}};
    const Verdict v = ask_with_retries(policy, {}, log_fn, 3, std::ref(attempts));
    EXPECT_EQ(v.kind, AnswerKind::Done);
    // One line per retry and none for the success. The 3 in "第 3 段" is the number passed in the
    // call, while the 3 in "1/3" is the number of retries allowed.
    EXPECT_EQ(
        log, (std::vector<std::string>{"[WARN] 第 3 段请求失败（HTTP 503），1.0 秒后重试（1/3）",
                                       "[WARN] 第 3 段请求失败（HTTP 429），2.0 秒后重试（2/3）"}));

    ScriptedAttempts refused{{REFUSED}};
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well.
    try {
        ask_with_retries(policy, {}, log_fn, 1, std::ref(refused));
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), "密钥被拒绝");
    }

    std::stop_source stop;
    // Here the stop is there before the first try; the busy answer then ends as stopped.
    stop.request_stop();
    ScriptedAttempts busy{{BUSY}};
    EXPECT_THROW(ask_with_retries(policy, stop.get_token(), log_fn, 1, std::ref(busy)), JobStopped);
}

TEST(TransportVerdict, NoResponseAndServerTroubleAreWorthAnotherTry) {
    // A request that got no response: it has a failure kind and an error text, and no status is
    // set.
    const auto failed = [](HttpFailure f) {
        HttpResponse r;
        r.error = "curl text";
        r.failure = f;
        return r;
    };
    const auto status = [](long code) {
        HttpResponse r;
        r.status = code;
        return r;
    };
    // An empty kind means that the transport has no verdict and the answer is left to the caller
    // to judge, as with 401 and 404. Rows 500 and 599 are the two ends of the server-error range.
    // A failure of kind Other is not retried, although no response came.
    const struct {
        const char* name;
        HttpResponse response;
        std::optional<AnswerKind> kind;
    } cases[] = {
        {"refused", failed(HttpFailure::ConnectionRefused), AnswerKind::Transient},
        {"reset", failed(HttpFailure::ConnectionReset), AnswerKind::Transient},
        {"dns", failed(HttpFailure::Dns), AnswerKind::Transient},
        {"tls handshake", failed(HttpFailure::TlsHandshake), AnswerKind::Transient},
        {"time-out", failed(HttpFailure::Timeout), AnswerKind::Transient},
        {"other", failed(HttpFailure::Other), AnswerKind::Permanent},
        {"429", status(429), AnswerKind::RateLimited},
        {"500", status(500), AnswerKind::Transient},
        {"503", status(503), AnswerKind::Transient},
        {"599", status(599), AnswerKind::Transient},
        {"200", status(200), std::nullopt},
        {"401", status(401), std::nullopt},
        {"404", status(404), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Verdict> v = transport_verdict(c.response);
        // An ASSERT, so that below a verdict on one side means a kind on the other and *c.kind can
        // be read.
        ASSERT_EQ(v.has_value(), c.kind.has_value());
        if (v) {
            EXPECT_EQ(v->kind, *c.kind);
        }
    }
    // The reason is the error text when there was no response, and otherwise built from the
    // status.
    EXPECT_EQ(transport_verdict(failed(HttpFailure::Timeout))->reason, "curl text");
    EXPECT_EQ(transport_verdict(status(502))->reason, "HTTP 502");
}

} // namespace
} // namespace qiravox
