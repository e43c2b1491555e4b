/*
 * Exercises Baidu recognition from the token fetch through one request per segment to the returned
 * items, log lines and progress. Some tests send real HTTP through curl to BaiduService, which
 * checks credentials and fields; others use ScriptedHttp, which hands out a list of answers in
 * order and repeats the last one. In a scripted run the token request comes first, so counts of
 * sent requests include it. A request gets at most four tries. A failed segment leaves the walk
 * running, while a failed token fetch or refused credentials end it with an AppError.
 */
#include "common/app_error.h"
#include "net/crypto.h"
#include "providers/baidu/baidu_asr.h"
#include "providers/baidu/baidu_protocol.h"
#include "providers/provider_factory.h"
#include "support/instant_retries.h"
#include "support/scripted_http.h"
#include "support/segment_service.h"
#include "support/stop_on_warning.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "test_baidu_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

using namespace qiravox;
using Json = nlohmann::ordered_json;
using test::API_KEY;
using test::BaiduService;
using test::SECRET;
using test::TOKEN;

namespace {

using test::joined;
using test::ScriptedHttp;
using test::SegmentRun;
using test::write_recording;

using namespace std::chrono_literals;

// The fields are status, headers, body and transport error; the error stays empty because an
// answer did arrive.
HttpResponse ok(const std::string& body) {
    return {200, {}, body, ""};
}
HttpResponse no_answer(HttpFailure failure, const std::string& error) {
    return test::transport_failure(error, failure);
}
// TOKEN is an inline variable from a header included above, so it is initialised before this
// constant is built from it.
const HttpResponse TOKEN_ANSWER = ok(R"({"access_token":")" + TOKEN + R"(","expires_in":2592000})");

// Zero for stop_after_progress means that the run does not stop itself. Copies of a stop_source
// share one state, so a test can pass its own source here and still trigger the stop from the
// scripted client.
SegmentRun run(BaiduASR& asr, const std::filesystem::path& wav,
               const std::vector<SpeechSegment>& segs, const std::string& model = "通用中文",
               std::size_t stop_after_progress = 0, std::stop_source stop = {}) {
    return test::run_segments(asr, wav, segs, model, stop_after_progress, std::move(stop));
}

} // namespace

// Covers a normal segment, one of only 50 ms and one beyond the 5 s recording. Items keep the
// times that were asked for, even where more audio was sent, and the segment without audio still
// yields an empty item and a progress step.
TEST(BaiduASR, SegmentsShareOneTokenAndKeepTheirOwnTimes) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 5.0);
    // The pieces of one result are joined without a separator, and the blanks at the outer ends
    // must be gone from the text.
    BaiduService service([](int i) -> Json {
        if (i == 0)
            return {{"err_no", 0}, {"result", {" 北京", "天气 "}}};
        return {{"err_no", 0}, {"result", {"短"}}};
    });
    BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(make_curl_client(), service.base_url()));

    const SegmentRun r = run(asr, wav, {{0.5, 1.5}, {3.00, 3.05}, {6.0, 7.0}}, "英语");

    EXPECT_EQ(r.items,
              (std::vector<TimedText>{{0.5, 1.5, "北京天气"}, {3.00, 3.05, "短"}, {6.0, 7.0, ""}}));
    EXPECT_TRUE(r.log.empty()) << joined(r.log);
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    // Two segments were sent but one token was fetched, so the token is kept between segments.
    EXPECT_EQ(service.token_requests(), 1);
    const auto got = service.received();
    ASSERT_EQ(got.size(), 2u); // the segment past the end sends nothing
    EXPECT_EQ(got[0].path, "/server_api");
    EXPECT_EQ(got[0].params["dev_pid"], 1737);
    // A 44-byte WAV header plus 1.0 s of 16-bit mono at 16000 samples per second: 16000 * 2 =
    // 32000 bytes. The short segment below comes to 0.2 * 32000 = 6400.
    EXPECT_EQ(got[0].params["len"], 44 + 32000);
    EXPECT_EQ(got[1].params["len"], 44 + 6400); // 50 ms read as 0.2 s
}

