// AliyunASR over a scripted client: the gateway request, the reading of its
// answers, the token fetch and the refresh of a refused token.
#include "common/app_error.h"
#include "common/stop.h"
#include "providers/aliyun/aliyun_asr.h"
#include "settings/settings_file.h"
#include "support/env_guard.h"
#include "support/instant_retries.h"
#include "support/stop_on_warning.h"
#include "support/wav_builder.h"
#include "test_aliyun_fakes.h"

#include <gtest/gtest.h>
#include <thread>

namespace qiravox {
namespace {

using test::fixed_clock;
using test::header_of;
using test::http_answer;
using test::query_pairs;
using test::ScriptedHttp;
using test::SettingsSandbox;
using test::transport_failure;
using test::url_path;

constexpr const char* GATEWAY = "http://gateway.test";
// Expected when the provider has no token and no AccessKey id to fetch one with. The last case of
// NoTokenAndNoWayToFetchOneFailsBeforeAnyRecognition compares it whole.
constexpr const char* NO_TOKEN_MESSAGE =
    "阿里云需要 AppKey 与 Token（或提供 AK/SK 以便自动获取 Token）。";

// Tells recognition requests from token requests by path alone, so the host does not matter. The
// scripted services below treat whatever fails this check as a token request.
bool is_gateway(const HttpRequest& r) {
    return url_path(r.url) == "/stream/v1/asr";
}

// A 3-second 16 kHz recording and segments over it; the sandbox keeps the
// settings file and the credential store away from the real ones.
class AliyunAsrTest : public ::testing::Test {
  protected:
    // 48000 samples at 16 kHz make the 3 seconds. The file goes into the sandbox directory, where
    // run() reads it, and m_wav keeps the same samples so that pcm_of() can say what a request
    // body must hold.
    AliyunAsrTest() {
        m_wav.tone(48000, 440.0, 8000);
        m_wav.write(m_sandbox.dir() / "in.wav");
    }

    // Builds a provider wired to the scripted client, the fixed clock and the recorded retry
    // waits. The app key holds a space and a slash so that the request URL shows whether it was
    // escaped. An empty token makes the provider fetch one, which needs `ak`.
    std::unique_ptr<AliyunASR> provider(ScriptedHttp& http, std::string token, std::string ak,
                                        std::string sk) {
        // The deleter does nothing because the client belongs to the test, usually as a local
        // variable. It must therefore outlive the provider that holds this pointer.
        std::shared_ptr<HttpClient> shared(&http, [](HttpClient*) {});
        return std::make_unique<AliyunASR>(
            "app key/1", std::move(token), "cn-shanghai", std::move(ak), std::move(sk),
            [this](const std::string& line) { lines.push_back(line); },
            ServiceSeam{.http = shared,
                        .base_url = GATEWAY,
                        .auth_url = "http://token.test",
                        .clock = fixed_clock(),
                        .retry = m_waits.policy()});
    }

    // Runs the provider over in.wav and collects log lines and progress in the fixture. With
    // `stop_after_progress` at 0 no stop is requested here, since `progress` already has an entry
    // when the sizes are compared. A stop source passed by the caller shares its state with this
    // copy, so a stop requested elsewhere reaches the token handed over below.
    Recognition run(AliyunASR& asr, const std::vector<SpeechSegment>& segs,
                    std::size_t stop_after_progress = 0, std::stop_source stop = {}) {
        return asr.transcribe_segments(
            m_sandbox.dir() / "in.wav", segs, "中文通用", "自动",
            [this](const std::string& line) { lines.push_back(line); },
            [&](int done, int total) {
                // The entry is added before the comparison, so a limit of 3 requests the stop
                // inside the third callback. `progress` is not cleared between runs, so a test
                // that loops over cases and checks it clears it itself.
                progress.emplace_back(done, total);
                if (progress.size() == stop_after_progress)
                    stop.request_stop();
            },
            stop.get_token());
    }

    // The bytes expected for a span: 16000 samples a second, two bytes each. A start of 0.25 s
    // gives sample 4000 and byte 8000, and 0.75 s gives 24000 bytes. Doubling after the cast keeps
    // both numbers on a sample boundary.
    std::string pcm_of(double st, double dur) const {
        const auto from = static_cast<std::size_t>(st * 16000) * 2;
        return m_wav.pcm().substr(from, static_cast<std::size_t>(dur * 16000) * 2);
    }

