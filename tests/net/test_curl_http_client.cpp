/*
 * Runs the curl client against servers started by the tests: an HTTP server for ordinary answers,
 * and a raw socket server that can read slowly, stall or hang up. A test fills an HttpRequest and
 * makes a blocking send. A stop request surfaces as a JobStopped exception, while the other
 * failures tested here come back in the response as an error text and a failure kind. The
 * remaining tests need no server: they check the time cap computed for a whole request and the
 * header lookup.
 */
#include "common/stop.h"
#include "net/http_client.h"
#include "support/local_server.h"
#include "support/processes.h"
#include "support/raw_server.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace qiravox {
namespace {

using namespace std::chrono_literals;

// The echo route reports what the server received in X-Seen headers and returns the body, so a
// test can check the sent request from its answer alone.
void echo_routes(httplib::Server& s) {
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        // Differs from the usual 200, so a test can see that the status really comes from the
        // server.
        res.status = 201;
        res.set_header("X-Seen-Method", req.method);
        res.set_header("X-Seen-Auth", req.get_header_value("X-Api-Key"));
        res.set_header("X-Seen-Length", std::to_string(req.body.size()));
        res.set_header("X-First", "one");
        res.set_header("X-Second", "two");
        res.set_content(req.body, "application/json");
    });
    s.Get("/text", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain", "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such thing", "text/plain");
    });
    s.Get("/redirect",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // Must stay well above the time-out of the test that asks for this route, or the answer
        // would arrive in time.
        std::this_thread::sleep_for(800ms);
        res.set_content("late", "text/plain");
    });
}

TEST(CurlHttpClient, PostSendsHeadersAndBodyAndReturnsTheAnswer) {
    test::LocalServer server(echo_routes);
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/echo";
    req.headers = {{"X-Api-Key", "k-123"}, {"Content-Type", "application/json"}};
    // The distinct tail shows that the end of the body arrived and not just its length. At a
    // little over 3 MB the echo still fits under the default answer limit of 4 MB.
    req.body = std::string(3 * 1024 * 1024, 'x') + "{\"end\":true}";

    const HttpResponse resp = make_curl_client()->send(req);

    ASSERT_TRUE(resp.transport_ok()) << resp.error;
    EXPECT_EQ(resp.status, 201);
    EXPECT_EQ(resp.body, req.body);
    EXPECT_EQ(resp.header("x-seen-method"), "POST");
    EXPECT_EQ(resp.header("X-SEEN-AUTH"), "k-123");
    EXPECT_EQ(resp.header("X-Seen-Length"), std::to_string(req.body.size()));
    EXPECT_EQ(resp.header("Content-Type"), "application/json");
    EXPECT_EQ(resp.header("X-Absent"), std::nullopt);
}

TEST(CurlHttpClient, StreamedBodyArrivesWhole) {
    test::LocalServer server(echo_routes);
    std::string expected;
    // The extra 3 bytes keep the size from being a round number. The pattern repeats every 26
    // bytes, so a lost or repeated piece of 777 bytes would shift all the letters after it.
    for (int i = 0; i < 5 * 1024 * 1024 + 3; ++i)
        expected.push_back(static_cast<char>('a' + i % 26));
    auto source = std::make_shared<HttpBodySource>();
    source->size = expected.size();
    std::size_t pos = 0;
    // Hands out at most 777 bytes a call, however much is asked for, so the client has to cope
    // with short reads. The last piece has 464 bytes. The lambda refers to local variables, which
    // is sound because send returns only when the request is over.
    source->read = [&](char* dest, std::size_t max) {
        const std::size_t n = std::min<std::size_t>({max, 777, expected.size() - pos});
        expected.copy(dest, n, pos);
        pos += n;
        return n;
    };
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/echo";
    req.headers = {{"Content-Type", "application/octet-stream"}};
    req.body = "ignored when a source is given";
    req.body_source = source;
    // The body is over 5 MB, which the default limit of 4 MB would cut off.
    req.max_answer_bytes = 8u << 20; // the echo answers with the whole body

    const HttpResponse resp = make_curl_client()->send(req);

    ASSERT_TRUE(resp.transport_ok()) << resp.error;
    EXPECT_EQ(resp.status, 201) << resp.body.substr(0, 200);
    EXPECT_EQ(resp.header("X-Seen-Length"), std::to_string(expected.size()));
    // Compared inside EXPECT_TRUE so that a failure does not print both bodies of 5 MB.
    EXPECT_TRUE(resp.body == expected);
}

