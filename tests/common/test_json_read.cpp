#include "common/json_read.h"

#include <gtest/gtest.h>
#include <string>

namespace qiravox {
namespace {

std::string nested(int depth, const std::string& open = "[", const std::string& close = "]") {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

TEST(ParseUntrustedJson, ReadsValuesInTextOrder) {
    const ParsedJson p = parse_untrusted_json(R"({"z":1,"a":[true,null,"文字"]})");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.value.begin().key(), "z");
    EXPECT_EQ(p.value["a"][2], "文字");
}

TEST(ParseUntrustedJson, RefusesWhatIsNotOneJsonValue) {
    for (const char* text : {"", "<html>502 Bad Gateway</html>", "{\"a\":1,}", "{} {}", "\"\xff\"",
                             "[1e999]", "[\"\\ud800\"]"}) {
        SCOPED_TRACE(text);
        const ParsedJson p = parse_untrusted_json(text);
        EXPECT_EQ(p.fault, JsonFault::syntax);
        EXPECT_TRUE(p.value.is_null());
    }
}

TEST(ParseUntrustedJson, NestingLimit) {
    struct Case {
        std::string text;
        JsonFault fault;
    };
    const Case cases[] = {
        {nested(MAX_JSON_DEPTH), JsonFault::none},
        {nested(MAX_JSON_DEPTH + 1), JsonFault::too_deep},
        {nested(MAX_JSON_DEPTH + 1, "{\"x\":", "}"), JsonFault::too_deep},
        // The size of a crafted answer that once overflowed the stack.
        {"{\"x\":" + nested(100000) + "}", JsonFault::too_deep},
        // Unclosed: refused for its depth before the parser sees its end.
        {std::string(100000, '['), JsonFault::too_deep},
        // Brackets inside strings, escaped quotes included, are text.
        {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", JsonFault::none},
        // Siblings do not add up.
        {"[" + nested(200) + "," + nested(200) + "]", JsonFault::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(parse_untrusted_json(c.text).fault, c.fault);
    }
}

} // namespace
} // namespace qiravox
