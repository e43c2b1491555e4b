/*
 * Checks how secrets are hidden in text and how raw bytes are turned into a short excerpt fit for
 * a log. The tests are mostly tables of input and expected output, run through mask_secrets,
 * log_excerpt or both. Masking works on the whole text and also finds a secret in its URL, JSON
 * and Base64 spellings. The excerpt is cut by code points after masking, so a secret that
 * straddles the cut doesn't show its first part.
 */
#include "common/log_text.h"

#include <gtest/gtest.h>
#include <string>

namespace qiravox {
namespace {

TEST(MaskSecrets, HidesEveryOccurrenceAndAlwaysEnds) {
    struct Case {
        const char* name;
        std::string text;
        Secrets secrets;
        std::string masked;
    };
    // Occurrences that only touch get a mask each, while overlapping ones share one: "abcabc"
    // holds abc at 0-3 and 3-6 and gives six stars, "aaaa" holds aaa at 0-3 and 1-4 and gives
    // three. In "xabcdey", abc and cde share the c, so the whole stretch becomes one mask.
    const Case cases[] = {
        {"no secrets", "token=abc", {}, "token=abc"},
        {"empty secret ignored", "token=abc", {""}, "token=abc"},
        {"every occurrence", "abc x abc", {"abc"}, "*** x ***"},
        {"adjacent occurrences", "abcabc", {"abc"}, "******"},
        {"secret is the mask", "a*b", {"*"}, "a***b"},
        {"secret holds the mask", "x***y", {"***"}, "x***y"},
        {"secrets made of mask characters", "** * ***", {"*", "**", "***"}, "*** *** ***"},
        {"overlapping occurrences become one", "aaaa", {"aaa"}, "***"},
        {"one secret inside another", "key=secret-token", {"secret", "secret-token"}, "key=***"},
        {"shorter secret first makes no difference",
         "key=secret-token",
         {"secret-token", "secret"},
         "key=***"},
        {"secrets that overlap each other", "xabcdey", {"abc", "cde"}, "x***y"},
        {"mask text never searched again", "t=ab", {"ab", "*a", "**"}, "t=***"},
        {"bytes around kept as they are", "\xff秘密\xfe", {"秘密"}, "\xff***\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mask_secrets(c.text, c.secrets), c.masked);
    }
}

TEST(MaskSecrets, HidesTheEncodedFormsOfASecret) {
    struct Case {
        const char* name;
        std::string text;
        std::string masked;
    };
    // The key as a URL, a form body, a JSON text and a Base64 text quote it.
    const std::string key = "ak+/=k\"ey 密";
    // Base64 packs three bytes into four characters, so what stands before the key shifts its
    // spelling. After "id:", three bytes, it starts on a fresh character. After "xid:", four bytes
    // or 32 bits, the sixth character carries two bits of the colon and four of the key, and that
    // shared character stays visible. The near miss lacks the final byte %86 and must stay whole.
    const Case cases[] = {
        {"as it is", "id=ak+/=k\"ey 密&x", "id=***&x"},
        {"percent-encoded", "client_id=ak%2B%2F%3Dk%22ey%20%E5%AF%86&x", "client_id=***&x"},
        {"percent-encoded in lower case", "id=ak%2b%2f%3dk%22ey%20%e5%af%86", "id=***"},
        {"form-encoded space", "id=ak%2B%2F%3Dk%22ey+%E5%AF%86", "id=***"},
        {"partly encoded", "id=ak+%2F=k\"ey%20密", "id=***"},
        {"JSON-escaped", R"({"id":"ak+\/=k\"ey \u5bc6"})", R"({"id":"***"})"},
        {"JSON with every character escaped",
         R"("\u0061\u006B\u002b\u002f\u003d\u006b\u0022\u0065\u0079\u0020\u5BC6")", R"("***")"},
        {"Base64", "b64=YWsrLz1rImV5IOWvhg== end", "b64=*** end"},
        {"Base64 without padding", "b64=YWsrLz1rImV5IOWvhg end", "b64=*** end"},
        {"inside a longer Base64 text, every alignment",
         "Basic aWQ6YWsrLz1rImV5IOWvhg== Basic eGlkOmFrKy89ayJleSDlr4Y= Basic "
         "eHhpZDphaysvPWsiZXkg5a+G",
         "Basic aWQ6*** Basic eGlkOm***Y= Basic eHhpZDp***"},
        {"a near miss stays", "id=ak%2B%2F%3Dk%22ey%20%E5%AF", "id=ak%2B%2F%3Dk%22ey%20%E5%AF"},
        {"an escape that decodes to another byte stays", "id=ak%2C", "id=ak%2C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mask_secrets(c.text, {key}), c.masked);
        // The limit of 1000 is longer than any of these texts, so nothing is cut and both
        // functions must agree.
        EXPECT_EQ(log_excerpt(c.text, 1000, {key}), c.masked);
    }
    // This secret encodes to groups with the value 62, which standard Base64 writes as "+" and the
    // URL alphabet as "-". The second spelling also has no padding.
    EXPECT_EQ(mask_secrets("std fn5+fj4+Pj4= url fn5-fj4-Pj4", {"~~~~>>>>"}), "std *** url ***");
}

TEST(MaskSecrets, AmbiguousEscapesInTheSecretAreReadEveryWay) {
    // "%" and "\\" of the secret may stand as themselves or encoded.
    const std::string key = "100%\\sure";
    EXPECT_EQ(mask_secrets("a 100%\\sure b", {key}), "a *** b");
    EXPECT_EQ(mask_secrets("a 100%25%5Csure b", {key}), "a *** b");
    EXPECT_EQ(mask_secrets(R"(a "100%\\sure" b)", {key}), R"(a "***" b)");
    // Here the percent sign is encoded and the backslash is not: the spelling may change from one
    // character to the next.
    EXPECT_EQ(mask_secrets("a 100%25\\sure b", {key}), "a *** b");
}

TEST(MaskSecrets, LongRunOfAOneCharacterSecretEnds) {
    // Each "**" overlaps the next one, so the 100,000 stars join into a single stretch with a
    // single mask.
    EXPECT_EQ(mask_secrets(std::string(100000, '*'), {"*", "**"}), "***");
}

TEST(LogExcerpt, CutsByCodePointsAndShowsOnlyPrintableText) {
    struct Case {
        const char* name;
        std::string raw;
        std::size_t max;
        Secrets secrets;
        std::string shown;
    };
    // The limit counts code points of the masked text: "abtok-1xyz" becomes "ab***xyz" and four of
    // those are "ab**". A carriage return and a line feed give one space each. Inputs with a NUL
    // byte pass their length, since a plain literal would end there.
    const Case cases[] = {
        {"short text whole", "字幕 ok", 10, {}, "字幕 ok"},
        {"cut by code points", "字幕字幕", 3, {}, "字幕字"},
        {"cut never splits a sequence", "a字", 2, {}, "a字"},
        {"line breaks as spaces, tabs kept", "a\r\nb\tc\u2028d", 20, {}, "a  b\tc d"},
        {"controls as U+FFFD",
         std::string("a\0b\x1b[31m\x7f", 9),
         20,
         {},
         "a\uFFFDb\uFFFD[31m\uFFFD"},
        {"C1 controls as U+FFFD", "a\u0085b\u009bc", 20, {}, "a b\uFFFDc"},
        {"invalid bytes as U+FFFD",
         std::string("\x1f\x8b\x08\x00gz", 6),
         20,
         {},
         "\uFFFD\uFFFD\uFFFD\uFFFDgz"},
        {"truncated sequence at the end", "ab\xe5\xad", 20, {}, "ab\uFFFD"},
        {"secret masked", "{\"token\":\"tok-1\"}", 100, {"tok-1"}, "{\"token\":\"***\"}"},
        {"secret across the cut still masked", "abtok-1xyz", 4, {"tok-1"}, "ab**"},
        {"mask counts three", "tok-1tok-1z", 7, {"tok-1"}, "******z"},
        {"secret inside a broken sequence", "\xe5tok", 10, {"tok"}, "\uFFFD***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log_excerpt(c.raw, c.max, c.secrets), c.shown);
    }
}

} // namespace
} // namespace qiravox