    // Half-second segments without gaps: segments(3) gives 0.0–0.5, 0.5–1.0 and 1.0–1.5. Up to six
    // of them fit into the 3-second recording.
    static std::vector<SpeechSegment> segments(int n) {
        std::vector<SpeechSegment> segs;
        for (int i = 0; i < n; ++i)
            segs.push_back({0.5 * i, 0.5 * i + 0.5});
        return segs;
    }

    SettingsSandbox m_sandbox;
    // Hands the provider its retry policy and records each back-off wait, so a test can count the
    // waits.
    test::InstantRetries m_waits;
    test::WavBuilder m_wav;
    // Both log callbacks, the one given to the constructor and the one given to the call, append
    // here. The order of token messages and segment warnings can thus be compared in one list.
    std::vector<std::string> lines;
    std::vector<std::pair<int, int>> progress;
};

TEST_F(AliyunAsrTest, PostsRawPcmWithTokenHeaderAndFixedQuery) {
    ScriptedHttp http([](const HttpRequest&) {
        return http_answer(200, R"({"status":20000000,"result":" 北京的天气。 "})");
    });
    auto asr = provider(http, "tok", "", "");
    // The second segment is shorter than 0.2 s and is read for 0.2 s.
    const auto items = run(*asr, {{0.25, 1.0}, {2.0, 2.05}}).items;

    ASSERT_EQ(http.requests.size(), 2u);
    const HttpRequest& req = http.requests[0];
    EXPECT_EQ(req.method, "POST");
    // The whole URL is compared, so the order of the parameters counts too. The space must become
    // %20 and the slash %2F.
    EXPECT_EQ(req.url, std::string(GATEWAY) +
                           "/stream/v1/asr?appkey=app%20key%2F1&format=pcm&sample_rate=16000&"
                           "enable_punctuation_prediction=true&"
                           "enable_inverse_text_normalization=true");
    const HttpHeaders expected_headers = {{"X-NLS-Token", "tok"},
                                          {"Content-Type", "application/octet-stream"},
                                          {"Accept", "application/json"}};
    EXPECT_EQ(req.headers, expected_headers);
    EXPECT_EQ(req.timeout, std::chrono::seconds(60));
    // Only the segment's samples are sent, without a WAV header: 24000 bytes starting at byte 8000
    // of the recording's PCM data.
    EXPECT_EQ(req.body, pcm_of(0.25, 0.75));
    // The 0.05 s segment is widened to 0.2 s, which is 3200 samples or 6400 bytes.
    EXPECT_EQ(http.requests[1].body, pcm_of(2.0, 0.2));

    // The items keep the times that were asked for, so the second still ends at 2.05 although more
    // audio was sent. The spaces around the gateway's text are gone.
    const std::vector<TimedText> expected = {{0.25, 1.0, "北京的天气。"},
                                             {2.0, 2.05, "北京的天气。"}};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_TRUE(lines.empty());
}

struct AnswerCase {
    const char* name;
    HttpResponse answer;
    // An empty string is not a failure: the segment was recognised without text and still yields
    // an item. Without a value the test expects no item and a failed count of 1.
    std::optional<std::string> text; // none: the segment failed
    std::string log;                 // the last log line; empty for none
    // Counts the first request and its retries: 4 means one request and three retries, 1 means the
    // answer was final.
    std::size_t requests;
};

TEST_F(AliyunAsrTest, ReadsEachKindOfGatewayAnswer) {
    // Longer than the 200 characters of a body that the log may quote, so the "client error" case
    // shows the cut.
    const std::string long_body(300, 'x');
    // The log counts segments from 1 and prints their times with two decimals.
    const std::string failed = "[WARN] 第 1 段（0.00–1.00）识别失败：";
    // A list is joined with spaces and the result trimmed, so "你好" and "世界 " become "你好 世界"; the
    // full-width space before "好。" is trimmed as well. The status must be a JSON number, and the
    // same digits as text count as a failure. Only the HTTP 500 and the transport failure are
    // retried here.
    const AnswerCase cases[] = {
        {"result list", http_answer(200, R"({"status":20000000,"result":["你好","世界 "]})"),
         "你好 世界", "", 1},
        {"result text", http_answer(200, R"({"status":20000000,"result":"　好。"})"), "好。", "",
         1},
        {"result absent", http_answer(200, R"({"status":20000000})"), "", "", 1},
        {"result null", http_answer(200, R"({"status":20000000,"result":null})"), "", "", 1},
        {"status as text", http_answer(200, R"({"status":"20000000","result":"x"})"), std::nullopt,
         failed + R"(status=20000000 msg={"status":"20000000","result":"x"})", 1},
        {"other status", http_answer(200, R"({"status":40000002,"message":"坏"})"), std::nullopt,
         failed + R"(status=40000002 msg={"status":40000002,"message":"坏"})", 1},
        {"speech too long", http_answer(400, R"({"status":41010104,"message":"TOO_LONG_SPEECH"})"),
         std::nullopt, failed + R"(http 400 body={"status":41010104,"message":"TOO_LONG_SPEECH"})",
         1},
        {"client error", http_answer(400, long_body), std::nullopt,
         failed + "http 400 body=" + long_body.substr(0, 200), 1},
        {"server error", http_answer(500, long_body), std::nullopt, failed + "HTTP 500", 4},
        {"result of another kind", http_answer(200, R"({"status":20000000,"result":7})"),
         std::nullopt, failed + "阿里云返回的 result 格式无法识别。", 1},
        {"body not json", http_answer(200, "<html>"), std::nullopt,
         failed + "阿里云返回的内容不是 JSON 对象。", 1},
        {"transport failure", transport_failure("Operation timed out"), std::nullopt,
         failed + "Operation timed out", 4},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        progress.clear();
        // The same answer comes back for each request, so a retried case runs through all its
        // attempts and ends as a failure.
        ScriptedHttp http([&](const HttpRequest&) { return c.answer; });
        auto asr = provider(http, "tok", "", "");
        const Recognition rec = run(*asr, {{0.0, 1.0}});
        if (c.text) {
            EXPECT_EQ(rec.items, (std::vector<TimedText>{{0.0, 1.0, *c.text}}));
        } else {
            EXPECT_TRUE(rec.items.empty());
            EXPECT_EQ(rec.failed, 1);
        }
        // Only the last line is compared because the retried cases log a warning for each retry
        // before the final failure line.
        EXPECT_EQ(lines.empty() ? "" : lines.back(), c.log);
        EXPECT_EQ(http.requests.size(), c.requests);
        // A failed segment counts as done too, so progress reaches the total in each case.
        EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    }
}

// Each case ends with a good answer, so the segment succeeds once the earlier answers have been
// retried. A list of three answers must give three requests, two waits and two warnings.
TEST_F(AliyunAsrTest, BusyAndRateLimitAnswersAreAskedAgain) {
    const HttpResponse text = http_answer(200, R"({"status":20000000,"result":"好"})");
    const struct {
        const char* name;
        std::vector<HttpResponse> answers;
    } cases[] = {
        {"too many requests", {http_answer(400, R"({"status":40000005})"), text}},
        {"server error status", {http_answer(500, R"({"status":50000000})"), text}},
        {"server error status over HTTP 200, then 429",
         {http_answer(200, R"({"status":52010001})"), http_answer(429, ""), text}},
        {"connection reset",
         {transport_failure("Recv failure", HttpFailure::ConnectionReset), text}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // The recorder belongs to the fixture and is shared by the cases, so the waits of the
        // previous case must go before the count below.
        m_waits.waits->clear();
        std::size_t n = 0;
        // `n` moves on with each request, so a case must list one answer for each request it
        // expects.
        ScriptedHttp http([&](const HttpRequest&) { return c.answers[n++]; });
        auto asr = provider(http, "tok", "", "");
        const Recognition rec = run(*asr, {{0.0, 1.0}});
        EXPECT_EQ(rec.items, (std::vector<TimedText>{{0.0, 1.0, "好"}}));
        EXPECT_EQ(http.requests.size(), c.answers.size());
        EXPECT_EQ(m_waits.waits->size(), c.answers.size() - 1);
        ASSERT_EQ(lines.size(), c.answers.size() - 1);
        // rfind with position 0 matches only at the start of the line, which leaves the reason
        // inside the brackets open.
        EXPECT_EQ(lines[0].rfind("[WARN] 第 1 段请求失败（", 0), 0u) << lines[0];
    }
}

TEST_F(AliyunAsrTest, StopsBeforeTheNextSegmentAndSkipsSilentSpans) {
    ScriptedHttp http(
        [](const HttpRequest&) { return http_answer(200, R"({"status":20000000,"result":"a"})"); });
    // The stop is requested in the third progress callback, so {2.0, 2.5} is not started. The span
    // from 5.0 to 6.0 still gives an item with empty text and a progress step, which is why three
    // items need only two requests.
    auto asr = provider(http, "tok", "", "");
    // The second segment lies past the end of the recording: no bytes, no request.
    const Recognition rec = run(*asr, {{0.0, 0.5}, {5.0, 6.0}, {1.0, 1.5}, {2.0, 2.5}}, 3);
    const std::vector<TimedText> expected = {{0.0, 0.5, "a"}, {5.0, 6.0, ""}, {1.0, 1.5, "a"}};
    EXPECT_EQ(rec.items, expected);
    EXPECT_EQ(rec.outcome, Outcome::stopped);
    EXPECT_EQ(http.requests.size(), 2u);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));
}

// A scripted service that requests `stop` during request `at` (from 1) and
// leaves that request unanswered when it carries the stop request.
ScriptedHttp stopping_service(std::stop_source stop, std::size_t at) {
    // The count sits behind a shared pointer so that copies of the lambda go on with one count
    // instead of each starting its own.
    auto count = std::make_shared<std::size_t>(0);
    return ScriptedHttp([stop, at, count](const HttpRequest& r) mutable {
        if (++*count == at) {
            stop.request_stop();
            // The stop was requested just above, so this check shows whether the provider passed
            // its stop token on to the request. Without the token the request is answered
            // normally, and the tests that expect a stopped call fail.
            if (r.stop.stop_requested())
                throw JobStopped{};
        }
        if (!is_gateway(r))
            return http_answer(200, R"({"Token":{"Id":"temp"}})");
        return http_answer(200, R"({"status":20000000,"result":"a"})");
    });
}

TEST_F(AliyunAsrTest, AStopDuringASegmentsRequestEndsTheWalkWithoutAnErrorLine) {
    std::stop_source stop;
    // The stop falls into the request of the second segment. The first item is kept, the
    // interrupted segment adds neither an item nor a progress step, and the stop is not logged as
    // a failure.
    ScriptedHttp http = stopping_service(stop, 2);
    auto asr = provider(http, "tok", "", "");
    const Recognition rec = run(*asr, segments(3), 0, stop);
    EXPECT_EQ(rec.items, (std::vector<TimedText>{{0.0, 0.5, "a"}}));
    EXPECT_EQ(rec.outcome, Outcome::stopped);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_TRUE(lines.empty());
}

TEST_F(AliyunAsrTest, AStopDuringTheTokenFetchEndsTheCallAsStopped) {
    std::stop_source stop;
    ScriptedHttp http = stopping_service(stop, 1);
    auto asr = provider(http, "", "ak", "sk");
    // While the token is being fetched there is no partial result to return, so the exception
    // leaves the call. A stop during a segment is instead reported through `outcome`.
    EXPECT_THROW(run(*asr, segments(2), 0, stop), JobStopped);
    EXPECT_EQ(http.requests.size(), 1u);
    EXPECT_TRUE(progress.empty());
}

TEST_F(AliyunAsrTest, RefusedTokenWithoutAccessKeyEndsTheFileAtOnce) {
    // HTTP 400 with status 40000001 counts as a refused token. The AccessKey pair is empty, so no
    // refresh is possible and the second segment, which would meet the same refusal, is not sent.
    ScriptedHttp http([](const HttpRequest&) {
        return http_answer(400, R"({"status":40000001,"message":"Meta:ACCESS_DENIED"})");
    });
    auto asr = provider(http, "stale", "", "");
    try {
        run(*asr, segments(2));
        // Reached only when no exception came. A try block is used instead of EXPECT_THROW because
        // the message has to be compared too.
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), "阿里云鉴权失败：Meta:ACCESS_DENIED");
    }
    EXPECT_EQ(lines, std::vector<std::string>{"[ALIYUN] 未配置 AK/SK，无法自动刷新 Token。"});
    EXPECT_EQ(http.requests.size(), 1u);
}

