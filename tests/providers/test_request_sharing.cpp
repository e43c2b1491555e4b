// What requests running side by side share: the in-flight limit that
// adapts to rate-limited answers, the one access token that only the first
// request that needs it fetches, and the tokens a batch keeps across its
// files.
#include "common/stop.h"
#include "providers/batch_tokens.h"
#include "providers/in_flight_limit.h"
#include "providers/shared_token.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

namespace qiravox {
namespace {

using namespace std::chrono_literals;

const Verdict DONE{};
const Verdict BUSY{AnswerKind::Transient, "HTTP 503"};
// Only this kind lowers the limit. DONE and BUSY both count as calm answers in the cases below.
const Verdict SLOW_DOWN{AnswerKind::RateLimited, "HTTP 429"};

struct LimitProbe {
    explicit LimitProbe(int max) : limit(max, [this](int n) { changes.push_back(n); }) {}

    // One request sent and answered with `verdict`.
    void answer(const Verdict& verdict) { limit.release(limit.acquire({}), &verdict); }

    // Has to stand before `limit`, whose callback writes to it. The callback holds `this`, so a
    // probe must stay where it was built.
    std::vector<int> changes;
    InFlightLimit limit;
};

TEST(InFlightLimit, HalvesOnRateLimitsAndGrowsBackAfterTwentyCalmAnswers) {
    // `changes` lists each new limit as it is reported. From 5 the halves are 3, 2 and 1, and the
    // last two of the five refusals report nothing, as 1 is the floor. In the case that starts the
    // count again, 38 calm answers never make twenty in a row, so the limit stays at 1.
    const struct {
        const char* name;
        int max;
        std::vector<std::pair<Verdict, int>> answers; // verdict, how many in a row
        std::vector<int> changes;
    } cases[] = {
        {"calm answers leave it at the maximum", 4, {{DONE, 60}}, {}},
        {"halves, rounding up, never below 1", 5, {{SLOW_DOWN, 5}}, {3, 2, 1}},
        {"one step back per twenty calm answers", 4, {{SLOW_DOWN, 2}, {DONE, 40}}, {2, 1, 2, 3}},
        {"nineteen are not enough", 4, {{SLOW_DOWN, 1}, {DONE, 19}}, {2}},
        {"a rate limit starts the count again",
         4,
         {{SLOW_DOWN, 1}, {DONE, 19}, {SLOW_DOWN, 1}, {DONE, 19}},
         {2, 1}},
        {"busy answers are not rate limits", 4, {{SLOW_DOWN, 1}, {BUSY, 20}}, {2, 3}},
        {"never above the maximum", 2, {{SLOW_DOWN, 1}, {DONE, 100}}, {1, 2}},
        {"a maximum of 1 never changes", 1, {{SLOW_DOWN, 3}, {DONE, 40}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LimitProbe probe(c.max);
        // Each request is answered before the next is sent, so every refusal here belongs to a
        // request sent under the current limit and may lower it.
        for (const auto& [verdict, times] : c.answers)
            for (int i = 0; i < times; ++i)
                probe.answer(verdict);
        EXPECT_EQ(probe.changes, c.changes);
        // The limit in force must match the last one reported, or the maximum if none was.
        EXPECT_EQ(probe.limit.limit(), c.changes.empty() ? c.max : c.changes.back());
    }
}

TEST(InFlightLimit, RefusalsOfRequestsSentBeforeALoweringLowerItOnlyOnce) {
    LimitProbe probe(4);
    // The tickets tell the limit when each request was sent. All four are taken under the limit of
    // 4, the most that a single thread can hold without blocking itself.
    std::vector<std::uint64_t> tickets;
    for (int i = 0; i < 4; ++i)
        tickets.push_back(probe.limit.acquire({}));
    for (const std::uint64_t t : tickets)
        probe.limit.release(t, &SLOW_DOWN);
    // The first refusal halves 4 to 2. The other three tickets are older than that step and change
    // nothing; counted one by one, they would have brought the limit down to 1.
    EXPECT_EQ(probe.changes, std::vector<int>{2});

    // A request sent under the new limit and refused lowers it again.
    probe.answer(SLOW_DOWN);
    EXPECT_EQ(probe.changes, (std::vector<int>{2, 1}));
}

TEST(InFlightLimit, AWaitForASlotEndsAtOnceOnAStopAndWhenOneIsFree) {
    InFlightLimit limit(1, {});
    // Takes the only slot, so both threads below have to wait.
    const std::uint64_t held = limit.acquire({});

    std::stop_source stop;
    std::atomic<bool> stopped_wait = false;
    std::jthread stopped([&] {
        // The exception is caught inside the thread, since one that leaves a thread's function
        // ends the whole program.
        try {
            limit.acquire(stop.get_token());
        } catch (const JobStopped&) {
            stopped_wait = true;
        }
    });
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
    stopped.join();
    EXPECT_TRUE(stopped_wait);

    std::atomic<bool> got = false;
    // Its token can never be stopped, so only the release of the held slot lets it through. As the
    // limit is 1, its success also shows that the stopped wait took no slot with it.
    std::jthread waiter([&] {
        const std::uint64_t t = limit.acquire({});
        got = true;
        limit.release(t, &DONE);
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got);
    limit.release(held, &DONE);
    waiter.join();
    EXPECT_TRUE(got);
}

TEST(SharedToken, TheFirstRequestFetchesWhileTheOthersWaitForIt) {
    SharedToken token;
    std::atomic<int> fetches = 0;
    // Lets the eight threads go together, and the fetch takes 50 ms, so the others come to ask
    // while it is still running.
    std::latch start(8);
    // Sized before the threads start: each writes only its own element, so no lock is needed.
    std::vector<std::optional<std::string>> got(8);
    {
        // The inner block ends by joining all the threads, so the results are complete when they
        // are read below.
        std::vector<std::jthread> requests;
        for (std::size_t i = 0; i < got.size(); ++i)
            requests.emplace_back([&, i] {
                start.arrive_and_wait();
                got[i] = token.get({}, [&] {
                    ++fetches;
                    std::this_thread::sleep_for(50ms);
                    return std::optional<std::string>("tok-1");
                });
            });
    }
    EXPECT_EQ(fetches, 1);
    for (const auto& g : got)
        EXPECT_EQ(g, "tok-1");
}

TEST(SharedToken, ARefusedTokenIsRenewedOnceAndAFailedRenewalIsNotRepeated) {
    SharedToken token("tok-1");
    int fetches = 0;
    const auto fetch = [&] {
        ++fetches;
        return std::optional<std::string>("tok-" + std::to_string(fetches + 1));
    };
    // The caller names the token that was refused. A fetch is made only while that is still the
    // current one, so the second call finds "tok-2" in place and gets it.
    EXPECT_EQ(token.renew("tok-1", {}, fetch), "tok-2");
    // A request refused with the old token gets the new one without a fetch.
    EXPECT_EQ(token.renew("tok-1", {}, fetch), "tok-2");
    EXPECT_EQ(fetches, 1);

    int failed_fetches = 0;
    const auto fail = [&] {
        ++failed_fetches;
        return std::optional<std::string>();
    };
    // The second call gets the failure of the first without a fetch of its own, so many requests
    // refused together do not each ask again. The old token stays as the current one.
    EXPECT_EQ(token.renew("tok-2", {}, fail), std::nullopt);
    EXPECT_EQ(token.renew("tok-2", {}, fail), std::nullopt);
    EXPECT_EQ(failed_fetches, 1);
    EXPECT_EQ(token.current(), "tok-2");
}

TEST(SharedToken, AWaiterLeavesOnAStopAndAFetchThatThrowsReachesItsCaller) {
    SharedToken token;
    // One latch tells the test that the fetch is running, the other keeps it running. The call
    // further down therefore surely comes second and has to wait.
    std::latch fetching(1);
    std::latch may_end(1);
    std::jthread fetcher([&] {
        EXPECT_THROW(token.get({},
                               [&]() -> std::optional<std::string> {
                                   fetching.count_down();
                                   may_end.wait();
                                   throw std::runtime_error("refused");
                               }),
                     std::runtime_error);
    });
    fetching.wait();
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    // The fetch given here would succeed, so JobStopped shows that the waiter never ran it.
    EXPECT_THROW(token.get(stop.get_token(), [] { return std::optional<std::string>("x"); }),
                 JobStopped);
    // Needed for the test to end: until then the fetcher sits in its wait, and its jthread would
    // be joined for ever.
    may_end.count_down();
}

// A clock the test moves, and a fetch that counts its calls.
struct KeptTokens {
    BatchTokens::Clock::time_point now = BatchTokens::Clock::time_point{} + 1000h;
    int fetches = 0;
    // The clock reads `now` through `this`, so moving `now` is seen at once by the kept tokens.
    BatchTokens tokens{[this] { return now; }};

    // The expiry is worked out when the fetch runs, not when lasting() is called, so one Fetch can
    // be used again after the clock has moved. The running number in the token tells which fetch
    // it came from.
    BatchTokens::Fetch lasting(std::chrono::seconds life) {
        return [this, life]() -> std::optional<BatchTokens::Token> {
            ++fetches;
            return BatchTokens::Token{"t" + std::to_string(fetches), now + life};
        };
    }
};

TEST(BatchTokens, ATokenServesLaterCallersUntilFiveMinutesBeforeItExpires) {
    KeptTokens k;
    const auto fetch = k.lasting(3600s);
    EXPECT_EQ(k.tokens.get("baidu", fetch), "t1");
    // The token expires after 60:00 minutes. At 54:59 it is still served; two seconds later, at
    // 55:01, it is inside the last five minutes and a new one is fetched.
    k.now += 54min + 59s; // 5:01 left
    EXPECT_EQ(k.tokens.get("baidu", fetch), "t1");
    k.now += 2s; // 4:59 left
    EXPECT_EQ(k.tokens.get("baidu", fetch), "t2");
    EXPECT_EQ(k.tokens.get("aliyun", fetch), "t3"); // each key its own token
    EXPECT_EQ(k.tokens.get("baidu", fetch), "t2");
    // A token that says no lifetime is used once and not kept.
    EXPECT_EQ(k.tokens.get("once", k.lasting(0s)), "t4");
    EXPECT_EQ(k.tokens.get("once", k.lasting(0s)), "t5");
    // Tokens t1 to t5 in order, so the calls that returned a kept token made no fetch.
    EXPECT_EQ(k.fetches, 5);
}

TEST(BatchTokens, ARefusedTokenIsFetchedOnceAgainAndAFailedFetchKeepsNothing) {
    KeptTokens k;
    const auto fetch = k.lasting(24h);
    EXPECT_EQ(k.tokens.get("k", fetch), "t1");
    EXPECT_EQ(k.tokens.renew("k", "t1", fetch), "t2");
    // A late refusal of the old token gets the new one without a fetch.
    EXPECT_EQ(k.tokens.renew("k", "t1", fetch), "t2");
    EXPECT_EQ(k.tokens.get("k", fetch), "t2");
    EXPECT_EQ(k.fetches, 2);

    const BatchTokens::Fetch none = [] { return std::optional<BatchTokens::Token>(); };
    // Unlike SharedToken, which holds on to its old token here, a failed renewal drops it.
    EXPECT_EQ(k.tokens.renew("k", "t2", none), std::nullopt);
    const BatchTokens::Fetch throwing = []() -> std::optional<BatchTokens::Token> {
        throw std::runtime_error("refused");
    };
    // get() reaches the throwing fetch only because t2 is gone; a kept token would have been
    // returned without calling it.
    EXPECT_THROW(k.tokens.get("k", throwing), std::runtime_error);
    // The exception leaves nothing behind either, and the next call fetches. It gets t3 because
    // the two failing fetches do not raise the count.
    EXPECT_EQ(k.tokens.get("k", fetch), "t3");
}

} // namespace
} // namespace qiravox
