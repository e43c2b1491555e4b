// Segments recognised side by side against local stand-ins of the three
// segment-wise services: results in segment order whatever order the
// answers come in, as many requests under way as asked for (strictly one
// after another with 1), fewer when the service says "too many requests",
// a stop that ends every request at once, and one token fetch per file.
#include "common/app_error.h"
#include "net/http_client.h"
#include "providers/aliyun/aliyun_asr.h"
#include "providers/baidu/baidu_asr.h"
#include "providers/tencent/tencent_asr.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "support/processes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "test_aliyun_fakes.h"
#include "test_segment_stand_in.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace qiravox {
namespace {

using namespace std::chrono_literals;
using test::SegmentStandIn;
using test::StandInBehaviour;
using test::Wire;

// A quarter second is exact in binary, so start and end times computed as multiples of it can be
// compared for equality.
constexpr double SEGMENT_S = 0.25;

// Back-off waits short enough for a test, long enough to be waits.
RetryPolicy quick_retries() {
    RetryPolicy policy;
    policy.delays = {10ms, 20ms, 40ms};
    return policy;
}

// Every host at `url`, the system clock, quick retries.
ServiceSeam seam_of(const std::string& url, int parallel) {
    return {.http = make_curl_client(),
            .base_url = url,
            .auth_url = url,
            .retry = quick_retries(),
            .parallel_requests = parallel};
}

// The log is handed to Aliyun alone; for the other two wires the argument has no effect.
std::unique_ptr<ASRProvider> provider_for(Wire wire, const std::string& url, int parallel,
                                          LogFn log = {}) {
    switch (wire) {
    case Wire::Baidu:
        return std::make_unique<BaiduASR>("appid", "api-key", "secret", seam_of(url, parallel));
    case Wire::Tencent:
        return std::make_unique<TencentASR>("AKIDtest", "secret", "ap-beijing",
                                            seam_of(url, parallel));
    case Wire::Aliyun:
        // The empty second argument is the token: with just the key pair, the provider has to
        // fetch one before it can recognise anything.
        return std::make_unique<AliyunASR>("appkey", "", "cn-shanghai", "ak-id", "ak-secret",
                                           std::move(log), seam_of(url, parallel));
    }
    // Reached only for a Wire value that has no case above.
    return nullptr;
}

// `n` segments of SEGMENT_S each, segment i marked by its first sample.
struct Recording {
    explicit Recording(int n) {
        test::WavBuilder wav;
        for (int i = 0; i < n; ++i) {
            // 0.25 s at 16 kHz is 4000 samples. Segment 0 has level 100 and segment 39 level 139,
            // so neighbouring segments differ.
            wav.level(static_cast<std::int64_t>(SEGMENT_S * 16000), 100 + i);
            segments.push_back({i * SEGMENT_S, (i + 1) * SEGMENT_S});
        }
        wav.write(path);
    }

    // What a complete run must return, with texts numbered from 0: segment 2 becomes {0.5, 0.75,
    // "第2段"}.
    std::vector<TimedText> expected_items() const {
        std::vector<TimedText> items;
        for (std::size_t i = 0; i < segments.size(); ++i)
            items.push_back({segments[i].start, segments[i].end, "第" + std::to_string(i) + "段"});
        return items;
    }

    // Must stay declared before path, whose initialiser uses it.
    test::TempDir dir;
    std::filesystem::path path = dir / "rec.wav";
    std::vector<SpeechSegment> segments;
};

// The result of one run together with what its callbacks received, in call order. The log stays
// empty when the caller passes a shared one.
struct WalkRun {
    Recognition rec;
    std::vector<std::string> log;
    std::vector<int> progress;
};

// Runs the whole recording through the provider and captures its reports. With shared_log, the
// lines go to the caller's vector, so they can be counted together with those the provider writes
// through its own log function.
WalkRun transcribe(ASRProvider& asr, const Recording& recording, std::stop_token stop = {},
                   std::vector<std::string>* shared_log = nullptr) {
    WalkRun run;
    std::mutex mutex; // the walk promises one call at a time; the lock checks nothing but races
    run.rec = asr.transcribe_segments(
        recording.path, recording.segments, "", "",
        [&](const std::string& line) {
            std::lock_guard lock(mutex);
            (shared_log ? *shared_log : run.log).push_back(line);
        },
        [&](int done, int total) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(total, static_cast<int>(recording.segments.size()));
            run.progress.push_back(done);
        },
        stop);
    return run;
}

// The expected progress, {1, 2, 3} for n = 3: done counts finished segments and rises by one per
// report, whichever segment was finished.
std::vector<int> one_to(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = i + 1;
    return v;
}

class EveryService : public ::testing::TestWithParam<Wire> {};

INSTANTIATE_TEST_SUITE_P(Parallel, EveryService,
                         ::testing::Values(Wire::Baidu, Wire::Tencent, Wire::Aliyun),
                         [](const auto& info) { return test::wire_name(info.param); });