TEST(CurlHttpClient, FailingBodySourceFailsTheSendWithItsText) {
    test::LocalServer server(echo_routes);
    auto source = std::make_shared<HttpBodySource>();
    // The size must be more than two reads can deliver; otherwise the body would be complete
    // before the third call, the one that throws.
    source->size = 1000000;
    int calls = 0;
    source->read = [&](char* dest, std::size_t max) -> std::size_t {
        if (++calls > 2)
            throw std::runtime_error("disk went away");
        std::fill_n(dest, max, 'x');
        return max;
    };
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/echo";
    req.body_source = source;

    const HttpResponse resp = make_curl_client()->send(req);

    // The exception from the source does not leave send. Its text becomes the error of the
    // response, and no status is reported.
    EXPECT_EQ(resp.error, "disk went away");
    EXPECT_EQ(resp.failure, HttpFailure::Other);
    EXPECT_EQ(resp.status, 0);
}

TEST(CurlHttpClient, HeadersKeepTheirArrivalOrder) {
    test::LocalServer server(echo_routes);
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/echo";
    const HttpResponse resp = make_curl_client()->send(req);
    ASSERT_TRUE(resp.transport_ok()) << resp.error;
    std::vector<std::string> names;
    for (const auto& [name, value] : resp.headers)
        if (name == "X-First" || name == "X-Second")
            names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"X-First", "X-Second"}));
}

// One client serves both requests. A 404 is a complete answer, so transport_ok is true and the
// body is kept; telling success from failure by status is left to the caller.
TEST(CurlHttpClient, GetAndErrorStatusesComeBackAsResponses) {
    test::LocalServer server(echo_routes);
    auto client = make_curl_client();
    HttpRequest req;
    req.url = server.base_url() + "/text";
    HttpResponse ok = client->send(req);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "plain");

    req.url = server.base_url() + "/missing";
    HttpResponse missing = client->send(req);
    EXPECT_TRUE(missing.transport_ok());
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "no such thing");
}

TEST(CurlHttpClient, RedirectIsReturnedNotFollowed) {
    test::LocalServer server(echo_routes);
    HttpRequest req;
    req.url = server.base_url() + "/redirect";
    const HttpResponse resp = make_curl_client()->send(req);
    // Following the redirect would have given 200 and the text of the other route.
    EXPECT_EQ(resp.status, 302);
    EXPECT_EQ(resp.header("location"), "/text");
}

TEST(CurlHttpClient, TimeOutCarriesCurlsText) {
    test::LocalServer server(echo_routes);
    HttpRequest req;
    req.url = server.base_url() + "/slow";
    req.timeout = 200ms;
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse resp = make_curl_client()->send(req);
    // The route answers after 800 ms, so returning within 700 ms proves that the client gave up by
    // itself and did not wait for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 700ms);
    EXPECT_EQ(resp.status, 0);
    EXPECT_EQ(resp.failure, HttpFailure::Timeout);
    EXPECT_TRUE(resp.body.empty());
    EXPECT_NE(resp.error.find("Timeout was reached"), std::string::npos) << resp.error;
    EXPECT_NE(resp.error.find("timed out"), std::string::npos) << resp.error;
}

TEST(CurlHttpClient, ConnectionRefusedCarriesCurlsText) {
    int port = 0;
    {
        // This server exists only to obtain a free port. It is gone at the end of the block, so
        // nothing listens there when the request is sent.
        test::LocalServer closed([](httplib::Server&) {});
        port = closed.port();
    }
    HttpRequest req;
    req.method = "POST";
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/echo";
    req.body = "{}";
    const HttpResponse resp = make_curl_client()->send(req);
    EXPECT_FALSE(resp.transport_ok());
    EXPECT_EQ(resp.failure, HttpFailure::ConnectionRefused);
    EXPECT_EQ(resp.status, 0);
    EXPECT_NE(resp.error.find("Couldn't connect to server"), std::string::npos) << resp.error;
    EXPECT_NE(resp.error.find(std::to_string(port)), std::string::npos) << resp.error;
}

