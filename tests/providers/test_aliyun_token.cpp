// The token service's signing and the token fetch over a scripted client.
#include "net/crypto.h"
#include "providers/aliyun/aliyun_asr.h"
#include "providers/aliyun/aliyun_token.h"
#include "test_aliyun_fakes.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

using test::fixed_clock;
using test::http_answer;
using test::query_pairs;
using test::ScriptedHttp;
using test::transport_failure;
using test::url_path;

// Encoding works byte by byte on the UTF-8 text with upper-case hex digits, so the one character 中
// becomes three groups. A space must become %20 and not the plus sign of HTML forms, or the signed
// text would differ. The byte 0xFF is negative where char is signed, so it shows that bytes are
// handled as unsigned values.
TEST(AliyunPercentEncode, KeepsUnreservedAndEncodesEveryOtherByte) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a b", "a%20b"},
        {"/", "%2F"},
        {"2024-05-01T08:30:00Z", "2024-05-01T08%3A30%3A00Z"},
        {"+*=&%", "%2B%2A%3D%26%25"},
        {"中", "%E4%B8%AD"},
        {"\x7f\xff", "%7F%FF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(AliyunASR::_percent_encode(c.in), c.out);
    }
}

// The fixed clock stands at the first expected time. A default time_point is the epoch, which
// checks zero padding of month, day and time fields.
TEST(AliyunUtcTimestamp, WholeSecondsInUtcWithZ) {
    EXPECT_EQ(aliyun_utc_timestamp(fixed_clock().now()), "2024-05-01T08:30:00Z");
    EXPECT_EQ(aliyun_utc_timestamp(std::chrono::system_clock::time_point{}),
              "1970-01-01T00:00:00Z");
}

// The parameters are deliberately out of name order, so the canonical query has to sort them.
// RegionId goes last, which leaves the positions of the others the same with and without it.
QueryParams documented_example(bool with_region) {
    QueryParams p = {{"Format", "JSON"},
                     {"Version", "2019-02-28"},
                     {"AccessKeyId", "my_access_key_id"},
                     {"SignatureMethod", "HMAC-SHA1"},
                     {"Timestamp", "2019-04-18T08:32:31Z"},
                     {"SignatureVersion", "1.0"},
                     {"SignatureNonce", "b924c8c3-6d03-4c5d-ad36-d984d3116788"},
                     {"Action", "CreateToken"}};
    if (with_region)
        p.emplace_back("RegionId", "cn-shanghai");
    return p;
}

// Checks the signing stage by stage, so that a failure shows which stage broke: sorted and encoded
// query, string to sign, signature. The string to sign encodes the whole query a second time,
// which turns a colon from %3A into %253A.
TEST(AliyunSignature, MatchesTheServiceWorkedExample) {
    const QueryParams p = documented_example(true);
    EXPECT_EQ(aliyun_canonical_query(p),
              "AccessKeyId=my_access_key_id&Action=CreateToken&Format=JSON&RegionId=cn-shanghai&"
              "SignatureMethod=HMAC-SHA1&SignatureNonce=b924c8c3-6d03-4c5d-ad36-d984d3116788&"
              "SignatureVersion=1.0&Timestamp=2019-04-18T08%3A32%3A31Z&Version=2019-02-28");
    EXPECT_EQ(aliyun_string_to_sign(p),
              "GET&%2F&AccessKeyId%3Dmy_access_key_id%26Action%3DCreateToken%26Format%3DJSON%"
              "26RegionId%3Dcn-shanghai%26SignatureMethod%3DHMAC-SHA1%26SignatureNonce%3Db924c8c3-"
              "6d03-4c5d-ad36-d984d3116788%26SignatureVersion%3D1.0%26Timestamp%3D2019-04-18T08%"
              "253A32%253A31Z%26Version%3D2019-02-28");
    // An HMAC-SHA1 digest has 20 bytes, which Base64 writes as 28 characters with one equals sign
    // at the end.
    EXPECT_EQ(aliyun_signature(p, "my_access_key_secret"), "hHc0rPsUelkwXS8B6yTDtscvTzN=");
    // The same call without RegionId must give another value: the region is part of what is signed
    // whenever it is present.
    EXPECT_EQ(aliyun_signature(documented_example(false), "my_access_key_secret"),
              "k3545gJiK8A1onAZjXVKaulceXw=");
}

