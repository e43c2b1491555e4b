/*
 * Runs the flash and standard speech recognition routes through a real curl client against a
 * scripted HTTP server, and checks the requests sent, the items read back, the error texts and the
 * log lines. The fixture builds the transport: its poll clock moves only when the route sleeps,
 * and its retry policy does not wait, so a 900 s poll ends quickly. Flash is a single POST per
 * try; standard submits a task and then queries it under the same request id. Server handlers
 * receive the path and a zero-based count of the requests to that path, which is how a test
 * scripts a sequence of answers.
 */
#include "common/app_error.h"
#include "common/text_util.h"
#include "net/crypto.h"
#include "providers/doubao/doubao_routes.h"
#include "support/instant_retries.h"
#include "support/stop_on_warning.h"
#include "support/temp_dir.h"
#include "test_doubao_server.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

namespace qiravox {
namespace {

using namespace std::chrono_literals;
using test::DoubaoServer;
using test::ScriptedAnswer;

const std::string FLASH = DOUBAO_FLASH_ENDPOINT;
const std::string SUBMIT = DOUBAO_STANDARD_SUBMIT_ENDPOINT;
const std::string QUERY = DOUBAO_STANDARD_QUERY_ENDPOINT;

// Service times are in milliseconds and the route's in seconds, so this one utterance reads back
// as 0.0 to 1.705 and its word as 0.74 to 0.86. The word starting later than its utterance shows
// that the two are read separately.
const std::string ANSWER =
    R"({"result":{"utterances":[{"start_time":0,"end_time":1705,"text":"这是字节跳动，",
       "words":[{"start_time":740,"end_time":860,"text":"这"}]}]}})";

// The code can be set so that a failing status can be paired with a body that does hold
// utterances.
ScriptedAnswer ok_answer(const std::string& code = "20000000") {
    return {200, {{"X-Api-Status-Code", code}, {"X-Api-Message", "OK"}}, ANSWER};
}

// The body is valid JSON without utterances, so the outcome rests on the two headers alone. An
// empty msg still sends the message header, with an empty value.
ScriptedAnswer status_only(const std::string& code, const std::string& msg = "") {
    return {200, {{"X-Api-Status-Code", code}, {"X-Api-Message", msg}}, "{}"};
}

// The steady clock of a poll, advanced only by the poll's own sleeps.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    // Sum of the poll's waits alone, so a test can tell them from the back-off waits between
    // retries.
    std::chrono::milliseconds slept{0};
};

class DoubaoRoutes : public ::testing::Test {
  protected:
    DoubaoRoutes() {
        m_audio = m_dir / "rec.wav";
        // The explicit length 12 matters: built from the bare literal, the string would end at the
        // first NUL, after "RIFF". The temporary stream closes at the end of the statement, so the
        // bytes are on disk before a route reads the file.
        std::ofstream(m_audio, std::ios::binary) << std::string("RIFF\0\0\0\0WAVE", 12);
    }

    // The clock callbacks capture this fixture, so the returned seam must not outlive it. Tests
    // that need another time-out, retry policy, id source or client change the copy they get.
    ServiceSeam transport_for(const std::string& base_url) {
        ServiceSeam t{.http = make_curl_client(), .base_url = base_url, .auth_url = {}};
        t.request_timeout = std::chrono::seconds(600);
        t.clock.steady_now = [this] { return m_clock.now; };
        // Returns at once and reports whether a stop was requested. Moving now forward is what
        // lets a poll reach its deadline; with a clock that stood still, a task that stays pending
        // would be queried without end.
        t.clock.wait = [this](std::chrono::milliseconds d, const std::stop_token& stop) {
            m_clock.now += d;
            m_clock.slept += d;
            return stop.stop_requested();
        };
        // Back-off between tries goes through this policy and not through the clock's wait, so it
        // leaves m_clock.slept untouched.
        t.retry = m_retries.policy();
        return t;
    }

    DoubaoResult flash(const DoubaoServer& server, const std::string& language = "zh") {
        return _transcribe_doubao_flash(transport_for(server.base_url()), m_audio, m_credentials,
                                        "volc.bigasr.auc_turbo", language,
                                        [this](const std::string& l) { m_log.push_back(l); });
    }

    // Polls every 2 s for at most 900 s; the expected wait sums and query counts of the tests
    // below are derived from these two numbers.
    DoubaoResult standard(const DoubaoServer& server, std::stop_token stop = {}) {
        return _transcribe_doubao_standard(
            transport_for(server.base_url()), m_audio, m_credentials, "volc.bigasr.auc", "en",
            [this](const std::string& l) { m_log.push_back(l); }, 2.0, 900.0, stop);
    }