// The first segment starts exactly where the 1 s recording ends, which already counts as having no
// audio. The token is fetched only when there is something to send, so not even that request is
// made.
TEST(BaiduASR, NothingIsRequestedWhenNoSegmentHasAudio) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 1.0);
    BaiduService service;
    BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(make_curl_client(), service.base_url()));

    const SegmentRun r = run(asr, wav, {{1.0, 2.0}, {5.0, 6.0}});

    EXPECT_EQ(r.items, (std::vector<TimedText>{{1.0, 2.0, ""}, {5.0, 6.0, ""}}));
    EXPECT_EQ(service.token_requests(), 0);
    EXPECT_TRUE(service.received().empty());
}

// Names that are not in the list, and the empty name, fall back to 1537. Only 80001 goes to
// /pro_api. The service refuses a model number on the wrong endpoint, so the recognised text
// confirms the pairing as well.
TEST(BaiduASR, EachModelReachesTheEndpointThatServesIt) {
    const struct {
        const char* model;
        int dev_pid;
        const char* path;
    } cases[] = {{"通用中文", 1537, "/server_api"},
                 {"远场中文", 80001, "/pro_api"},
                 {"英语", 1737, "/server_api"},
                 {"粤语", 1637, "/server_api"},
                 {"自定义模型ID", 1537, "/server_api"},
                 {"my-model-42", 1537, "/server_api"},
                 {"", 1537, "/server_api"}};
    test::TempDir dir;
    const auto wav = write_recording(dir, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // A new service per case restarts its request index at 0, which the expected text and
        // got[0] depend on.
        BaiduService service;
        BaiduASR asr("appid", API_KEY, SECRET,
                     test::seam_for(make_curl_client(), service.base_url()));
        const SegmentRun r = run(asr, wav, {{0.0, 1.0}}, c.model);
        EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "第0句"}})) << joined(r.log);
        const auto got = service.received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].path, c.path);
        EXPECT_EQ(got[0].params["dev_pid"], c.dev_pid);
    }
}

// The service answers 401 with a description, which has to reach the user through the exception.
// No recognition request may follow a refused token fetch.
TEST(BaiduASR, RefusedKeysFailTheFileWithTheServiceDescription) {
    const struct {
        std::string api_key;
        std::string secret;
        std::string description;
    } cases[] = {{"ak-unknown", SECRET, "unknown client id"},
                 {API_KEY, "sk-wrong-secret", "Client authentication failed"}};
    test::TempDir dir;
    const auto wav = write_recording(dir, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        BaiduService service;
        BaiduASR asr("appid", c.api_key, c.secret,
                     test::seam_for(make_curl_client(), service.base_url()));
        try {
            run(asr, wav, {{0.0, 1.0}});
            // Reached only if run did not throw; without it a missing error would pass unnoticed.
            ADD_FAILURE() << "no error raised";
        } catch (const AppError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.description), std::string::npos) << what;
            // Compares with the secret that this case really sent, so the message must not repeat
            // it whether it was right or wrong.
            EXPECT_EQ(what.find(c.secret), std::string::npos) << what;
        }
        EXPECT_TRUE(service.received().empty());
    }
}

// A 500 and an unreachable server are tried four times, the first try and three repeats. A 200
// without access_token and a redirect are final after one request, and the redirect message names
// its target so that the user can recognise a proxy login page.
TEST(BaiduASR, TokenAnswersWithoutATokenFailTheFile) {
    const struct {
        const char* name;
        HttpResponse answer;
        std::string message_part;
        std::size_t sent; // token requests, retries included
    } cases[] = {
        {"no access_token", ok(R"({"scope":"public","expires_in":2592000})"), "HTTP 200", 1},
        {"server error", {500, {}, "Internal Server Error", ""}, "HTTP 500", 4},
        {"redirect by a proxy",
         {302, {{"Location", "http://portal.example/login"}}, "", ""},
         "百度云获取访问令牌失败：请求被重定向（HTTP 302）到 http://portal.example/login，"
         "请检查网络代理或网关",
         1},
        {"unreachable", no_answer(HttpFailure::ConnectionRefused, "Couldn't connect to server"),
         "Couldn't connect to server", 4},
    };
    test::TempDir dir;
    const auto wav = write_recording(dir, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The single answer serves every try, since the script repeats its last entry.
        auto http = std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{c.answer});
        BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(http, "https://x"));
        try {
            run(asr, wav, {{0.0, 1.0}});
            ADD_FAILURE() << "no error raised";
        } catch (const AppError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
        EXPECT_EQ(http->sent.size(), c.sent);
    }
}