struct RefusalCase {
    const char* name;
    HttpResponse refusal;
    bool refreshes;
};

// Segment 2 meets the refusal; with a refresh, segments 3 and 4 go out with
// the new token from the start and the settings keep it.
TEST_F(AliyunAsrTest, RefreshOfARefusedTokenServesTheLaterSegments) {
    // 401 and 403 mean a refused token whatever the body says, while 400 needs the number 40000001
    // in it. The last two cases fail only their own segment and cause no refresh. Each name must
    // start with the HTTP code, because the expected log line is built from its first three
    // characters.
    const RefusalCase cases[] = {
        {"401", http_answer(401, ""), true},
        {"403", http_answer(403, "Forbidden"), true},
        {"400 invalid token",
         http_answer(400, R"({"status":40000001,"message":"Meta:ACCESS_DENIED"})"), true},
        {"400 other status", http_answer(400, R"({"status":40000002,"message":"bad"})"), false},
        {"400 status as text", http_answer(400, R"({"status":"40000001"})"), false},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // The settings file is removed and written anew so that each case starts from the same
        // stored token.
        std::filesystem::remove(CFG_FILE);
        update_cfg([](SettingsMap& cfg) {
            cfg["aliyun_appkey"] = "app";
            cfg["aliyun_token"] = "old";
            cfg["last_model"] = "中文通用";
        });
        int gateway_calls = 0;
        ScriptedHttp http([&](const HttpRequest& r) {
            if (!is_gateway(r))
                return http_answer(200, R"({"Token":{"Id":"new"}})");
            // Only gateway calls are counted, so the token fetch does not shift the numbers. The
            // third call carries the segment at index 2, which the log calls segment 3.
            const bool refused = ++gateway_calls == 3;
            return refused ? c.refusal : http_answer(200, R"({"status":20000000,"result":"ok"})");
        });
        auto asr = provider(http, "old", "ak", "sk");
        const Recognition rec = run(*asr, segments(5));
        const std::vector<TimedText>& items = rec.items;

        // Turns the requests into a readable sequence. With a refresh, five segments take seven
        // requests: three with the old token, one fetch, the repeat of the refused segment and the
        // two remaining segments.
        std::vector<std::string> tokens_sent;
        for (const HttpRequest& r : http.requests)
            tokens_sent.push_back(is_gateway(r) ? header_of(r, "X-NLS-Token") : "<token fetch>");
        const SettingsMap cfg = load_cfg();
        // The provider writes no settings: the refreshed token comes back
        // for the pipeline to store.
        EXPECT_EQ(cfg_str(cfg, "aliyun_token"), "old");
        EXPECT_FALSE(cfg.contains("aliyun_token_fetched_at"));
        if (c.refreshes) {
            EXPECT_EQ(tokens_sent, (std::vector<std::string>{"old", "old", "old", "<token fetch>",
                                                             "new", "new", "new"}));
            // Request 4 repeats request 2 after the fetch, so it must carry the same audio.
            EXPECT_EQ(http.requests[4].body, http.requests[2].body);
            EXPECT_EQ(items[2].text, "ok");
            EXPECT_EQ(asr->token(), "new");
            EXPECT_EQ(lines, (std::vector<std::string>{"[ALIYUN] 已自动刷新 Token（" +
                                                       std::string(c.name).substr(0, 3) + "）。"}));
            // The time comes from the fixed clock. The new token and its time go back to the
            // caller together as settings to store.
            EXPECT_EQ(rec.learned, (std::vector<std::pair<std::string, std::string>>{
                                       {"aliyun_token", "new"},
                                       {"aliyun_token_fetched_at", "2024-05-01T08:30:00Z"}}));
        } else {
            // Without a refresh each segment is sent once with the old token. The refused one is
            // dropped and the other four give items.
            EXPECT_EQ(tokens_sent, (std::vector<std::string>(5, "old")));
            EXPECT_EQ(items.size(), 4u);
            EXPECT_EQ(rec.failed, 1);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].rfind("[WARN] 第 3 段（1.00–1.50）识别失败：http 400 body={", 0), 0u)
                << lines[0];
            EXPECT_TRUE(rec.learned.empty());
        }
    }
}