    // Turns the outcome into a string to compare. The placeholder makes a route that wrongly
    // succeeds show up as a mismatch, and an exception other than AppError passes through and
    // fails the test.
    std::string error_of(const std::function<void()>& run) {
        try {
            run();
        } catch (const AppError& e) {
            return e.what();
        }
        return "(no error)";
    }

    test::TempDir m_dir;
    std::filesystem::path m_audio;
    // The third member is the API key. Left empty, it makes the routes authenticate with the app
    // id and access token pair.
    DoubaoCredentials m_credentials{"app-1", "token-secret", ""};
    FakeClock m_clock;
    test::InstantRetries m_retries;
    std::vector<std::string> m_log;
};

// Checks the headers common to flash requests and standard queries under the old credential pair.
// A missing header makes at() throw, which also fails the test.
void expect_doubao_headers(const test::SeenRequest& r, const std::string& resource_id) {
    EXPECT_EQ(r.headers.at("X-Api-App-Key"), "app-1");
    EXPECT_EQ(r.headers.at("X-Api-Access-Key"), "token-secret");
    EXPECT_EQ(r.headers.at("X-Api-Resource-Id"), resource_id);
    EXPECT_EQ(r.headers.at("X-Api-Sequence"), "-1");
    EXPECT_EQ(r.headers.at("Content-Type"), "application/json");
    // Version 4 form in lower case: the third group must start with 4 and the fourth with 8, 9, a
    // or b. Static, so the pattern is compiled once.
    static const std::regex uuid4(
        "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(r.headers.at("X-Api-Request-Id"), uuid4))
        << r.headers.at("X-Api-Request-Id");
}

TEST_F(DoubaoRoutes, FlashSendsOneRequestAndReadsTheAnswer) {
    DoubaoServer server([](const std::string&, int) { return ok_answer(); });
    // The spaces around the language are there to be trimmed: the body checked below carries plain
    // "en".
    const DoubaoResult r = flash(server, " en ");

    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.705, "这是字节跳动，"}}));
    EXPECT_EQ(r.word_items, (std::vector<WordItem>{{0.74, 0.86, "这"}}));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, FLASH);
    expect_doubao_headers(seen[0], "volc.bigasr.auc_turbo");
    // Parsing into ordered_json and dumping again drops whitespace but keeps the member order, so
    // the comparison also fixes the order in which the route writes its members.
    const auto body = nlohmann::ordered_json::parse(seen[0].body);
    EXPECT_EQ(body.dump(), R"({"user":{"uid":"app-1"},"audio":{"data":")" +
                               base64_encode(std::string("RIFF\0\0\0\0WAVE", 12)) +
                               R"("},"request":{"model_name":"bigmodel","language":"en"}})");
    EXPECT_EQ(m_log, std::vector<std::string>{
                         "[DOUBAO] 请求豆包语音（极速版）：resource_id=volc.bigasr.auc_turbo"});
}

TEST_F(DoubaoRoutes, EveryRecognitionHasItsOwnRequestId) {
    DoubaoServer server([](const std::string&, int) { return ok_answer(); });
    flash(server);
    flash(server);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].headers.at("X-Api-Request-Id"), seen[1].headers.at("X-Api-Request-Id"));
}

// A key of the new console goes alone, on every request of both routes; the
// resource id, request id and sequence headers stay.
TEST_F(DoubaoRoutes, NewConsoleKeyReplacesTheOldPairOnBothRoutes) {
    m_credentials = {"", "", "key-secret"};
    // Only the submit gets a bare status; the flash request and the standard query both get
    // utterances. That makes three requests in order: flash, submit, query.
    DoubaoServer server([](const std::string& path, int) {
        return path == SUBMIT ? status_only("20000000") : ok_answer();
    });
    EXPECT_EQ(flash(server).items.size(), 1u);
    EXPECT_EQ(standard(server).items.size(), 1u);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& r : seen) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(r.headers.at("X-Api-Key"), "key-secret");
        EXPECT_FALSE(r.headers.contains("X-Api-App-Key"));
        EXPECT_FALSE(r.headers.contains("X-Api-Access-Key"));
        EXPECT_EQ(r.headers.at("X-Api-Sequence"), "-1");
        EXPECT_EQ(r.headers.at("X-Api-Resource-Id"),
                  r.path == FLASH ? "volc.bigasr.auc_turbo" : "volc.bigasr.auc");
    }
    // Index 1 is the submit and index 2 its query, which must share an id for the task to be
    // found.
    EXPECT_EQ(seen[2].headers.at("X-Api-Request-Id"), seen[1].headers.at("X-Api-Request-Id"));
    for (const std::string& line : m_log)
        EXPECT_EQ(line.find("key-secret"), std::string::npos) << line;
}