TEST(AliyunSignature, CanonicalQuerySortsByNameAndDoubleEncodesTheTimestamp) {
    QueryParams p = documented_example(false);
    // These positions rely on the order in documented_example: 4 is Timestamp and 2 is
    // AccessKeyId. Reordering that list would change other parameters here.
    p[4].second = "2024-05-01T08:30:00Z";
    p[2].second = "id with/slash";
    EXPECT_EQ(aliyun_canonical_query(p),
              "AccessKeyId=id%20with%2Fslash&Action=CreateToken&Format=JSON&"
              "SignatureMethod=HMAC-SHA1&SignatureNonce=b924c8c3-6d03-4c5d-ad36-d984d3116788&"
              "SignatureVersion=1.0&Timestamp=2024-05-01T08%3A30%3A00Z&Version=2019-02-28");
    const std::string to_sign = aliyun_string_to_sign(p);
    // Values are encoded once in the query and again in the string to sign: a space goes from %20
    // to %2520, a slash from %2F to %252F.
    EXPECT_NE(to_sign.find("Timestamp%3D2024-05-01T08%253A30%253A00Z"), std::string::npos);
    EXPECT_NE(to_sign.find("AccessKeyId%3Did%2520with%252Fslash"), std::string::npos);
}

// Every token request must carry a signature that the server can recompute
// from the parameters it received and the secret.
void expect_signed_request(const HttpRequest& req, std::string_view path, int nonce_no) {
    SCOPED_TRACE(req.url);
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.timeout, std::chrono::seconds(10));
    EXPECT_EQ(url_path(req.url), path);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(req.url.rfind("http://token.test/", 0), 0u);
    // The pairs come back decoded and in the order sent. The copy is not const because the
    // signature is taken off it below.
    auto pairs = query_pairs(req.url);
    std::vector<std::string> names;
    for (const auto& [name, value] : pairs)
        names.push_back(name);
    const std::vector<std::string> expected_names = {
        "Format",           "Version",        "AccessKeyId", "SignatureMethod", "Timestamp",
        "SignatureVersion", "SignatureNonce", "Action",      "RegionId",        "Signature"};
    // This has to be fatal: the lookups below throw on a missing name, and pop_back relies on
    // Signature being the last pair.
    ASSERT_EQ(names, expected_names);
    const std::map<std::string, std::string> v(pairs.begin(), pairs.end());
    EXPECT_EQ(v.at("AccessKeyId"), "AK id+1");
    EXPECT_EQ(v.at("Timestamp"), "2024-05-01T08:30:00Z");
    EXPECT_EQ(v.at("SignatureNonce"), "nonce-" + std::to_string(nonce_no));
    EXPECT_EQ(v.at("RegionId"), "cn-hangzhou");
    // The signature cannot cover itself, so it is removed before the remaining pairs are signed
    // again for comparison.
    pairs.pop_back();
    EXPECT_EQ(v.at("Signature"), aliyun_signature(pairs, "s3cret/key="));
    // Only the part of the secret before its slash is searched for, so a percent-encoded copy in
    // the URL would be found too.
    EXPECT_EQ(req.url.find("s3cret"), std::string::npos);
}

// One scripted answer and its result: either a token with an empty refusal, or no token and the
// reason reported.
struct FetchCase {
    const char* name;
    HttpResponse answer;
    std::optional<std::string> token;
    std::string refusal; // when there is no token
};