TEST_F(AliyunAsrTest, FailedRefreshOrRefusedNewTokenEndsTheFile) {
    struct Case {
        const char* name;
        // An empty string makes the scripted token service answer 403; otherwise this text is the
        // body of its 200 answer.
        const char* token_answer;
        std::vector<std::string> log;
        std::size_t requests; // gateway and token requests
    };
    // The first case takes one gateway call and one fetch. The second adds a repeat with the new
    // token, and a third request as the last one shows that a second refusal starts no second
    // refresh.
    const Case cases[] = {
        {"token service refuses", "", {"[ALIYUN] 自动刷新 Token 失败（401）：HTTP 403。"}, 2},
        {"new token refused too",
         R"({"Token":{"Id":"new"}})",
         {"[ALIYUN] 已自动刷新 Token（401）。"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        ScriptedHttp http([&](const HttpRequest& r) {
            if (is_gateway(r))
                return http_answer(401, "no");
            return *c.token_answer ? http_answer(200, c.token_answer) : http_answer(403, "");
        });
        auto asr = provider(http, "old", "ak", "sk");
        try {
            run(*asr, segments(2));
            ADD_FAILURE() << "no error raised";
        } catch (const AppError& e) {
            // The error quotes the gateway's refusal in both cases. The token service's own
            // failure appears only in the log.
            EXPECT_STREQ(e.what(), "阿里云鉴权失败：HTTP 401 no");
        }
        EXPECT_EQ(lines, c.log);
        EXPECT_EQ(http.requests.size(), c.requests);
    }
}

TEST_F(AliyunAsrTest, ATokenRequestIsAskedAgainWhenTheTokenServiceIsBusy) {
    // `n` counts token requests only, so the first fetch is refused as busy and the second
    // succeeds. With the gateway call that makes three requests.
    ScriptedHttp http([n = 0](const HttpRequest& r) mutable {
        if (!is_gateway(r))
            return ++n == 1 ? http_answer(503, "") : http_answer(200, R"({"Token":{"Id":"t"}})");
        return http_answer(200, R"({"status":20000000,"result":"嗯"})");
    });
    auto asr = provider(http, "", "ak", "sk");
    const Recognition rec = run(*asr, segments(1));
    EXPECT_EQ(rec.items, (std::vector<TimedText>{{0.0, 0.5, "嗯"}}));
    ASSERT_EQ(http.requests.size(), 3u);
    EXPECT_EQ(url_path(http.requests[0].url), url_path(http.requests[1].url));
    EXPECT_EQ(lines[1].rfind("[WARN] 第 1 段请求失败（HTTP 503）", 0), 0u) << lines[1];
}

TEST_F(AliyunAsrTest, AStopDuringABackOffWaitEndsTheWalkAtOnce) {
    ScriptedHttp http([n = 0](const HttpRequest&) mutable {
        return ++n == 1 ? http_answer(200, R"({"status":20000000,"result":"一"})")
                        : http_answer(503, "");
    });
    std::shared_ptr<HttpClient> shared(&http, [](HttpClient*) {});
    // Built by hand because provider() would set the recorded retry policy, and this test needs a
    // real wait to interrupt.
    AliyunASR asr("app", "tok", "cn-shanghai", "", "", {},
                  ServiceSeam{.http = shared,
                              .base_url = GATEWAY,
                              .auth_url = "http://token.test",
                              .clock = fixed_clock()}); // the real waits of 1, 2 and 4 s
    test::StopOnWarning stopper;
    const Recognition rec = asr.transcribe_segments(m_sandbox.dir() / "in.wav", segments(2), "", "",
                                                    stopper.log(), {}, stopper.token());
    // Taken right after the call so that the checks below do not count towards the measured time.
    const auto returned = std::chrono::steady_clock::now();
    EXPECT_EQ(rec.outcome, Outcome::stopped);
    EXPECT_EQ(rec.items, (std::vector<TimedText>{{0.0, 0.5, "一"}}));
    // The shortest real wait is 1 s, so returning within 500 ms shows that the wait was cut short
    // and not slept through.
    EXPECT_LT(returned - stopper.sent(), std::chrono::milliseconds(500));
    EXPECT_EQ(http.requests.size(), 2u);
}

TEST_F(AliyunAsrTest, FetchedTokenServesThisCallOnlyAndIsNotSaved) {
    ScriptedHttp http([](const HttpRequest& r) {
        if (!is_gateway(r))
            return url_path(r.url) == "/" ? http_answer(200, R"({"Token":{"Id":"temp"}})")
                                          : http_answer(404, "");
        return http_answer(200, R"({"status":20000000,"result":"嗯"})");
    });
    auto asr = provider(http, "", "ak", "sk");
    const auto items = run(*asr, segments(2)).items;

    EXPECT_EQ(items, (std::vector<TimedText>{{0.0, 0.5, "嗯"}, {0.5, 1.0, "嗯"}}));
    // One fetch comes first and its token serves both segments.
    ASSERT_EQ(http.requests.size(), 3u);
    EXPECT_EQ(url_path(http.requests[0].url), "/");
    EXPECT_EQ(header_of(http.requests[1], "X-NLS-Token"), "temp");
    EXPECT_EQ(header_of(http.requests[2], "X-NLS-Token"), "temp");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[ALIYUN] 尝试用 AK/SK 自动获取 Token…",
                         "[ALIYUN] 成功获取临时 Token。后续可在设置中留空 Token 自动获取。"}));
    // A token fetched at the start does not become the provider's own token, unlike one that
    // replaces a refused token. The next two checks show that neither the settings file nor the
    // credential store received it.
    EXPECT_EQ(asr->token(), "");
    EXPECT_FALSE(std::filesystem::exists(CFG_FILE));
    EXPECT_TRUE(m_sandbox.store->entries().empty());
}