// 700 times two characters gives 1400 code points, more than the 1200 that a message keeps. Each
// character takes three bytes in UTF-8, so a limit counted in bytes would cut at a different place
// and fail the comparison.
std::string long_text() {
    std::string s;
    for (int i = 0; i < 700; ++i)
        s += "错误";
    return s;
}

TEST_F(DoubaoRoutes, FlashFailures) {
    // Three leading whitespace characters, one of them a line break, tell a trimmed body from an
    // untrimmed one.
    const std::string long_body = "  \n" + long_text() + "  ";
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string message;
    };
    // For an HTTP error the body is trimmed first and then cut, leaving 1200 code points of text.
    // For a body that is not JSON the leading whitespace counts: the line break becomes a space,
    // and 3 spaces plus 1197 characters make 1200. When both the header and the body hold a code,
    // the body's wins, so 45000002 is reported and not 45000001. With neither code nor message, a
    // default text follows the blank that the empty code leaves.
    const std::vector<Case> cases = {
        {"HttpErrorBodyTrimmedAndCut",
         {503, {}, long_body},
         "豆包语音识别失败 HTTP 503：" + first_code_points(long_text(), 1200)},
        {"HttpErrorShortBody", {401, {}, " denied \n"}, "豆包语音识别失败 HTTP 401：denied"},
        {"AudioRefusalNeedsNoModeHint",
         {400, {{"X-Api-Status-Code", "45000001"}}, "invalid audio"},
         "豆包语音识别失败 HTTP 400：invalid audio"},
        // Untrimmed, but a line break would split the log line.
        {"NotJsonUntrimmedAndCut",
         {200, {}, long_body},
         "豆包语音返回不是 JSON：   " + first_code_points(long_text(), 1197)},
        {"NoUtteranceWithHeaders", status_only("20000003", "silent audio"),
         "豆包语音未返回有效识别结果：20000003 silent audio"},
        {"NoUtteranceNoCodeNoMessage",
         {200, {}, R"({"result":{"utterances":[]}})"},
         "豆包语音未返回有效识别结果： 未返回有效识别段"},
        {"NoUtteranceBodyCode",
         {200, {{"X-Api-Status-Code", "45000001"}}, R"({"code":45000002,"message":"empty audio"})"},
         "豆包语音未返回有效识别结果：45000002 empty audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoubaoServer server([&](const std::string&, int) { return c.answer; });
        EXPECT_EQ(error_of([&] { flash(server); }), c.message);
    }
}

// A proxy or a service may echo the request headers in what it answers:
// neither the access token nor the API key reaches a message or a log line.
TEST_F(DoubaoRoutes, EchoedSecretsAreMaskedInFailuresAndLogLines) {
    const std::string key = "key-secret";
    // Carries both secrets in one string, so a case that answers with it proves that each is
    // masked, not just the first found.
    const std::string echo = "X-Api-Access-Key: token-secret; X-Api-Key: " + key;
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"HTTP error body",
         {401, {}, echo},
         "豆包语音识别失败 HTTP 401：X-Api-Access-Key: ***; X-Api-Key: ***"},
        {"body not JSON",
         {200, {}, echo},
         "豆包语音返回不是 JSON：X-Api-Access-Key: ***; X-Api-Key: ***"},
        {"message header", status_only("20000003", "bad token-secret"),
         "豆包语音未返回有效识别结果：20000003 bad ***"},
        {"message member",
         {200, {}, R"({"code":45000002,"message":"token-secret\u0007 refused"})"},
         "豆包语音未返回有效识别结果：45000002 ***\ufffd refused"},
        {"busy, then refused",
         {200, {{"X-Api-Status-Code", "55000031"}, {"X-Api-Message", "busy: " + key}}, "{}"},
         "豆包语音未返回有效识别结果：55000031 busy: ***"},
    };
    // Set beside the access token, so the credentials hold both secrets and both have to be
    // masked.
    m_credentials.api_key = key;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the log check of each case to the lines of that case.
        m_log.clear();
        DoubaoServer server([&](const std::string&, int) { return c.answer; });
        EXPECT_EQ(error_of([&] { flash(server); }), c.message);
        for (const std::string& line : m_log) {
            EXPECT_EQ(line.find("token-secret"), std::string::npos) << line;
            EXPECT_EQ(line.find(key), std::string::npos) << line;
        }
    }
}