// Only the documented root path is asked, once; an answer without a token
// gives the service's own reason.
TEST(AliyunTokenFetch, AsksTheDocumentedPathOnceAndKeepsTheServicesReason) {
    // An empty id counts as no token, and an array is not searched for one. A refusal joins
    // Message and Code; a body that is not JSON gives the status and the text, and a failed
    // transfer gives its own error.
    const FetchCase cases[] = {
        {"Token.Id", http_answer(200, R"({"Token":{"Id":"T2","ExpireTime":1}})"), "T2", ""},
        {"top-level Id", http_answer(200, R"({"Id":"T1"})"), "T1", ""},
        {"lower-case token.id", http_answer(200, R"({"token":{"id":"t3"}})"), "t3", ""},
        {"token object without id falls back to top-level Id",
         http_answer(200, R"({"Token":{"ExpireTime":1},"Id":"T4"})"), "T4", ""},
        {"empty id", http_answer(200, R"({"Token":{"Id":""}})"), std::nullopt, "应答中没有 Token"},
        {"array body", http_answer(200, R"([{"Id":"x"}])"), std::nullopt, "应答中没有 Token"},
        {"refused keys",
         http_answer(400,
                     R"({"RequestId":"r","Code":"SignatureDoesNotMatch",)"
                     R"("Message":"Specified signature is not matched with our calculation."})"),
         std::nullopt,
         "Specified signature is not matched with our calculation.（SignatureDoesNotMatch）"},
        {"unknown key id",
         http_answer(
             404,
             R"({"Code":"InvalidAccessKeyId.NotFound","Message":"Specified access key is not found."})"),
         std::nullopt, "Specified access key is not found.（InvalidAccessKeyId.NotFound）"},
        {"no JSON", http_answer(503, "busy"), std::nullopt, "HTTP 503 busy"},
        {"no answer", transport_failure("Connection refused"), std::nullopt, "Connection refused"},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttp http([&](const HttpRequest&) { return c.answer; });
        // Fresh for each case, so the comparison also shows that a successful fetch leaves it
        // empty.
        std::string refusal;
        const auto token =
            request_aliyun_token(http, "http://token.test", "cn-hangzhou", fixed_clock(), "AK id+1",
                                 "s3cret/key=", nullptr, &refusal);
        EXPECT_EQ(token, c.token);
        EXPECT_EQ(refusal, c.refusal);
        // One request is expected even after the 503 and the refused connection, so this function
        // does not retry. The check is fatal because the next line reads element 0.
        ASSERT_EQ(http.requests.size(), 1u);
        expect_signed_request(http.requests[0], ALIYUN_TOKEN_PATH, 1);
    }
}

// Each row has a single bad input. The scripted answer holds a usable token, so an empty result
// can only mean that the arguments were turned down before any request.
TEST(AliyunTokenFetch, MakesNoRequestWithoutAnAccessKeyPairOrWithABadRegion) {
    struct Case {
        const char* ak;
        const char* sk;
        const char* region;
    };
    const Case cases[] = {{"", "sk", "cn-shanghai"},
                          {"ak", "", "cn-shanghai"},
                          {"ak", "sk", "evil.example/x"},
                          {"ak", "sk", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ak) + "|" + c.sk + "|" + c.region);
        ScriptedHttp http([](const HttpRequest&) { return http_answer(200, R"({"Id":"T"})"); });
        EXPECT_EQ(
            request_aliyun_token(http, "http://token.test", c.region, fixed_clock(), c.ak, c.sk),
            std::nullopt);
        EXPECT_TRUE(http.requests.empty());
    }
}

TEST(AliyunTokenFetch, SystemClockGivesAFreshDecimalNonce) {
    const ServiceClock clock = system_service_clock();
    const std::string nonce = clock.nonce();
    const auto dot = nonce.find('.');
    // Fatal, because the length arithmetic below means nothing without a dot.
    ASSERT_NE(dot, std::string::npos);
    // Counts the digits after the dot: in 1714552200.123456 the dot is at 10 and the size is 17,
    // so 17 - 10 - 1 = 6.
    EXPECT_EQ(nonce.size() - dot - 1, 6u);
    const double seconds = std::stod(nonce);
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The nonce is the current Unix time in seconds; the tolerance leaves room for a slow test
    // machine.
    EXPECT_NEAR(seconds, now, 5.0);
}

} // namespace
} // namespace qiravox