// Separates an empty text from a failed segment. Success without a result, and 3301, give an item
// with empty text; a failure gives no item and raises the failed count. An answer without err_no
// is a failure even if it carries a result, and its text is dropped. Only the 502 and the time-out
// are worth repeating here, so they use all four tries.
TEST(BaiduAnswers, EachShapeIsATextOrAFailedSegment) {
    // This line numbers segments from 1, while the 3301 warning in the table numbers them from 0.
    const std::string failed_prefix = "[WARN] 第 1 段（0.00–1.00）识别失败：";
    const struct {
        const char* name;
        HttpResponse answer;
        std::optional<std::string> text; // none: the segment failed
        std::string log;                 // the last log line; empty: none
        std::size_t sent;                // recognition requests
    } cases[] = {
        {"two pieces", ok(R"({"err_no":0,"result":["你好","世界 "]})"), "你好世界", "", 1},
        {"no result", ok(R"({"err_no":0,"err_msg":"success."})"), "", "", 1},
        {"no clear speech", ok(R"({"err_no":3301,"err_msg":"speech quality error.","sn":"s1"})"),
         "", R"([BAIDU WARN] seg 0: {"err_no":3301,"err_msg":"speech quality error.","sn":"s1"})",
         1},
        {"audio too long", ok(R"({"err_no":3308,"err_msg":"speech too long"})"), std::nullopt,
         failed_prefix + R"({"err_no":3308,"err_msg":"speech too long"})", 1},
        {"daily quota", ok(R"({"err_no":3305,"err_msg":"request limit reached"})"), std::nullopt,
         failed_prefix + R"({"err_no":3305,"err_msg":"request limit reached"})", 1},
        {"no err_no", ok(R"({"result":["丢弃"]})"), std::nullopt,
         failed_prefix + R"({"result":["丢弃"]})", 1},
        {"not a map", ok(R"(["你好"])"), std::nullopt, failed_prefix + R"(["你好"])", 1},
        {"bad gateway", {502, {}, "Bad Gateway", ""}, std::nullopt, failed_prefix + "HTTP 502", 4},
        {"timed out",
         no_answer(HttpFailure::Timeout, "Operation timed out after 60000 milliseconds"),
         std::nullopt, failed_prefix + "Operation timed out after 60000 milliseconds", 4},
    };
    test::TempDir dir;
    const auto wav = write_recording(dir, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto http =
            std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{TOKEN_ANSWER, c.answer});
        BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(http, "https://x"));
        const SegmentRun r = run(asr, wav, {{0.0, 1.0}});
        if (c.text) {
            EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, *c.text}}));
            EXPECT_EQ(r.failed, 0);
        } else {
            EXPECT_TRUE(r.items.empty());
            EXPECT_EQ(r.failed, 1);
        }
        // Only the last line is compared, because repeated tries log their own warnings before the
        // final failure.
        EXPECT_EQ(r.log.empty() ? "" : r.log.back(), c.log);
        // The added 1 is the token request.
        EXPECT_EQ(http->sent.size(), 1 + c.sent);
        // A failed segment counts as done too, so progress still reaches the total.
        EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    }
}