TEST_F(DoubaoRoutes, StandardSubmitsThenQueriesUntilTheResultIsReady) {
    DoubaoServer server([](const std::string& path, int n) {
        if (path == SUBMIT)
            return ScriptedAnswer{200, {}, ""}; // no status header: accepted
        if (n == 0)
            return status_only("20000001", "processing");
        if (n == 1)
            return status_only("20000002", "in queue");
        // An answer with neither status header nor utterances counts as still pending, like the
        // two codes before it, so the poll goes on.
        if (n == 2)
            return ScriptedAnswer{200, {}, "{}"};
        return ok_answer();
    });
    const DoubaoResult r = standard(server);

    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.705, "这是字节跳动，"}}));
    const auto seen = server.requests();
    // One submit and four queries: three pending answers and the final one.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].path, SUBMIT);
    const auto submit = nlohmann::ordered_json::parse(seen[0].body);
    EXPECT_EQ(
        submit.dump(),
        R"({"user":{"uid":"app-1"},"audio":{"format":"wav","data":")" +
            base64_encode(std::string("RIFF\0\0\0\0WAVE", 12)) +
            R"(","language":"en"},"request":{"model_name":"bigmodel","show_utterances":true}})");
    const std::string request_id = seen[0].headers.at("X-Api-Request-Id");
    for (const auto& q : std::vector(seen.begin() + 1, seen.end())) {
        EXPECT_EQ(q.path, QUERY);
        EXPECT_EQ(q.body, "{}");
        expect_doubao_headers(q, "volc.bigasr.auc");
        EXPECT_EQ(q.headers.at("X-Api-Request-Id"), request_id);
    }
    // Three pending answers cost three waits of 2 s. The first query follows the submit without a
    // wait, or the sum would be 8 s.
    EXPECT_EQ(m_clock.slept, 3 * 2000ms);
    EXPECT_EQ(m_log, (std::vector<std::string>{
                         "[DOUBAO] 提交豆包语音（标准版）：resource_id=volc.bigasr.auc",
                         "[DOUBAO] 标准版任务已提交，开始轮询结果…"}));
}

TEST_F(DoubaoRoutes, StandardUtterancesWinOverAFailingStatus) {
    // The query's status is one that fails a query when no utterances come with it; here the
    // utterances are taken and the status is ignored.
    DoubaoServer server([](const std::string& path, int) {
        return path == SUBMIT ? status_only("20000000") : ok_answer("55000031");
    });
    EXPECT_EQ(standard(server).items.size(), 1u);
}

// Hint that the route appends to a submit failure when the refusal points at the audio or at the
// request's parameters.
const std::string BY_URL_ONLY =
    "豆包语音标准版只接受网络地址（URL）形式的音频，本地文件请把服务版本改为“极速版”。";