TEST_F(AliyunAsrTest, NoTokenAndNoWayToFetchOneFailsBeforeAnyRecognition) {
    struct Case {
        const char* name;
        const char* ak;
        std::size_t token_requests;
        std::vector<std::string> log;
        std::string message;
    };
    // With the AccessKey pair given, the token service's own reason is the
    // message, not a request for the pair.
    const Case cases[] = {
        {"the token service refuses the keys",
         "ak",
         1,
         {"[ALIYUN] 尝试用 AK/SK 自动获取 Token…"},
         "阿里云 Token 服务未用 AK/SK 发放 Token：Specified access key is not found."
         "（InvalidAccessKeyId.NotFound）"},
        {"no AccessKey", "", 0, {}, NO_TOKEN_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        ScriptedHttp http([](const HttpRequest&) {
            return http_answer(404, R"({"Code":"InvalidAccessKeyId.NotFound",)"
                                    R"("Message":"Specified access key is not found."})");
        });
        auto asr = provider(http, "", c.ak, "sk");
        try {
            run(*asr, segments(2));
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(http.requests.size(), c.token_requests);
        // Whatever was sent must have gone to the token service: without a token no audio may
        // leave.
        for (const HttpRequest& r : http.requests)
            EXPECT_FALSE(is_gateway(r));
        EXPECT_EQ(lines, c.log);
        EXPECT_TRUE(progress.empty());
    }
}

TEST_F(AliyunAsrTest, SecretsEchoedByTheServerNeverReachTheLog) {
    const std::string sk = "Sk-Very-Secret";
    // The service repeats the token and the secret key in its answers, first in a refusal of the
    // old token and then in a failed recognition with the new one.
    ScriptedHttp http([&](const HttpRequest& r) {
        if (!is_gateway(r))
            return http_answer(200, R"({"Token":{"Id":"fresh-token"}})");
        const std::string token = header_of(r, "X-NLS-Token");
        if (token == "stale-token")
            return http_answer(401, "token stale-token expired; key " + sk);
        return http_answer(200, R"({"status":40000002,"message":"token )" + token + " key " + sk +
                                    R"("})");
    });
    // Without `ak` the refusal ends the call with an error. With it the token is refreshed, and
    // both segments then fail with the new token's answer. The secret key is given in both runs
    // and must be masked even where it cannot be used for a fetch.
    for (const std::string ak : {"", "ak"}) {
        SCOPED_TRACE("ak=" + ak);
        lines.clear();
        auto asr = provider(http, "stale-token", ak, sk);
        std::string error;
        try {
            run(*asr, segments(2));
        } catch (const AppError& e) {
            error = e.what();
        }
        std::vector<std::string> texts = lines;
        if (!error.empty())
            texts.push_back(error);
        // Either the refusal or the answers of the new token carry the secrets.
        ASSERT_EQ(texts.size(), ak.empty() ? 2u : 3u);
        // The last text quotes the server's answer, so the mask must show in it. This rules out
        // passing merely because the answer was left out.
        EXPECT_NE(texts.back().find("***"), std::string::npos) << texts.back();
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            EXPECT_EQ(text.find(sk), std::string::npos);
            EXPECT_EQ(text.find("stale-token"), std::string::npos);
            EXPECT_EQ(text.find("fresh-token"), std::string::npos);
        }
    }
}