TEST_P(EveryService, AnswersInAnyOrderGiveItemsInSegmentOrderWithNInFlight) {
    const Recording recording(40);
    SegmentStandIn service(GetParam(), {.max_delay = 40ms});
    const auto asr = provider_for(GetParam(), service.url(), 4);

    const WalkRun run = transcribe(*asr, recording);

    EXPECT_TRUE(run.rec.complete());
    EXPECT_EQ(run.rec.items, recording.expected_items());
    // Equality checks both sides: the limit of 4 is never exceeded, and it is really reached.
    EXPECT_EQ(service.max_in_flight(), 4);
    EXPECT_EQ(run.progress, one_to(40));
    // If no answer had overtaken another, the items check above would say nothing about putting
    // results back in order.
    const std::vector<int> answered = service.answer_order();
    EXPECT_FALSE(std::is_sorted(answered.begin(), answered.end()))
        << "the random delays should have let later segments overtake earlier ones";
    // An upper bound rather than an exact count, so that it also holds for a service that needs no
    // token fetch.
    EXPECT_LE(service.token_fetches(), 1);
}

TEST_P(EveryService, OneRequestAtATimeKeepsTheSegmentOrderStrictly) {
    const Recording recording(12);
    SegmentStandIn service(GetParam(), {.max_delay = 10ms});
    const auto asr = provider_for(GetParam(), service.url(), 1);

    const WalkRun run = transcribe(*asr, recording);

    EXPECT_EQ(run.rec.items, recording.expected_items());
    std::vector<int> in_order(12);
    for (int i = 0; i < 12; ++i)
        in_order[static_cast<std::size_t>(i)] = i;
    // Arrivals are compared rather than items, because items come back in segment order even when
    // requests overlap.
    EXPECT_EQ(service.arrivals(), in_order);
    EXPECT_EQ(service.overlapping(), 0);
    EXPECT_EQ(run.progress, one_to(12));
}

TEST_P(EveryService, TooManyRequestsHalveTheNumberInFlightUntilEveryTextIsIn) {
    const Recording recording(60);
    // Starting at 4 with a limit of 2 makes refusals certain to be provoked, and halving 4 once
    // lands exactly on the limit.
    SegmentStandIn service(GetParam(), {.max_delay = 20ms, .refuse_above = 2});
    const auto asr = provider_for(GetParam(), service.url(), 4);

    const WalkRun run = transcribe(*asr, recording);

    EXPECT_TRUE(run.rec.complete());
    EXPECT_EQ(run.rec.items, recording.expected_items());
    EXPECT_GT(service.rate_limited(), 0);
    EXPECT_EQ(service.max_answered_in_flight(), 2);

    // Down to 2 at the first refusal; after that it tries 3 now and then
    // (after twenty calm answers) and is sent back to 2.
    std::vector<int> changes;
    for (const std::string& line : run.log)
        if (line.starts_with("[INFO] 并发请求数调整为 "))
            changes.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), 2);
    // The changes must alternate 2, 3, 2, 3: odd positions are the cautious raises, even ones the
    // returns to 2.
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i], i % 2 == 1 ? 3 : 2) << "change " << i;
    // A raise needs twenty calm answers and there are 60 segments, so at most 60 / 20 = 3 raises
    // fit in the file.
    EXPECT_LE(std::count(changes.begin(), changes.end(), 3), 60 / 20);

    // The lines of one segment (its retries) stay together.
    std::map<std::string, std::pair<std::size_t, std::size_t>> spans;
    // Maps a segment's prefix, such as "[WARN] 第 7", to the indexes of its first and latest line.
    // A further line must directly follow the latest: lines at 4 and 5 pass, lines at 4 and 6
    // fail, whatever stands between them.
    for (std::size_t i = 0; i < run.log.size(); ++i) {
        const std::string& line = run.log[i];
        if (!line.starts_with("[WARN] 第 "))
            continue;
        const std::string segment = line.substr(0, line.find(" 段"));
        auto [it, fresh] = spans.try_emplace(segment, i, i);
        if (!fresh) {
            EXPECT_EQ(it->second.second, i - 1) << line;
            it->second.second = i;
        }
    }
    // Without a single warning, the loop above would have checked nothing.
    EXPECT_FALSE(spans.empty());
}