TEST_F(DoubaoRoutes, StandardFailures) {
    // The leading tab is kept in the message for a query answer that is not JSON, where it uses up
    // one of the 1200 code points; the HTTP error messages trim it.
    const std::string long_body = "\t" + long_text() + " ";
    struct Case {
        const char* name;
        ScriptedAnswer submit;
        ScriptedAnswer query;
        std::string message;
        std::size_t requests; // submits and queries, retries included
    };
    // The counts show what is retried. A refusal is final, so a submit refusal makes 1 request.
    // Status 55000031 or HTTP 500 gets four tries: 4 requests when the submit fails, 1 + 4 = 5
    // when the query does. Other query outcomes end at the first query, which makes 2. The hint
    // follows code 45000001 or a 400 that names the audio, but not a repeated request. It is
    // joined with "。" unless the text already ends in a full stop, as "bad request." does, where a
    // blank is enough.
    const std::vector<Case> cases = {
        {"SubmitHttpError",
         {403, {}, long_body},
         {},
         "豆包语音标准版提交失败 HTTP 403：" + first_code_points(long_text(), 1200),
         1},
        {"SubmitRefusedByStatus",
         status_only("45000001", "请求参数无效"),
         {},
         "豆包语音标准版提交失败：45000001 请求参数无效。" + BY_URL_ONLY,
         1},
        {"SubmitRefusedWithHttp400NamingTheAudio",
         {400, {}, R"({"message":"Audio.url is required."})"},
         {},
         R"(豆包语音标准版提交失败 HTTP 400：{"message":"Audio.url is required."}。)" + BY_URL_ONLY,
         1},
        {"SubmitRefusedWithHttp400NamingTheAudioInTheHeader",
         {400, {{"X-Api-Message", "invalid audio data"}}, "bad request."},
         {},
         "豆包语音标准版提交失败 HTTP 400：bad request. " + BY_URL_ONLY,
         1},
        {"SubmitRefusedWithHttp400AndTheCodeOnly",
         {400, {{"X-Api-Status-Code", "45000001"}, {"X-Api-Message", "请求参数无效"}}, " "},
         {},
         "豆包语音标准版提交失败 HTTP 400：45000001 请求参数无效。" + BY_URL_ONLY,
         1},
        {"SubmitRepeatedRequestHasNoHint",
         status_only("45000001", "请求参数无效：重复请求"),
         {},
         "豆包语音标准版提交失败：45000001 请求参数无效：重复请求",
         1},
        {"SubmitHttp400ElsewhereHasNoHint",
         {400, {}, "resource id not granted"},
         {},
         "豆包语音标准版提交失败 HTTP 400：resource id not granted",
         1},
        {"SubmitStatusWithoutMessage",
         status_only("55000031"),
         {},
         "豆包语音标准版提交失败：55000031",
         4},
        {"QueryHttpError",
         status_only("20000000"),
         {500, {}, long_body},
         "豆包语音标准版查询失败 HTTP 500：" + first_code_points(long_text(), 1200),
         5},
        {"QueryNotJson",
         status_only("20000000"),
         {200, {}, long_body},
         "豆包语音标准版查询返回不是 JSON：" + first_code_points(long_body, 1200),
         2},
        {"QueryFailingStatus", status_only("20000000"), status_only("55000031", "服务器繁忙"),
         "豆包语音标准版查询失败：55000031 服务器繁忙", 5},
        {"QueryDoneWithoutUtterances", status_only("20000000"), status_only("20000000", "OK"),
         "豆包语音未返回有效识别结果：20000000 OK", 2},
        {"QuerySilentAudio", status_only("20000000"), status_only("20000003", "静音音频"),
         "豆包语音未返回有效识别结果：20000003 静音音频", 2},
        {"QueryDoneBodyCodeFirst",
         status_only("20000000"),
         {200, {{"X-Api-Status-Code", "20000000"}}, R"({"code":45000002,"message":"空音频"})"},
         "豆包语音未返回有效识别结果：45000002 空音频",
         2},
        {"QueryResultOfWrongType",
         status_only("20000000"),
         {200, {{"X-Api-Status-Code", "20000001"}}, R"({"result":"pending"})"},
         "豆包语音返回格式错误：result 不是 JSON 对象。",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoubaoServer server(
            [&](const std::string& path, int) { return path == SUBMIT ? c.submit : c.query; });
        EXPECT_EQ(error_of([&] { standard(server); }), c.message);
        EXPECT_EQ(server.requests().size(), c.requests);
    }
}

// Each case fills one of the two scripts, and the empty one tells which route to run. The retries
// field counts only answers that cause a warning: in the standard case the 502 and the 500, but
// not the pending 20000001.
TEST_F(DoubaoRoutes, BusyAnswersAreAskedAgain) {
    const struct {
        const char* name;
        std::vector<ScriptedAnswer> flash;    // the flash route's answers, in turn
        std::vector<ScriptedAnswer> standard; // submit, then queries, in turn
        std::size_t retries;
    } cases[] = {
        {"flash: rate-limited, then done", {{429, {}, ""}, ok_answer()}, {}, 1},
        {"flash: overloaded twice, then done",
         {{503, {}, ""}, status_only("55000031", "服务器繁忙"), ok_answer()},
         {},
         2},
        {"standard: server error to the submit, its task found, a failing query, then done",
         {},
         {{502, {}, ""}, status_only("20000001"), {500, {}, ""}, ok_answer()},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        m_clock = {};
        const auto& script = c.flash.empty() ? c.standard : c.flash;
        // A counter of its own, since the handler's count restarts for each path while the
        // standard script runs across submit and queries. It is atomic because the handler runs
        // while the test's thread is blocked in the route. One request beyond the script makes
        // at() throw.
        std::atomic<std::size_t> n = 0;
        DoubaoServer server([&](const std::string&, int) { return script.at(n++); });
        const DoubaoResult r = c.flash.empty() ? standard(server) : flash(server);
        EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.705, "这是字节跳动，"}}));
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), script.size());
        // A flash try is a request of its own, with an id of its own; the
        // standard route's submit that may have created its task is followed
        // by queries of that task's id, never by a second submit.
        std::set<std::string> ids;
        for (const auto& r : seen)
            ids.insert(r.headers.at("X-Api-Request-Id"));
        EXPECT_EQ(ids.size(), c.flash.empty() ? 1u : seen.size());
        if (c.flash.empty()) {
            EXPECT_EQ(seen[0].path, SUBMIT);
            for (std::size_t i = 1; i < seen.size(); ++i)
                EXPECT_EQ(seen[i].path, QUERY);
        } else {
            // The tries differ in id only; the audio and options are sent again unchanged.
            EXPECT_EQ(seen[0].body, seen[1].body);
        }
        std::size_t retry_lines = 0;
        for (const std::string& line : m_log) {
            // rfind with position 0 matches only at the start of the line, so this counts lines
            // that begin with the warning prefix.
            retry_lines += line.rfind("[WARN] 豆包语音", 0) == 0 ? 1 : 0;
            EXPECT_EQ(line.find("第 1 段"), std::string::npos) << line;
        }
        EXPECT_EQ(retry_lines, c.retries);
        // In the standard case the 20000001 answers the query that looks for the task after the
        // 502. It only shows that the task exists; the poll then starts with a query at once, so
        // no poll wait is added.
        EXPECT_EQ(m_clock.slept, 0ms); // back-off waits are not poll waits
    }
}