// Error numbers 3303, 3304, 3307, 3313 and 3315 arrive with HTTP 200 and are still temporary, like
// a 429 or a dropped connection. The last case uses up all three repeats and succeeds on the
// fourth try.
TEST(BaiduASR, BusyAnswersAreAskedAgainUntilTheSegmentIsAnswered) {
    const HttpResponse busy = ok(R"({"err_no":3303,"err_msg":"server busy"})");
    const HttpResponse too_many = ok(R"({"err_no":3304,"err_msg":"too many requests"})");
    const HttpResponse text = ok(R"({"err_no":0,"result":["好"]})");
    const struct {
        const char* name;
        std::vector<HttpResponse> answers; // after the token
        std::size_t retries;
    } cases[] = {
        {"busy once", {busy, text}, 1},
        {"busy, then too many requests", {busy, too_many, text}, 2},
        {"rate-limited over HTTP", {{429, {}, "", ""}, text}, 1},
        {"connection reset", {no_answer(HttpFailure::ConnectionReset, "Recv failure"), text}, 1},
        {"back-end recognition error, parse and processing time-outs",
         {ok(R"({"err_no":3307,"err_msg":"recognition error"})"),
          ok(R"({"err_no":3313,"err_msg":"speech parse timeout"})"),
          ok(R"({"err_no":3315,"err_msg":"server processing timeout"})"), text},
         3},
    };
    test::TempDir dir;
    const auto wav = write_recording(dir, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HttpResponse> script{TOKEN_ANSWER};
        script.insert(script.end(), c.answers.begin(), c.answers.end());
        auto http = std::make_shared<ScriptedHttp>(script);
        test::InstantRetries waits;
        BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(http, "https://x", waits));
        const SegmentRun r = run(asr, wav, {{0.0, 1.0}});
        EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "好"}}));
        EXPECT_EQ(r.failed, 0);
        // The token, the first try and then the repeats: the last case sends 2 + 3 = 5 requests.
        EXPECT_EQ(http->sent.size(), 2 + c.retries);
        EXPECT_EQ(waits.waits->size(), c.retries);
        // Each repeat logs one warning, and the check is fatal because log[0] is read next.
        ASSERT_EQ(r.log.size(), c.retries);
        EXPECT_EQ(r.log[0].rfind("[WARN] 第 1 段请求失败（", 0), 0u) << r.log[0];
        // The first warning announces repeat 1 of the 3 allowed.
        EXPECT_NE(r.log[0].find("秒后重试（1/3）"), std::string::npos) << r.log[0];
    }
}

// The token is fetched while the first segment is being handled, so a failing fetch is repeated
// under that segment's number, and the warning says that the token was the problem.
TEST(BaiduASR, ATokenRequestIsAskedAgainToo) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 1.0);
    auto http = std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{
        {503, {}, "unavailable", ""}, TOKEN_ANSWER, ok(R"({"err_no":0,"result":["好"]})")});
    BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(http, "https://x"));
    const SegmentRun r = run(asr, wav, {{0.0, 1.0}});
    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "好"}}));
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].rfind("[WARN] 第 1 段请求失败（百度云获取访问令牌失败：HTTP 503）", 0), 0u)
        << r.log[0];
}

// Error 3302 concerns the whole account and not one segment, so it is neither repeated nor counted
// as a failed segment: the call throws, and the text of the first segment is not returned.
TEST(BaiduASR, RefusedCredentialsEndTheFileAtTheFirstSuchAnswer) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 3.0);
    auto http = std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{
        TOKEN_ANSWER, ok(R"({"err_no":0,"result":["一"]})"),
        ok(R"({"err_no":3302,"err_msg":"token )" + TOKEN + R"( expired"})")});
    BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(http, "https://x"));
    try {
        run(asr, wav, {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}});
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()),
                  R"(百度云鉴权失败：{"err_no":3302,"err_msg":"token *** expired"})");
    }
    EXPECT_EQ(http->sent.size(), 3u); // the third segment is never sent
}

// The stop is requested when the retry warning is logged, which happens before the wait. The call
// must then return the finished items with the stopped outcome instead of throwing.
TEST(BaiduASR, AStopDuringABackOffWaitEndsTheWalkAtOnce) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 2.0);
    auto http = std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{
        TOKEN_ANSWER, ok(R"({"err_no":0,"result":["一"]})"), {503, {}, "", ""}});
    ServiceSeam endpoint = test::seam_for(http, "https://x");
    endpoint.retry = RetryPolicy{}; // the real waits of 1, 2 and 4 s
    BaiduASR asr("appid", API_KEY, SECRET, endpoint);
    test::StopOnWarning stopper;
    const Recognition rec = asr.transcribe_segments(wav, {{0.0, 1.0}, {1.0, 2.0}}, "通用中文",
                                                    "自动", stopper.log(), {}, stopper.token());
    // Taken directly after the call, so that the time spent on the checks is not measured.
    const auto returned = std::chrono::steady_clock::now();
    EXPECT_EQ(rec.outcome, Outcome::stopped);
    EXPECT_EQ(rec.items, (std::vector<TimedText>{{0.0, 1.0, "一"}}));
    // The first wait lasts 1 s, so a walk that slept it out before noticing the stop would miss
    // this limit.
    EXPECT_LT(returned - stopper.sent(), 500ms);
    // The token, the first segment and one try of the second; no repeat is sent after the stop.
    EXPECT_EQ(http->sent.size(), 3u);
}