TEST(CurlHttpClient, SchemesOtherThanHttpAreRefused) {
    HttpRequest req;
    // libcurl can read file URLs itself, so without a restriction on schemes this could return the
    // contents of a local file.
    req.url = "file:///etc/hostname";
    const HttpResponse resp = make_curl_client()->send(req);
    EXPECT_FALSE(resp.transport_ok());
    EXPECT_EQ(resp.failure, HttpFailure::Other);
    EXPECT_TRUE(resp.body.empty());
}

using Clock = std::chrono::steady_clock;

// The required 0.5 s with a margin for a loaded test machine.
constexpr auto kStopLimit = 1500ms;

// The reader fills whatever it is given and never signals an end, so the length of the body rests
// on the announced size alone.
std::shared_ptr<HttpBodySource> filler_body(std::uint64_t size) {
    auto source = std::make_shared<HttpBodySource>();
    source->size = size;
    source->read = [](char* dest, std::size_t max) {
        std::fill_n(dest, max, 'b');
        return max;
    };
    return source;
}

// The searched text is 16 characters long, so the number starts right after it, and stoul stops at
// the line end. A head without the field counts as an empty body.
std::size_t content_length(const std::string& head) {
    const auto at = head.find("Content-Length: ");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
}

// Reads the body at `bytes_per_second` in small steps, then answers 200 with
// the number of bytes read. Gives up (no answer) when the server closes.
void read_slowly_then_answer(int fd, const std::atomic_bool& closing,
                             std::size_t bytes_per_second) {
    std::string body;
    const std::string head = test::read_head(fd, closing, body);
    const std::size_t want = content_length(head);
    // Reading the head may already have taken the first bytes of the body, and these count too.
    std::size_t got = body.size();
    // At 64 KB/s a step is 3276 bytes, at 24000 bytes per second it is 1200.
    const std::size_t step = bytes_per_second / 20; // every 50 ms
    std::vector<char> buf(step);
    auto next = Clock::now();
    while (got < want && !closing) {
        // Each step is timed from the one before it and not from the current time, so delays in
        // reading do not add up and the average speed holds.
        next += 50ms;
        std::this_thread::sleep_until(next);
        std::size_t in_step = 0;
        // A single read may return less than was asked for, so reads are repeated until the step
        // is full.
        while (in_step < step && got < want && !closing) {
            const std::size_t n =
                test::read_some(fd, buf.data(), std::min(step - in_step, want - got), 50ms);
            in_step += n;
            got += n;
        }
    }
    const std::string answer = std::to_string(got);
    test::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) +
                           "\r\nConnection: close\r\n\r\n" + answer);
}

// Takes the request head and `body_bytes` of its body, then neither reads
// nor answers until the server closes.
test::RawServe take_then_hang(std::size_t body_bytes, std::atomic_bool& taken) {
    // The flag is held by reference and set from the server's side, so a test declares it before
    // the server and thereby destroys it after.
    return [body_bytes, &taken](int fd, const std::atomic_bool& closing) {
        std::string body;
        test::read_head(fd, closing, body);
        char buf[4096];
        while (body.size() < body_bytes && !closing)
            body.append(buf, test::read_some(fd, buf,
                                             std::min(sizeof buf, body_bytes - body.size()), 20ms));
        taken = true;
        while (!closing)
            std::this_thread::sleep_for(10ms);
    };
}