// The service keys a standard task by its request id. A submit whose answer
// is lost after the service read it (here: answered too late for the
// time-out) is followed by a query of the same id, which finds the task:
// one submit, one task, every request under its id.
TEST_F(DoubaoRoutes, ALostSubmitAnswerIsFollowedByQueriesOfTheSameId) {
    std::set<std::string> tasks;
    std::mutex mutex;
    // The handler needs the server's own request list, but is written before the server exists.
    // The pointer is set right after construction, before the first request is sent.
    DoubaoServer* self = nullptr;
    DoubaoServer server([&](const std::string& path, int n) {
        // Takes the newest recorded request as the one being answered, which relies on the server
        // recording a request before it calls the handler.
        const std::string id = self->requests().back().headers.at("X-Api-Request-Id");
        // Held through the sleep below, so a query arriving at about 1 s is answered at about 1.5
        // s, still inside its own 1 s time-out and with the task already stored.
        std::lock_guard lock(mutex);
        if (path == SUBMIT) {
            tasks.insert(id);
            if (n == 0)
                std::this_thread::sleep_for(1500ms); // past the client's 1 s
            return status_only("20000000");
        }
        return tasks.contains(id) ? ok_answer() : status_only("45000001", "task not found");
    });
    self = &server;
    ServiceSeam t = transport_for(server.base_url());
    t.request_timeout = 1s;
    const DoubaoResult r = _transcribe_doubao_standard(
        t, m_audio, m_credentials, "r", "zh", [this](const std::string& l) { m_log.push_back(l); });
    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.705, "这是字节跳动，"}}));
    const auto seen = server.requests();
    // Only a lower bound, because the number of queries depends on timing; the single submit and
    // the single id are what must hold.
    ASSERT_GE(seen.size(), 2u);
    std::set<std::string> ids;
    std::size_t submits = 0;
    for (const auto& req : seen) {
        ids.insert(req.headers.at("X-Api-Request-Id"));
        submits += req.path == SUBMIT ? 1 : 0;
    }
    EXPECT_EQ(submits, 1u);
    EXPECT_EQ(tasks.size(), 1u);
    // Equal sets mean that no request went out under an id the service had not stored as a task.
    EXPECT_EQ(ids, tasks);
}

// A client whose first request finds nothing listening: that submit surely
// never reached the service, so it goes out again with a fresh id, and no
// query of the first id is made.
class RefusedFirst final : public HttpClient {
  public:
    // Fails the first call without touching the network and passes later ones to curl, so the
    // server's list lacks the refused submit.
    HttpResponse send(const HttpRequest& request) override {
        if (m_calls++ == 0) {
            HttpResponse r;
            r.error = "Couldn't connect to server";
            // A refused connection proves that nothing was delivered, so sending again cannot
            // create a second task. The time-out in the test above leaves that open, which is why
            // a query follows there.
            r.failure = HttpFailure::ConnectionRefused;
            return r;
        }
        return m_real->send(request);
    }