TEST_P(EveryService, AStopEndsEveryHangingRequestAtOnceAndLeavesNoThread) {
    const Recording recording(8);
    SegmentStandIn service(GetParam(), {.hang = true});
    const auto asr = provider_for(GetParam(), service.url(), 4);
    const int threads_before = test::thread_count();

    std::stop_source stop;
    std::chrono::steady_clock::time_point stop_requested;
    // Waits until all four requests hang, so the stop meets real transfers. A failed wait is
    // recorded but still leads to the stop; otherwise transcribe would have nothing to end it.
    std::jthread stopper([&] {
        EXPECT_TRUE(service.wait_in_flight(4, 10s));
        stop_requested = std::chrono::steady_clock::now();
        stop.request_stop();
    });
    const WalkRun run = transcribe(*asr, recording, stop.get_token());
    const auto returned = std::chrono::steady_clock::now();
    // Joining before the checks makes stop_requested readable without a race and takes this thread
    // out of the count below.
    stopper.join();

    EXPECT_LT(returned - stop_requested, 500ms);
    // Polls for up to two seconds, since a thread may need a moment to disappear after the call
    // has returned.
    EXPECT_TRUE(test::eventually([&] { return test::thread_count() == threads_before; },
                                 std::chrono::seconds(2)))
        << test::thread_count() << " threads, " << threads_before << " before";
    EXPECT_EQ(run.rec.outcome, Outcome::stopped);
    EXPECT_TRUE(run.rec.items.empty());
    EXPECT_TRUE(run.progress.empty());
    EXPECT_EQ(service.max_in_flight(), 4);
}

// A report of a worker that throws (here the caller's progress) ends the
// file with that error once every worker has ended, as a failed segment's
// error does; it never escapes a worker thread.
TEST(ParallelSegments, AReportThatThrowsEndsTheFileAndNotTheProgram) {
    const Recording recording(12);
    SegmentStandIn service(Wire::Baidu, {.max_delay = 5ms});
    const auto asr = provider_for(Wire::Baidu, service.url(), 4);
    std::atomic<int> reports = 0;
    try {
        asr->transcribe_segments(recording.path, recording.segments, "", "", {},
                                 [&](int, int) {
                                     // Throws on the third report alone; the counter is atomic
                                     // because reports come from worker threads.
                                     if (++reports == 3)
                                         throw std::runtime_error("报告失败");
                                 },
                                 {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "报告失败");
    }
    // No exact count: workers already under way may report again after the third call has thrown.
    EXPECT_GE(reports, 3);
}

TEST(ParallelSegments, RefusedCredentialsEndTheFileWithoutSendingTheRest) {
    const Recording recording(40);
    SegmentStandIn service(Wire::Aliyun, {.max_delay = 10ms});
    // A ready-made token without a key pair leaves the provider no means to fetch a new one, so
    // the refusal is final.
    AliyunASR asr("appkey", "stale", "cn-shanghai", "", "", {}, seam_of(service.url(), 4));

    EXPECT_THROW(transcribe(asr, recording), AppError);
    // Each of the four workers may have one request out before the refusal is known; the other 36
    // segments must not be sent.
    EXPECT_LE(service.arrivals().size(), 4u);
}

class AliyunTokens : public ::testing::Test {
  protected:
    test::SettingsSandbox m_sandbox;
    // Long enough to outlast the 20 requests after which the second test has its token refused,
    // leaving the refreshed token real work to do.
    Recording m_recording{50};
    std::vector<std::string> m_log;
};

TEST_F(AliyunTokens, AnAccessKeyPairAloneFetchesOneTokenForTheWholeFile) {
    SegmentStandIn service(Wire::Aliyun, {.max_delay = 10ms});
    const auto asr = provider_for(Wire::Aliyun, service.url(), 4);

    const WalkRun run = transcribe(*asr, m_recording);

    EXPECT_EQ(run.rec.items, m_recording.expected_items());
    // Four workers start without a token, yet they must share a single fetch.
    EXPECT_EQ(service.token_fetches(), 1);
    EXPECT_EQ(service.max_in_flight(), 4);
}

TEST_F(AliyunTokens, ATokenRefusedMidFileIsRefreshedOnceForEveryRequest) {
    SegmentStandIn service(Wire::Aliyun, {.max_delay = 10ms, .refuse_token_after = 20});
    const auto asr = provider_for(Wire::Aliyun, service.url(), 4,
                                  [this](const std::string& line) { m_log.push_back(line); });

    // The provider's own lines and those of the walk both go to m_log, so the count of refresh
    // lines below covers both sources.
    const WalkRun run = transcribe(*asr, m_recording, {}, &m_log);

    EXPECT_TRUE(run.rec.complete());
    EXPECT_EQ(run.rec.items, m_recording.expected_items());
    // One fetch at the start and one after the refusal. Several requests can be refused on the old
    // token at the same time; they have to share the new one instead of each fetching its own.
    EXPECT_EQ(service.token_fetches(), 2);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "[ALIYUN] 已自动刷新 Token（403）。"), 1);
    // Fatal when empty, because the next line reads the first entry. That entry pairs the settings
    // key with the second token, which is how the caller gets to know the refreshed value.
    ASSERT_FALSE(run.rec.learned.empty());
    EXPECT_EQ(run.rec.learned[0], (std::pair<std::string, std::string>{"aliyun_token", "tok-2"}));
}

} // namespace
} // namespace qiravox
