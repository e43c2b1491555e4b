/*
 * Checks the conversion between a settings map and its file text, without touching the disk.
 * Formatting is compared character by character, parsing is fed both damaged and valid bytes, and
 * a round trip ties the two together. Unusable input must give an empty object in place of an
 * exception, so a caller can go on with defaults.
 */
#include "settings/settings_format.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

using test::text_lines;

TEST(FormatSettings, WritesOneMemberPerLineWithChineseUnescaped) {
    SettingsMap map = SettingsMap::object();
    map["last_model"] = "通用中文";
    map["txt_override_enabled"] = true;
    // Backslash, quote and tab must be escaped; the slash and the Chinese characters must not.
    map["txt_override_path"] = "C:\\字幕\\\"稿\"\t/1.txt";
    map["odd"] = std::string("a\x01z\x7f");
    EXPECT_EQ(format_settings(map), text_lines("{\n"
                                               "  \"last_model\": \"通用中文\",\n"
                                               "  \"txt_override_enabled\": true,\n"
                                               "  \"txt_override_path\": "
                                               "\"C:\\\\字幕\\\\\\\"稿\\\"\\t/1.txt\",\n"
                                               "  \"odd\": \"a\\u0001z\x7f\"\n"
                                               "}"));
}

TEST(FormatSettings, EmptyOrNullMapIsBraces) {
    EXPECT_EQ(format_settings(SettingsMap::object()), "{}");
    // A default-constructed map is JSON null, which would otherwise be written as "null".
    EXPECT_EQ(format_settings(SettingsMap()), "{}");
}

TEST(FormatSettings, InvalidUtf8InAValueIsReplacedInsteadOfFailing) {
    SettingsMap map = SettingsMap::object();
    // 0xFF occurs in no valid UTF-8 text; it alone is replaced, and the rest of the path is kept.
    map["txt_override_path"] = std::string("/tmp/a\xff.txt");
    EXPECT_EQ(format_settings(map),
              text_lines("{\n  \"txt_override_path\": \"/tmp/a\uFFFD.txt\"\n}"));
}

TEST(ParseSettings, UnreadableContentIsAnEmptyMap) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The array, string and null rows are valid JSON of the wrong type. In the Latin-1 row, 0xE7
    // announces a three-byte character that does not follow; its "a" is written \x61 because a
    // plain "a" would be read as part of the hex escape.
    const Case cases[] = {
        {"empty file", ""},
        {"malformed JSON", "{\"last_model\": \"通用中文\","},
        {"JSON array", "[{\"last_model\": \"x\"}]"},
        {"JSON string", "\"last_model\""},
        {"JSON null", "null"},
        {"invalid byte in a string", "{\"last_model\": \"\xff\"}"},
        {"truncated multi-byte character", "{\"last_model\": \"\xe4\xb8\"}"},
        {"UTF-8 encoded surrogate", "{\"last_model\": \"\xed\xa0\x80\"}"},
        {"Latin-1 text", "{\"last_language\": \"fran\xe7\x61is\"}"},
        {"trailing garbage", "{\"a\": \"b\"} x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsMap map = parse_settings(c.bytes);
        // Null also counts as empty, so the type is checked separately.
        EXPECT_TRUE(map.is_object());
        EXPECT_TRUE(map.empty());
    }
}

TEST(ParseSettings, KeepsFileOrderAndAcceptsCrLfAndByteOrderMark) {
    // "zeta" stands before "alpha" so that a map sorting its keys would fail.
    const std::string body = "{\r\n  \"zeta\": \"1\",\r\n  \"alpha\": \"百度云\",\r\n"
                             "  \"txt_override_enabled\": false\r\n}";
    for (const std::string& bytes : {body, "\xEF\xBB\xBF" + body}) {
        const SettingsMap map = parse_settings(bytes);
        ASSERT_EQ(map.size(), 3u);
        auto it = map.begin();
        EXPECT_EQ(it.key(), "zeta");
        // The increment moves to the next member, whose value the following line reads.
        EXPECT_EQ((++it).key(), "alpha");
        EXPECT_EQ(*it, "百度云");
        EXPECT_EQ((++it).key(), "txt_override_enabled");
        EXPECT_EQ(*it, false);
    }
}

TEST(ParseSettings, ReadsBackWhatFormatWrote) {
    SettingsMap map = SettingsMap::object();
    map["last_provider"] = "豆包语音";
    map["baidu_appid"] = "";
    map["last_output_fmt"] = "TXT(带时间轴)";
    map["txt_override_enabled"] = false;
    map["txt_override_path"] = "D:\\稿件\\第一集.txt";
    const SettingsMap back = parse_settings(format_settings(map));
    // Comparing dumps checks the member order along with the values.
    EXPECT_EQ(back.dump(), map.dump());
}

} // namespace
} // namespace qiravox