  private:
    int m_calls = 0;
    std::shared_ptr<HttpClient> m_real = make_curl_client();
};

TEST_F(DoubaoRoutes, ASubmitThatNeverArrivedIsSentAgainWithAFreshId) {
    DoubaoServer server([](const std::string& path, int) {
        return path == SUBMIT ? status_only("20000000") : ok_answer();
    });
    ServiceSeam t = transport_for(server.base_url());
    std::vector<std::string> ids;
    // Numbered ids show how many the route draws: one for the refused submit, one for the repeated
    // submit, and none for the query, which reuses the second.
    t.clock.uuid = [&] {
        ids.push_back("id-" + std::to_string(ids.size() + 1));
        return ids.back();
    };
    t.http = std::make_shared<RefusedFirst>();
    const DoubaoResult r = _transcribe_doubao_standard(t, m_audio, m_credentials, "r", "zh");
    EXPECT_EQ(r.items.size(), 1u);
    EXPECT_EQ(ids, (std::vector<std::string>{"id-1", "id-2"}));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, SUBMIT);
    EXPECT_EQ(seen[0].headers.at("X-Api-Request-Id"), "id-2");
    EXPECT_EQ(seen[1].headers.at("X-Api-Request-Id"), "id-2");
}

TEST_F(DoubaoRoutes, AFlashTryAfterAServerErrorCarriesAFreshId) {
    // The 500 is scripted for the first request only, so the second try succeeds and both requests
    // can be compared.
    DoubaoServer server([](const std::string&, int n) {
        return n == 0 ? ScriptedAnswer{500, {}, "internal"} : ok_answer();
    });
    EXPECT_EQ(flash(server).items.size(), 1u);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].headers.at("X-Api-Request-Id"), seen[1].headers.at("X-Api-Request-Id"));
    EXPECT_EQ(seen[0].body, seen[1].body);
}

TEST_F(DoubaoRoutes, AStopDuringABackOffWaitEndsTheRouteAtOnce) {
    DoubaoServer server([](const std::string&, int) { return ScriptedAnswer{503, {}, ""}; });
    ServiceSeam t = transport_for(server.base_url());
    t.retry = RetryPolicy{}; // the real waits of 1, 2 and 4 s
    test::StopOnWarning stopper;
    EXPECT_THROW(_transcribe_doubao_flash(t, m_audio, m_credentials, "r", "zh", stopper.log(),
                                          stopper.token()),
                 JobStopped);
    const auto returned = std::chrono::steady_clock::now();
    // The limit is half of the shortest back-off wait, so a route that slept its 1 s to the end
    // before noticing the stop would fail here.
    EXPECT_LT(returned - stopper.sent(), 500ms);
    EXPECT_EQ(server.requests().size(), 1u);
}

// A stop that comes while the last try of a busy request is under way ends
// the route as stopped, never with the failure of that try.
TEST_F(DoubaoRoutes, AStopDuringTheLastTryEndsAsStopped) {
    // The same check for both routes. In the standard one the submit succeeds, so that the query
    // is the request that stays busy.
    for (const std::string& path : {FLASH, QUERY}) {
        SCOPED_TRACE(path);
        std::stop_source stop;
        DoubaoServer server([&](const std::string& p, int n) {
            if (p == SUBMIT)
                return status_only("20000000");
            if (n == 3) // the fourth and last try
                stop.request_stop();
            // The fourth answer is a failure as well, so at that moment the route has both a stop
            // and a final error to report, and the stop must win.
            return ScriptedAnswer{503, {}, "busy"};
        });
        const auto route = [&] {
            if (path == FLASH)
                _transcribe_doubao_flash(transport_for(server.base_url()), m_audio, m_credentials,
                                         "r", "zh", {}, stop.get_token());
            else
                _transcribe_doubao_standard(transport_for(server.base_url()), m_audio,
                                            m_credentials, "r", "zh", {}, 2.0, 900.0,
                                            stop.get_token());
        };
        EXPECT_THROW(route(), JobStopped);
        std::size_t tries = 0;
        for (const auto& seen : server.requests())
            tries += seen.path == path ? 1 : 0;
        // Four tries of the path under test, the submit not counted, show that the stop really
        // came during the last one and did not cut the retries short.
        EXPECT_EQ(tries, 4u);
    }
}