// A region without a gateway of its own is named once, not once per file
// of a batch; a region with one is not named at all.
TEST(AliyunAsrGateway, ShanghaiFallbackIsLoggedOncePerRegion) {
    ScriptedHttp http([](const HttpRequest&) {
        return http_answer(200, R"({"status":20000000,"result":"好"})");
    });
    std::shared_ptr<HttpClient> shared(&http, [](HttpClient*) {});
    test::TempDir dir;
    test::WavBuilder().tone(16000, 300.0, 5000).write(dir / "a.wav");
    std::vector<std::string> lines;
    // Each call builds a new provider, so the memory of regions already named must outlive a
    // single provider. The constructor gets no log callback, so the note has to arrive through the
    // one given to the call.
    auto run_file = [&](const std::string& region, bool fallback) {
        const ServiceSeam seam{.http = shared,
                               .base_url = GATEWAY,
                               .auth_url = "http://token.test",
                               .base_url_note =
                                   fallback ? aliyun_shanghai_fallback_note(region) : std::string(),
                               .clock = fixed_clock()};
        AliyunASR asr("app", "t", region, "", "", {}, seam);
        asr.transcribe_segments(dir / "a.wav", {{0.0, 1.0}}, "", "",
                                [&](const std::string& line) { lines.push_back(line); }, {}, {});
    };
    run_file("cn-hangzhou", true);
    run_file("cn-hangzhou", true);
    run_file("cn-beijing", false);
    run_file("ap-southeast-1", true);
    // Two runs for cn-hangzhou leave one line, cn-beijing leaves none and ap-southeast-1 leaves
    // its own. All four files are still recognised.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "[ALIYUN] 地域 cn-hangzhou 没有自己的一句话识别网关，改用上海网关（有各自网关"
                  "的地域：cn-shanghai、cn-beijing、cn-shenzhen）。",
                  "[ALIYUN] 地域 ap-southeast-1 没有自己的一句话识别网关，改用上海网关（有各自"
                  "网关的地域：cn-shanghai、cn-beijing、cn-shenzhen）。"}));
    EXPECT_EQ(http.requests.size(), 4u);
}

