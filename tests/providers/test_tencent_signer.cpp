/*
 * Checks the TC3-HMAC-SHA256 request signing against known results. One helper builds the signer's
 * input with a fixed service, time and body, so the two example tests differ only in credentials
 * and headers. Both compare intermediate results as well as the signature, so the first failing
 * check shows which step went wrong. The date that ends up in the credential scope is tested on
 * its own with a table of timestamps.
 */
#include "net/crypto.h"
#include "providers/tencent/tc3_signer.h"

#include <gtest/gtest.h>

using namespace qiravox;

namespace {

// The published CVM DescribeInstances example; the body keeps its literal \u escapes.
const std::string EXAMPLE_BODY =
    R"({"Limit": 1, "Filters": [{"Values": ["\u672a\u547d\u540d"], "Name": "instance-name"}]})";
constexpr std::int64_t EXAMPLE_TIME = 1551113065;

Tc3Input example(std::string secret_id, std::string secret_key, std::vector<Tc3Header> headers) {
    return {std::move(secret_id), std::move(secret_key), "cvm",
            EXAMPLE_TIME,         std::move(headers),    EXAMPLE_BODY};
}

} // namespace

TEST(Tc3Signer, ReproducesTheDocumentedExampleWithTwoSignedHeaders) {
    const auto sig =
        tc3_sign(example("AKIDz8krbsJ5yKBZQpn74WFkmLPx3EXAMPLE", "Gu4r6hREGApq02yv19foEAPJ2RIWQRRG",
                         {{"Host", "cvm.tencentcloudapi.com"},
                          {"Content-Type", "application/json; charset=utf-8"}}));

    // The headers go in as Host, then Content-Type; the canonical form has the names lower-cased
    // and sorted, so content-type comes first. The empty third line is the query string, and the
    // last line is the SHA-256 of the body, so decoding the body's escapes before hashing would
    // change it.
    EXPECT_EQ(sig.canonical_request,
              "POST\n/\n\n"
              "content-type:application/json; charset=utf-8\n"
              "host:cvm.tencentcloudapi.com\n\n"
              "content-type;host\n"
              "35e9c5b0e3ae67532d3c9f17ead6c90222632e5b1ff7f6e89887f1398934f064");
    EXPECT_EQ(to_hex(sha256(sig.canonical_request)),
              "5ffe6a04c0664d6b969fab9a13bdab201d63ee709638e2749d62a09ca18d7031");
    EXPECT_EQ(sig.string_to_sign,
              "TC3-HMAC-SHA256\n1551113065\n2019-02-25/cvm/tc3_request\n"
              "5ffe6a04c0664d6b969fab9a13bdab201d63ee709638e2749d62a09ca18d7031");
    EXPECT_EQ(sig.signature, "72e494ea809ad7a8c8f7a4507b9bddcbaa8e581f516e8da2f66e2c5a96525168");
    EXPECT_EQ(sig.authorization,
              "TC3-HMAC-SHA256 Credential=AKKNm5dvagJ4bHFUHxj68BXvbSIe6QUUQFXR/3409-33-68/dkc/"
              "tc3_request, SignedHeaders=content-type;host, "
              "Signature=72e494ea809ad7a8c8f7a4507b9bddcbaa8e581f516e8da2f66e2c5a96525168");
}

TEST(Tc3Signer, ReproducesTheCurrentExampleThatAlsoSignsTheAction) {
    // The action's value is lower-cased in the canonical form, like every signed value.
    const auto sig = tc3_sign(example("AKID" + std::string(32, '*'), std::string(32, '*'),
                                      {{"X-TC-Action", "DescribeInstances"},
                                       {"Content-Type", "application/json; charset=utf-8"},
                                       {"Host", " cvm.tencentcloudapi.com "}}));

    // This hash matches only if the spaces around the Host value are trimmed and the three headers
    // are sorted by name.
    EXPECT_EQ(to_hex(sha256(sig.canonical_request)),
              "7019a55be8395899b900fb5564e4200d984910f34794a27cb3fb7d10ff6a1e84");
    EXPECT_EQ(sig.signed_headers, "content-type;host;x-tc-action");
    EXPECT_EQ(sig.signature, "10b1a37a7301a02ca19a647ad722d5e43b4b3cff309d421d85b46093f6ab6c4f");
}

TEST(Tc3Signer, DateIsTheUtcDayOfTheTimestamp) {
    // A conversion through local time would fail here: west of UTC, timestamp 0 still falls on
    // 1969-12-31.
    const struct {
        std::int64_t ts;
        const char* date;
    } cases[] = {{0, "1970-01-01"},
                 {1551113065, "2019-02-25"},
                 {1709251199, "2024-02-29"}, // last second of a leap day
                 {1709251200, "2024-03-01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ts);
        EXPECT_EQ(tc3_date(c.ts), c.date);
    }
}
