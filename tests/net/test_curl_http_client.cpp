#include "net/http_client.h"
#include "support/local_server.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace qiravox {
namespace {

using namespace std::chrono_literals;

void echo_routes(httplib::Server& s) {
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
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
    for (int i = 0; i < 5 * 1024 * 1024 + 3; ++i)
        expected.push_back(static_cast<char>('a' + i % 26));
    auto source = std::make_shared<HttpBodySource>();
    source->size = expected.size();
    std::size_t pos = 0;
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

    const HttpResponse resp = make_curl_client()->send(req);

    ASSERT_TRUE(resp.transport_ok()) << resp.error;
    EXPECT_EQ(resp.status, 201) << resp.body.substr(0, 200);
    EXPECT_EQ(resp.header("X-Seen-Length"), std::to_string(expected.size()));
    EXPECT_TRUE(resp.body == expected);
}

TEST(CurlHttpClient, FailingBodySourceFailsTheSendWithItsText) {
    test::LocalServer server(echo_routes);
    auto source = std::make_shared<HttpBodySource>();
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

    EXPECT_EQ(resp.error, "disk went away");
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
    EXPECT_LT(std::chrono::steady_clock::now() - started, 700ms);
    EXPECT_EQ(resp.status, 0);
    EXPECT_TRUE(resp.body.empty());
    EXPECT_NE(resp.error.find("Timeout was reached"), std::string::npos) << resp.error;
    EXPECT_NE(resp.error.find("timed out"), std::string::npos) << resp.error;
}

TEST(CurlHttpClient, ConnectionRefusedCarriesCurlsText) {
    int port = 0;
    {
        test::LocalServer closed([](httplib::Server&) {});
        port = closed.port();
    }
    HttpRequest req;
    req.method = "POST";
    req.url = "http://127.0.0.1:" + std::to_string(port) + "/echo";
    req.body = "{}";
    const HttpResponse resp = make_curl_client()->send(req);
    EXPECT_FALSE(resp.transport_ok());
    EXPECT_EQ(resp.status, 0);
    EXPECT_NE(resp.error.find("Couldn't connect to server"), std::string::npos) << resp.error;
    EXPECT_NE(resp.error.find(std::to_string(port)), std::string::npos) << resp.error;
}

TEST(CurlHttpClient, SchemesOtherThanHttpAreRefused) {
    HttpRequest req;
    req.url = "file:///etc/hostname";
    const HttpResponse resp = make_curl_client()->send(req);
    EXPECT_FALSE(resp.transport_ok());
    EXPECT_TRUE(resp.body.empty());
}

TEST(HttpResponseHeader, LookupIgnoresCaseAndTakesTheFirst) {
    HttpResponse resp;
    resp.headers = {{"X-Api-Status-Code", "20000000"}, {"x-api-status-code", "later"}};
    EXPECT_EQ(resp.header("X-API-STATUS-CODE"), "20000000");
    EXPECT_EQ(resp.header("X-Api-Status"), std::nullopt);
}

} // namespace
} // namespace qiravox