TEST(BaiduRequests, CarryTheDocumentedFields) {
    // The key has blanks around it that must be trimmed before encoding. The ampersand and equals
    // sign in the secret must be encoded, or they would be read as parameter separators.
    const HttpRequest token = baidu_token_request("https://aip.example", " a+b/c ", "s&e=t");
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.url, "https://aip.example/oauth/2.0/token?grant_type=client_credentials"
                         "&client_id=a%2Bb%2Fc&client_secret=s%26e%3Dt");

    const std::string wav = "RIFF....WAVE";
    const HttpRequest req = baidu_asr_request("https://vop.example", TOKEN, 1537, 16000, wav);
    EXPECT_EQ(req.url, "https://vop.example/server_api");
    const Json body = Json::parse(req.body);
    // The length is that of the raw audio, 12 bytes here, and not of its Base64 form, which has 16
    // characters.
    EXPECT_EQ(body, (Json{{"format", "wav"},
                          {"rate", 16000},
                          {"channel", 1},
                          {"cuid", "duvezuvi-duviz"},
                          {"token", TOKEN},
                          {"dev_pid", 1537},
                          {"speech", base64_encode(wav)},
                          {"len", wav.size()}}));
}

// The model id is an optional last argument; the request above leaves it out, and its body has no
// lm_id field.
TEST(BaiduRequest, ASelfTrainedModelIsSentAsAnIntegerAfterTheModelNumber) {
    const HttpRequest req =
        baidu_asr_request("https://vop.example", TOKEN, 1537, 16000, "RIFF", 8001234);
    std::vector<std::string> keys;
    // An ordered_json keeps the keys as they were sent, where plain json would sort them, so the
    // list can show that lm_id directly follows dev_pid.
    const Json body = Json::parse(req.body);
    for (const auto& [k, v] : body.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "rate", "channel", "cuid", "token",
                                              "dev_pid", "lm_id", "speech", "len"}));
    EXPECT_EQ(body["lm_id"], 8001234);

    // Only digits with optional blanks around them count, and leading zeros are dropped: 0042
    // gives 42. Signs, fractions and trailing letters give no id, and neither does the last
    // number, which does not fit in an int64_t.
    const std::pair<const char*, std::optional<std::int64_t>> settings[] = {
        {"", std::nullopt},    {"  ", std::nullopt}, {"123", 123},
        {" 0042 ", 42},        {"-5", std::nullopt}, {"1.5", std::nullopt},
        {"12a", std::nullopt}, {"+7", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : settings) {
        SCOPED_TRACE(text);
        EXPECT_EQ(baidu_lm_id(text), expected);
    }
}

// Request index 1, the first try of the second segment, is held back for 3 s by the service. The
// client gives up earlier and asks again, and the walk then goes on to the third segment.
TEST(BaiduASR, ATimedOutRequestIsSentAgainAndTheNextSegmentsGoOn) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 4.0);
    BaiduService service;
    // Has to be set before the run, because the service looks the index up when the request
    // arrives.
    service.slow = {1};
    auto endpoint = test::seam_for(make_curl_client(), service.base_url());
    endpoint.request_timeout = std::chrono::milliseconds(300);
    BaiduASR asr("appid", API_KEY, SECRET, endpoint);

    const SegmentRun r = run(asr, wav, {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}});

    // The service counts requests: the second try of segment 2 is request 2.
    EXPECT_EQ(r.items, (std::vector<TimedText>{
                           {0.0, 1.0, "第0句"}, {1.0, 2.0, "第2句"}, {2.0, 3.0, "第3句"}}));
    EXPECT_EQ(r.failed, 0);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].rfind("[WARN] 第 2 段请求失败（Timeout was reached", 0), 0u) << r.log[0];
    // The request that timed out carried the token in its body, which the warning must not show.
    EXPECT_EQ(r.log[0].find(TOKEN), std::string::npos);
    EXPECT_EQ(r.progress.size(), 3u);
}