TEST(CurlHttpClient, StopEndsTheRequestAtOnceWhereverItIs) {
    struct Case {
        const char* name;
        std::uint64_t body_size;
        std::size_t server_reads; // of the body, before it hangs
    };
    // Waiting for an answer that never comes; sending a body that the server
    // stopped reading (curl blocked on a full socket).
    const Case cases[] = {{"waiting for the answer", 1000, 1000},
                          {"sending the body", 64 * 1024 * 1024, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic_bool taken{false};
        test::RawServer server(take_then_hang(c.server_reads, taken));
        std::stop_source stop;
        HttpRequest req;
        req.method = "POST";
        req.url = server.base_url() + "/hang";
        // In the first case the server takes all 1000 bytes, so only the answer is missing. In the
        // second it takes 1024 bytes of 64 MB, far more than the socket buffers hold, so the
        // sending itself gets stuck.
        req.body_source = filler_body(c.body_size);
        // Far longer than the test waits, so a time-out cannot be what ends the request.
        req.timeout = 600s;
        req.stop = stop.get_token();
        // send blocks, so it runs on another thread while this one requests the stop. The
        // exception it throws is kept in the future and thrown again by get.
        auto sent = std::async(std::launch::async, [&] { return make_curl_client()->send(req); });
        ASSERT_TRUE(test::eventually([&] { return taken.load(); }, 10s));
        std::this_thread::sleep_for(200ms); // let curl settle into its wait

        const auto asked = Clock::now();
        stop.request_stop();
        ASSERT_EQ(sent.wait_for(10s), std::future_status::ready);
        EXPECT_LT(Clock::now() - asked, kStopLimit);
        EXPECT_THROW(sent.get(), JobStopped);
    }
}

TEST(CurlHttpClient, StopRequestedBeforehandSendsNothing) {
    std::atomic_bool taken{false};
    test::RawServer server(take_then_hang(0, taken));
    std::stop_source stop;
    stop.request_stop();
    HttpRequest req;
    req.url = server.base_url() + "/never";
    req.stop = stop.get_token();
    auto client = make_curl_client();
    EXPECT_THROW(client->send(req), JobStopped);
    // Gives a connection made by mistake the time to show up before the count is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.connections(), 0);
}

TEST(CurlHttpClient, SlowUploadLongerThanTheTimeOutCompletes) {
    // 384 KB read at 64 KB/s: about 6 s, three times the stall limit. The
    // small receive buffer keeps the bytes in flight well under it.
    constexpr std::size_t kBody = 384 * 1024;
    test::RawServer server(
        [](int fd, const std::atomic_bool& closing) {
            read_slowly_then_answer(fd, closing, 64 * 1024);
        },
        16 * 1024);
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/upload";
    req.body_source = filler_body(kBody);
    // This limits how long the transfer may stall, not how long it may last; total_timeout limits
    // the whole.
    req.timeout = 2s;
    req.total_timeout = 120s;
    const auto started = Clock::now();
    const HttpResponse resp = make_curl_client()->send(req);
    ASSERT_TRUE(resp.transport_ok()) << resp.error;
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, std::to_string(kBody));
    // Twice the stall limit: without this check the test would also pass if the server had read
    // the body too fast to prove anything.
    EXPECT_GT(Clock::now() - started, 4s);
}

TEST(CurlHttpClient, UploadThatStallsMidBodyFailsAfterTheStallLimit) {
    std::atomic_bool taken{false};
    test::RawServer server(take_then_hang(64 * 1024, taken));
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/stall";
    req.body_source = filler_body(64 * 1024 * 1024);
    req.timeout = 1s;
    req.total_timeout = 120s;
    const auto started = Clock::now();
    const HttpResponse resp = make_curl_client()->send(req);
    const auto took = Clock::now() - started;
    EXPECT_FALSE(resp.transport_ok());
    EXPECT_NE(resp.error.find("Timeout was reached"), std::string::npos) << resp.error;
    EXPECT_GE(took, 1s);
    // Well under the total limit of 120 s, so it was the stall that ended the request.
    EXPECT_LT(took, 30s);
}

TEST(CurlHttpClient, FailureKindTellsABrokenConnectionFromAFailedHandshake) {
    // Takes each connection and closes it without a word.
    test::RawServer hang_up([](int, const std::atomic_bool&) {});
    test::LocalServer plain(echo_routes);
    // A connection closed after being accepted counts as a reset. The plain server cannot answer a
    // TLS greeting, so the second case fails after the connection is made but before any HTTP is
    // exchanged.
    const struct {
        const char* name;
        std::string url;
        HttpFailure failure;
    } cases[] = {
        {"closed without an answer", hang_up.base_url() + "/", HttpFailure::ConnectionReset},
        {"TLS to a plain HTTP server",
         "https://127.0.0.1:" + std::to_string(plain.port()) + "/text", HttpFailure::TlsHandshake},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req;
        req.url = c.url;
        const HttpResponse resp = make_curl_client()->send(req);
        EXPECT_FALSE(resp.transport_ok());
        EXPECT_EQ(resp.failure, c.failure) << resp.error;
    }
    HttpRequest good;
    good.url = plain.base_url() + "/text";
    EXPECT_EQ(make_curl_client()->send(good).failure, HttpFailure::None);
}