TEST_F(DoubaoRoutes, StandardGivesUpAtTheDeadline) {
    DoubaoServer server([](const std::string& path, int) {
        return path == SUBMIT ? status_only("20000000") : status_only("20000001", "processing");
    });
    EXPECT_EQ(error_of([&] { standard(server); }), "豆包语音标准版查询超时。");
    // Queries at 0, 2, …, 900 s: the one at the deadline is the last.
    EXPECT_EQ(server.requests().size(), 1u + 451u);
    // 450 waits of 2 s between the 451 queries, all on the fake clock.
    EXPECT_EQ(m_clock.slept, 900s);
}

TEST_F(DoubaoRoutes, StandardPollBoundsAndDefaults) {
    struct Case {
        double interval;
        double timeout;
        std::size_t queries;
    };
    // Interval at least 0.5 s (0 means 2 s), deadline at least 30 s (0 means 900 s).
    const Case cases[] = {{0.1, 10.0, 61}, {0.0, 0.0, 451}, {10.0, 60.0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        DoubaoServer server([](const std::string& path, int) {
            return path == SUBMIT ? status_only("20000000") : status_only("20000002");
        });
        m_clock = {};
        EXPECT_THROW(_transcribe_doubao_standard(transport_for(server.base_url()), m_audio,
                                                 m_credentials, "r", "zh", {}, c.interval,
                                                 c.timeout),
                     AppError);
        EXPECT_EQ(server.requests().size(), 1 + c.queries);
    }
}

TEST_F(DoubaoRoutes, StandardStopsBetweenQueries) {
    std::stop_source stop;
    DoubaoServer server([&stop](const std::string& path, int n) {
        // The stop is requested while the second query is being answered, and that answer is still
        // pending, so only the stop can end the poll.
        if (path != SUBMIT && n == 1)
            stop.request_stop();
        return path == SUBMIT ? status_only("20000000") : status_only("20000001");
    });
    EXPECT_THROW(standard(server, stop.get_token()), JobStopped);
    EXPECT_EQ(server.requests().size(), 3u);
    // The fake wait adds its full length even when a stop is pending, so a second whole wait of 2
    // s would bring the sum to 4000 ms. The route has to notice the stop before that.
    EXPECT_LT(m_clock.slept, 4000ms);
}

TEST_F(DoubaoRoutes, TransportFailuresCarryTheClientsText) {
    std::string refused_base;
    {
        // The inner scope destroys this server before its address is used, so nothing listens on
        // the port any more and curl is refused.
        DoubaoServer gone([](const std::string&, int) { return ok_answer(); });
        refused_base = gone.base_url();
    }
    ServiceSeam t = transport_for(refused_base);
    const std::string refused =
        error_of([&] { _transcribe_doubao_flash(t, m_audio, m_credentials, "r", "zh"); });
    EXPECT_NE(refused.find("Couldn't connect to server"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("token-secret"), std::string::npos);

    // The submit is answered at once and only the query sleeps, 700 ms against a time-out of 200
    // ms, so the failure arises in the query step.
    DoubaoServer slow([](const std::string& path, int) {
        if (path == QUERY)
            std::this_thread::sleep_for(700ms);
        return status_only("20000000");
    });
    t = transport_for(slow.base_url());
    t.request_timeout = 200ms;
    const std::string timed_out =
        error_of([&] { _transcribe_doubao_standard(t, m_audio, m_credentials, "r", "zh"); });
    EXPECT_NE(timed_out.find("Timeout was reached"), std::string::npos) << timed_out;
}

TEST_F(DoubaoRoutes, MissingClientIsReported) {
    // No client is set, though the address and audio file are given, so the missing client is what
    // gets reported.
    ServiceSeam t;
    t.base_url = "http://127.0.0.1:9";
    EXPECT_EQ(error_of([&] { _transcribe_doubao_flash(t, m_audio, m_credentials, "r"); }),
              "缺少 HTTP 组件，无法发送豆包语音请求。");
}

TEST_F(DoubaoRoutes, UnreadableFileFailsBeforeAnyRequest) {
    // This server would answer with a good result, so the empty request list at the end shows that
    // the file is read before anything is sent, on both routes.
    DoubaoServer server([](const std::string&, int) { return ok_answer(); });
    m_audio = m_dir / "missing.wav";
    EXPECT_NE(error_of([&] { flash(server); }).find("No such file or directory"),
              std::string::npos);
    EXPECT_NE(error_of([&] { standard(server); }).find("No such file or directory"),
              std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace qiravox