// The stop comes from the progress report of the first segment, so it is noticed before the second
// one is sent. The total in the progress stays 3, and no step is reported for the segments left
// out.
TEST(BaiduASR, StopReturnsThePrefixWithoutReportingTheStoppedSegment) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 4.0);
    auto http = std::make_shared<ScriptedHttp>(
        std::vector<HttpResponse>{TOKEN_ANSWER, ok(R"({"err_no":0,"result":["一"]})")});
    BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(http, "https://x"));
    const SegmentRun r = run(asr, wav, {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}}, "通用中文", 1);

    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "一"}}));
    EXPECT_TRUE(r.stopped());
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(http->sent.size(), 2u); // the token and one segment
}

// Here the stop arrives while a request is under way. Whatever that request brings back is not
// kept, and the interruption counts neither as a failure nor as progress.
TEST(BaiduASR, AStopDuringARequestEndsTheWalkWithoutAWarning) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 4.0);
    auto http = std::make_shared<ScriptedHttp>(
        std::vector<HttpResponse>{TOKEN_ANSWER, ok(R"({"err_no":0,"result":["一"]})")});
    std::stop_source stop;
    // Requests are counted from 1 and include the token: token, first segment, second segment.
    http->stop_during(stop, 3); // the second segment's request
    BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(http, "https://x"));
    const SegmentRun r = run(asr, wav, {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}}, "通用中文", 0, stop);

    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "一"}}));
    EXPECT_TRUE(r.stopped());
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_TRUE(r.log.empty()) << joined(r.log);
    EXPECT_EQ(http->sent.size(), 3u);
}

// A stop that comes while the last try of a busy segment is under way ends
// the walk as stopped: the segment is not counted as failed.
TEST(BaiduASR, AStopDuringTheLastTryEndsAsStoppedNotAsAFailedSegment) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 2.0);
    auto http = std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{
        TOKEN_ANSWER, ok(R"({"err_no":0,"result":["一"]})"), {503, {}, "busy", ""}});
    std::stop_source stop;
    http->stop_during(stop, 6); // the second segment's fourth and last try
    BaiduASR asr("appid", API_KEY, SECRET, test::seam_for(http, "https://x"));
    const SegmentRun r = run(asr, wav, {{0.0, 1.0}, {1.0, 2.0}}, "通用中文", 0, stop);

    // One token request, one for the first segment and four tries for the second: 1 + 1 + 4 = 6.
    EXPECT_EQ(http->sent.size(), 6u);
    EXPECT_TRUE(r.stopped());
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "一"}}));
    // Warnings about repeated tries are expected in this log, so only the wording for a failed
    // segment is ruled out.
    for (const std::string& line : r.log)
        EXPECT_EQ(line.find("识别失败"), std::string::npos) << line;
}

// The service addresses come from environment variables and the credentials from the settings map.
// The variables are removed right after construction and before the fatal check, so an early
// return cannot leave them set for later tests. It also means that the provider must have read
// them while it was being built.
TEST(BaiduASR, TheFactoryBuildsItFromTheSettingsKeys) {
    test::TempDir dir;
    const auto wav = write_recording(dir, 1.0);
    BaiduService service;
    ::setenv("QIRAVOX_BAIDU_OAUTH_URL", service.base_url().c_str(), 1);
    ::setenv("QIRAVOX_BAIDU_ASR_URL", service.base_url().c_str(), 1);
    const SettingsMap cfg = {
        {"baidu_appid", "12345"}, {"baidu_apikey", API_KEY}, {"baidu_secret", SECRET}};

    const auto provider = make_provider("百度云", cfg, {});
    ::unsetenv("QIRAVOX_BAIDU_OAUTH_URL");
    ::unsetenv("QIRAVOX_BAIDU_ASR_URL");

    ASSERT_NE(dynamic_cast<BaiduASR*>(provider.get()), nullptr);
    // The text comes back only if the service accepted the credentials, the token and the model,
    // so this one call confirms that the settings were passed on correctly.
    EXPECT_EQ(provider->transcribe_segments(wav, {{0.0, 1.0}}, "粤语", "自动", {}, {}, {}).items,
              (std::vector<TimedText>{{0.0, 1.0, "第0句"}}));
    EXPECT_EQ(service.token_requests(), 1);
}