TEST(AliyunAsrGateway, ProductionSeamUsesTheRegionsGateway) {
    test::EnvGuard env;
    // Removed so that a value set on the machine running the tests cannot affect the addresses
    // compared below.
    env.unset("QIRAVOX_ALIYUN_GATEWAY_URL");
    const ServiceSeam beijing = aliyun_seam("cn-beijing");
    EXPECT_EQ(beijing.base_url, "https://nls-gateway-cn-beijing.aliyuncs.com");
    EXPECT_EQ(beijing.base_url_note, "");
    const ServiceSeam hangzhou = aliyun_seam("cn-hangzhou");
    // A region without its own gateway gets the Shanghai address together with the note that says
    // so, while cn-beijing above gets an empty note.
    EXPECT_EQ(hangzhou.base_url, "https://nls-gateway-cn-shanghai.aliyuncs.com");
    EXPECT_EQ(hangzhou.base_url_note, aliyun_shanghai_fallback_note("cn-hangzhou"));
}

TEST(AliyunAsrQuery, AppkeyIsTheOnlyVariablePartOfTheGatewayQuery) {
    // The answer has no status and so gives no text, which does not matter here because only the
    // request is examined.
    ScriptedHttp http([](const HttpRequest&) { return http_answer(200, "{}"); });
    std::shared_ptr<HttpClient> shared(&http, [](HttpClient*) {});
    test::TempDir dir;
    test::WavBuilder().tone(16000, 300.0, 5000).write(dir / "a.wav");
    // The key contains characters that structure a query. If the & were not escaped, it would
    // split the key and change the number of pairs.
    AliyunASR asr("键=&?", "t", "cn-beijing", "", "", {},
                  ServiceSeam{.http = shared,
                              .base_url = GATEWAY,
                              .auth_url = "http://token.test",
                              .clock = fixed_clock()});
    // The log and progress callbacks are empty, so the call must also work without them.
    asr.transcribe_segments(dir / "a.wav", {{0.0, 1.0}}, "", "", {}, {}, {});
    ASSERT_EQ(http.requests.size(), 1u);
    const auto pairs = query_pairs(http.requests[0].url);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"appkey", "键=&?"}));
    // The app key, the format, the sample rate and the two text options make five.
    EXPECT_EQ(pairs.size(), 5u);
}

} // namespace
} // namespace qiravox
