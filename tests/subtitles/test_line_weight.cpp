/*
 * Checks the factor applied to a text for its length and its sentence marks.
 */
#include "subtitles/line_weight.h"

#include <gtest/gtest.h>
#include <string>

namespace qiravox {
namespace {

TEST(PunctuationBias, FactorsByLengthAndSentenceMarks) {
    struct Case {
        std::string text;
        double bias;
    };
    // A mark inside the text counts too: "a,bc" gives 0.9 × 1.08. The mark 、 earns nothing, so
    // "好、" stays at 0.78, and blank texts give 1.0.
    const Case cases[] = {
        {"好。", 0.78 * 1.08},
        {"你好吗", 0.9},
        {"今天天气很好", 1.0},
        {"今天天气很好，", 1.08},
        {"今天、天气", 1.0},
        {"好、", 0.78},
        {"", 1.0},
        {" \u3000 ", 1.0},
        {"  好  ", 0.78},
        {"a,bc", 0.9 * 1.08},
        {"是吗?", 0.9 * 1.08},
        {"一二三四五", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(_punctuation_bias(c.text), c.bias);
    }
}

} // namespace
} // namespace qiravox
