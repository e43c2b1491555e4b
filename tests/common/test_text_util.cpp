/*
 * Checks the UTF-8 helpers on valid, broken and unusual text. Decoding turns invalid bytes into
 * U+FFFD, and the trimming and XML cases expect that same replacement. Expected values are
 * literals, or come from a round trip through utf8_decode and utf8_encode.
 */
#include <gtest/gtest.h>

#include "common/text_util.h"

using namespace qiravox;

TEST(TextUtil, TrimRemovesTheWholeWhiteSpaceSet) {
    const std::u32string ws = U"\t\n\v\f\r\x1c\x1d\x1e\x1f \x85\xa0\u1680\u2000\u200a\u2028\u2029"
                              U"\u202f\u205f\u3000";
    EXPECT_EQ(trim(ws + U"字 幕" + ws), U"字 幕");
    EXPECT_EQ(trim(std::string("\u3000 你好\t")), "你好");
    EXPECT_EQ(trim(std::string(" \u3000 ")), "");
}

TEST(TextUtil, TrimKeepsNonSpaceFormatCharacters) {
    // The byte-order mark and zero-width space are not white space.
    EXPECT_EQ(trim(std::u32string(U"\ufeff字\u200b")), U"\ufeff字\u200b");
}

TEST(TextUtil, DecodeReplacesInvalidSequences) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    // The number of replacements matters: a truncated sequence gives one U+FFFD, but ED A0 80
    // gives three, because A0 may not follow ED and so each byte stands alone.
    const Case cases[] = {
        {"a\xffz", U"a\ufffdz"},
        {"\xe4\xbd", U"\ufffd"},            // truncated three-byte sequence
        {"\xed\xa0\x80", U"\ufffd\ufffd\ufffd"}, // encoded surrogate
        {"\xc0\xaf", U"\ufffd\ufffd"},      // overlong
        {"\xf0\x9f\x98\x80", U"\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(utf8_decode(c.in), c.out);
    }
}

TEST(TextUtil, EncodeRoundTripsAndCutsByCodePoints) {
    const std::string s = "字幕 subtitles 😀";
    EXPECT_EQ(utf8_encode(utf8_decode(s)), s);
    // Two characters, a space, nine letters, a space and one emoji make 14, whatever their byte
    // lengths.
    EXPECT_EQ(code_point_count(s), 14u);
    EXPECT_EQ(first_code_points(s, 2), "字幕");
    EXPECT_EQ(first_code_points(s, 100), s);
}

TEST(TextUtil, TrimViewMatchesTrimWithoutConverting) {
    for (const std::string s : {"", "  ", " a b ", "\u3000字\u3000", "\xff x \xfe", "x"}) {
        SCOPED_TRACE(s);
        // trim replaces invalid bytes but trim_view keeps them, so the view is decoded and encoded
        // before comparing.
        EXPECT_EQ(utf8_encode(utf8_decode(trim_view(s))), trim(std::string_view(s)));
    }
    const std::string s = "\t 你好 \n";
    // The view points into s itself, two bytes in, past the tab and the space.
    EXPECT_EQ(trim_view(s).data(), s.data() + 2);
}

TEST(TextUtil, OneLineTurnsLineBreaksIntoOneSpace) {
    struct Case {
        std::string in;
        std::string out;
    };
    // White space next to a line break joins it in the one space; without a break it stays. The
    // arrow --> is left alone here.
    const Case cases[] = {
        {"plain text\tstays  as\u3000it is", "plain text\tstays  as\u3000it is"},
        {"\xffunchanged bytes", "\xffunchanged bytes"},
        {"一\n二", "一 二"},
        {"a\r\n\r\nb", "a b"},
        {"a \n\t b", "a b"},
        {"x\n\n2\n00:00:05,000 --> 00:00:06,000\nfake", "x 2 00:00:05,000 --> 00:00:06,000 fake"},
        {"a\rb\vc\fd\u0085e\u2028f\u2029g", "a b c d e f g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(one_line(c.in), c.out);
    }
}

TEST(TextUtil, XmlSafeDropsWhatXmlForbids) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The carriage return is dropped too, although XML 1.0 allows it. The length 8 keeps the NUL
    // in the string.
    const Case cases[] = {
        {"普通 text\twith\nbreaks", "普通 text\twith\nbreaks"},
        {"a\uffffb\ufffec", "abc"},
        {std::string("a\0b\x01\x0b\x0c\r\x1f", 8) + "c", "abc"},
        {"\ufffd and \U0001F600 stay", "\ufffd and \U0001F600 stay"},
        {"lone \xed\xa0\x80 surrogate", "lone \ufffd\ufffd\ufffd surrogate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(xml_safe(c.in), c.out);
    }
}
