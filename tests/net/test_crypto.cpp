/*
 * Checks the digests, the Base64 coding and the random identifiers against published test vectors,
 * round trips and a fixed pattern.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "common/app_error.h"
#include "net/crypto.h"

using namespace qiravox;

TEST(Crypto, KnownDigestsAndMacs) {
    // RFC 4231 test case 2 and RFC 2202 test case 2.
    EXPECT_EQ(to_hex(hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(to_hex(hmac_sha1("Jefe", "what do ya want for nothing?")),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(to_hex(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Crypto, Base64RoundTripsEveryPaddingLength) {
    // The last case holds a zero byte, so its length is given: built from the literal alone, the
    // string would end before that byte.
    const std::string cases[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar",
                                 std::string("\0\xff\x10", 3)};
    const std::string encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy",
                                   "AP8Q"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(encoded[i]);
        EXPECT_EQ(base64_encode(cases[i]), encoded[i]);
        EXPECT_EQ(base64_decode(encoded[i]), cases[i]);
    }
    // Two ways to be malformed: "abc" is not a multiple of four characters long, and "a*c=" has
    // the right length but a character outside the alphabet.
    EXPECT_THROW(base64_decode("abc"), AppError);
    EXPECT_THROW(base64_decode("a*c="), AppError);
}

TEST(Crypto, RandomUuidsAreVersion4AndDistinct) {
    // The "4" opening the third group is the version; the fourth group starts with 8, 9, a or b
    // because its top two bits are fixed.
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = random_uuid4();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}