// Answers of a known size, and one that never ends (chunked, no length).
void sized_routes(httplib::Server& s) {
    s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1]), 'b'), "text/plain");
    });
    s.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        // The provider never declares the content finished, so the answer goes on until a write
        // fails because the client has closed the connection.
        res.set_chunked_content_provider("application/json",
                                         [](std::size_t, httplib::DataSink& sink) {
                                             static const std::string piece(64 * 1024, '[');
                                             return sink.write(piece.data(), piece.size());
                                         });
    });
    s.Get("/many-headers", [](const httplib::Request&, httplib::Response& res) {
        // 400 headers of 1000 bytes make 400,000 bytes, over the limit of 256 KB for the whole
        // head, although each line is short.
        for (int i = 0; i < 400; ++i)
            res.set_header("X-Filler-" + std::to_string(i), std::string(1000, 'h'));
        res.set_content("{}", "application/json");
    });
    s.Get("/huge-header", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Huge", std::string(8u << 20, 'h'));
        res.set_content("{}", "application/json");
    });
}

TEST(CurlHttpClient, AnswerPastItsLimitFailsTheRequest) {
    test::LocalServer server(sized_routes);
    const std::size_t limit = 1u << 20;
    struct Case {
        std::string path;
        std::string error; // empty: the answer arrives whole
    };
    // The limit is inclusive: 1,048,576 bytes arrive whole and one byte more fails. After a
    // failure the response has status 0 and an empty body, so a partial answer is never handed on.
    const Case cases[] = {
        {"/bytes/" + std::to_string(limit), ""},
        {"/bytes/" + std::to_string(limit + 1), "应答超过 1 MB 上限，已中止接收"},
        {"/endless", "应答超过 1 MB 上限，已中止接收"},
        {"/many-headers", "应答头超过 256 KB 上限，已中止接收"},
        // One line longer than curl takes: said as such, not as "Out of memory".
        {"/huge-header", "应答头中有一行过长，已中止接收"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest req;
        req.url = server.base_url() + c.path;
        req.max_answer_bytes = limit;
        const HttpResponse resp = make_curl_client()->send(req);
        EXPECT_EQ(resp.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(resp.status, 200);
            EXPECT_EQ(resp.body.size(), limit);
        } else {
            EXPECT_EQ(resp.status, 0);
            EXPECT_TRUE(resp.body.empty());
        }
    }
}

// Neither request sets max_answer_bytes, so the 4 MB in the error text is the default.
TEST(CurlHttpClient, DefaultLimitTakesARecognitionAnswerNotAnEndlessOne) {
    test::LocalServer server(sized_routes);
    HttpRequest req;
    req.url = server.base_url() + "/bytes/300000";
    EXPECT_TRUE(make_curl_client()->send(req).transport_ok());
    req.url = server.base_url() + "/endless";
    EXPECT_EQ(make_curl_client()->send(req).error, "应答超过 4 MB 上限，已中止接收");
}

TEST(WholeRequestCap, GrowsWithTheBodyAtTheSlowestUploadSpeed) {
    struct Case {
        const char* name;
        std::string body;
        std::uint64_t source_size; // 0: no body source
        std::chrono::milliseconds total;
        std::chrono::milliseconds expected;
    };
    // The expected values imply 32,000 bytes per second: 3200 bytes add 100 ms and 64,000,000 add
    // 2000 s to the stall limit of 60 s. A total_timeout above that sum replaces it, as 7200 s
    // does against 60.1 s.
    const Case cases[] = {
        {"no body: the stall limit", "", 0, 0ms, 60s},
        {"a small body adds its sending time", std::string(3200, 'x'), 0, 0ms, 60100ms},
        {"a streamed body counts its announced size", "", 64'000'000, 0ms, 60s + 2000s},
        {"a longer cap of the caller's own stands", std::string(3200, 'x'), 0, 7200s, 7200s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest req;
        req.timeout = 60s;
        req.body = c.body;
        if (c.source_size > 0)
            req.body_source = filler_body(c.source_size);
        req.total_timeout = c.total;
        EXPECT_EQ(whole_request_cap(req), c.expected);
    }
}

// A slow line under a segment upload, in the proportions of the real one at
// a tenth of its time. Real: the largest body a segment-wise service is sent
// (a 45 s segment of the 16 kHz WAV, Base64-encoded) read at 24 kB/s takes
// 80 s against the 60 s stall limit, and the whole-request cap grows to
// 120 s. Here a tenth of that body at the same speed takes 8 s against a 6 s
// stall limit, capped at 12 s.
constexpr std::uint64_t kSegmentBody = (45 * 32000 + 44 + 2) / 3 * 4;
constexpr auto kSegmentStallLimit = 60s;
constexpr std::size_t kSlowLineBytesPerSecond = 24000;
constexpr int kTimeScale = 10;
// The full body has 1,920,060 bytes: the + 2 rounds the 1,440,044 bytes of the WAV up to whole
// groups of three before each becomes four characters. A tenth is 192,006 bytes, or 8.0 s at
// 24,000 bytes per second.
constexpr std::uint64_t kScaledBody = kSegmentBody / kTimeScale;
constexpr auto kScaledStallLimit = kSegmentStallLimit / kTimeScale;

TEST(SlowLine, UploadLongerThanTheStallLimitCompletes) {
    // The real figures sit where the scaled ones do: sending takes longer
    // than the stall limit, and less than the cap.
    HttpRequest real;
    real.timeout = kSegmentStallLimit;
    real.body_source = filler_body(kSegmentBody);
    // Integer division gives 80 s, between the stall limit of 60 s and the cap of about 120 s.
    // This request is only measured against its cap and never sent.
    const auto real_sending = std::chrono::seconds(kSegmentBody / kSlowLineBytesPerSecond);
    EXPECT_GT(real_sending, kSegmentStallLimit);
    EXPECT_LT(real_sending, whole_request_cap(real));

    test::RawServer server(
        [](int fd, const std::atomic_bool& closing) {
            read_slowly_then_answer(fd, closing, kSlowLineBytesPerSecond);
        },
        16 * 1024, 1460);
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/upload";
    req.body_source = filler_body(kScaledBody);
    req.timeout = kScaledStallLimit;
    const auto started = Clock::now();
    const HttpResponse resp = make_curl_client()->send(req);
    ASSERT_TRUE(resp.transport_ok()) << resp.error;
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, std::to_string(kScaledBody));
    // Taking longer than the stall limit shows that a slow but moving upload is not treated as
    // stalled.
    EXPECT_GT(Clock::now() - started, kScaledStallLimit);
}

TEST(SlowLine, UploadThatStopsMovingFailsAtTheStallLimit) {
    // The whole segment body: its cap (the stall limit plus a minute) is far
    // from the stall limit. curl judges the speed over its last few seconds,
    // so the stall shows a few seconds after the last byte moved.
    std::atomic_bool taken{false};
    test::RawServer server(take_then_hang(64 * 1024, taken), 16 * 1024, 1460);
    HttpRequest req;
    req.method = "POST";
    req.url = server.base_url() + "/upload";
    req.body_source = filler_body(kSegmentBody);
    req.timeout = kScaledStallLimit;
    const auto started = Clock::now();
    const HttpResponse resp = make_curl_client()->send(req);
    const auto took = Clock::now() - started;
    EXPECT_FALSE(resp.transport_ok());
    EXPECT_EQ(resp.failure, HttpFailure::Timeout);
    EXPECT_GE(took, kScaledStallLimit);
    // The cap is 6 s plus about 60 s for the body, so half of it is about 33 s. Ending before that
    // shows that the stall limit ended the request and not the cap.
    EXPECT_LT(took, whole_request_cap(req) / 2);
}

TEST(HttpResponseHeader, LookupIgnoresCaseAndTakesTheFirst) {
    HttpResponse resp;
    resp.headers = {{"X-Api-Status-Code", "20000000"}, {"x-api-status-code", "later"}};
    EXPECT_EQ(resp.header("X-API-STATUS-CODE"), "20000000");
    // The name asked for is only the beginning of a stored one, so this checks that whole names
    // are compared.
    EXPECT_EQ(resp.header("X-Api-Status"), std::nullopt);
}

} // namespace
} // namespace qiravox
