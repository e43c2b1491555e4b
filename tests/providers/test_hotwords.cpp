/*
 * Checks how pasted glossary text becomes a Tencent hotword list and which warnings go with it.
 * The text runs through parse_hotword_glossary into terms with optional weights;
 * tencent_hotword_list joins the sendable ones as term|weight with commas and collects the others
 * in dropped, from which tencent_hotwords_warning builds its line. The last test starts from a
 * settings map instead and compares what recognition_option_warnings returns for different
 * provider names.
 */
#include "providers/hotword_glossary.h"
#include "providers/option_warnings.h"
#include "providers/tencent/tencent_hotwords.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

TEST(HotwordGlossary, ReadsOneTermPerLineWithAnOptionalWeight) {
    // The input mixes \r\n, \n and a lone \r as line ends. Blanks around a term or its weight are
    // cut, a full-width bar separates like the ASCII one, and the last bar counts, so "A|B|3" is
    // the term "A|B" with weight 3. A line without a term ("|7") gives no entry, while a weight
    // that is no number leaves its term unweighted.
    const std::vector<HotwordTerm> terms =
        parse_hotword_glossary("腾讯云|5\r\n  语音识别 \n\n   \nASR | "
                               "11\n蜜制｜100\nA|B|3\n|7\n无权重|\n非数字|abc\r末行");
    const std::vector<std::pair<std::string, std::optional<int>>> expected = {
        {"腾讯云", 5},
        {"语音识别", std::nullopt},
        {"ASR", 11},
        {"蜜制", 100},
        {"A|B", 3},
        {"无权重", std::nullopt},
        {"非数字", std::nullopt},
        {"末行", std::nullopt}};
    // Fatal on a mismatch, because the loop below indexes expected by the size of terms.
    ASSERT_EQ(terms.size(), expected.size());
    for (std::size_t i = 0; i < terms.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(terms[i].term, expected[i].first);
        EXPECT_EQ(terms[i].weight, expected[i].second);
    }
    EXPECT_TRUE(parse_hotword_glossary("").empty());
    EXPECT_TRUE(parse_hotword_glossary("\n \n|5\n").empty());
}

TEST(TencentHotwords, WeightsOutsideTheDocumentedValuesBecomeTen) {
    const TencentHotwords h = tencent_hotword_list(
        parse_hotword_glossary("a|1\nb|11\nc|100\nd\ne|0\nf|12\ng|99\nh|-3\ni|x"));
    // 1, 11 and 100 pass unchanged; 12 and 99 show that the values between are not accepted. A
    // missing or unreadable weight also ends as 10, and a replaced weight puts nothing in dropped.
    EXPECT_EQ(h.list, "a|1,b|11,c|100,d|10,e|10,f|10,g|10,h|10,i|10");
    EXPECT_TRUE(h.dropped.empty());
    EXPECT_EQ(tencent_hotwords_warning(h), "");
}

TEST(TencentHotwords, TermsTooLongOrWithSpacesAreDroppedAndNamed) {
    const std::string ten_han = "一二三四五六七八九十";
    const std::string thirty_ascii(30, 'x');
    // Ten Han characters and thirty ASCII letters are both 30 bytes in UTF-8 and still pass; one
    // more character of either kind is too long. A comma inside a term would split it in the
    // comma-joined list.
    const std::string glossary = ten_han + "\n" + ten_han + "零\n" + thirty_ascii + "|3\n" +
                                 thirty_ascii + "y\nASR 腾讯云\n全角　空格\n逗号,分隔\n好词|2";
    const TencentHotwords h = tencent_hotword_list(parse_hotword_glossary(glossary));
    EXPECT_EQ(h.list, ten_han + "|10," + thirty_ascii + "|3,好词|2");
    EXPECT_EQ(h.dropped, (std::vector<std::string>{ten_han + "零", thirty_ascii + "y", "ASR 腾讯云",
                                                   "全角　空格", "逗号,分隔"}));
    const std::string warning = tencent_hotwords_warning(h);
    EXPECT_TRUE(warning.starts_with("[WARN] ")) << warning;
    // The count covers all five dropped terms, though the text looked for here spells out just the
    // first three.
    EXPECT_NE(warning.find("5 个未发送：" + ten_han + "零、" + thirty_ascii + "y、ASR 腾讯云"),
              std::string::npos)
        << warning;
}

TEST(TencentHotwords, EveryTermPastTheHundredTwentyEighthIsDropped) {
    std::string glossary = "太长了太长了太长了太长了\n"; // dropped, so not counted
    for (int i = 1; i <= 130; ++i)
        glossary += "w" + std::to_string(i) + "\n";
    const TencentHotwords h = tencent_hotword_list(parse_hotword_glossary(glossary));
    EXPECT_TRUE(h.list.starts_with("w1|10,w2|10,")) << h.list;
    EXPECT_TRUE(h.list.ends_with(",w128|10")) << h.list;
    // 131 lines went in: one too long, 128 sent, two over the limit. Had the long term used up a
    // place, w128 would be missing from the list.
    EXPECT_EQ(h.dropped, (std::vector<std::string>{"太长了太长了太长了太长了", "w129", "w130"}));
}

TEST(TencentHotwords, AWarningNamesALongTermByItsBeginning) {
    const std::string pasted(500, 'p');
    const std::string warning =
        tencent_hotwords_warning(tencent_hotword_list(parse_hotword_glossary(pasted)));
    // The two searches together pin the cut at exactly 40 characters.
    EXPECT_NE(warning.find(std::string(40, 'p') + "…"), std::string::npos) << warning;
    EXPECT_EQ(warning.find(std::string(41, 'p')), std::string::npos);
}

TEST(RecognitionOptionWarnings, NameWhatTheChosenServiceCannotServe) {
    SettingsMap cfg = SettingsMap::object();
    cfg["speaker_labels"] = true;
    cfg["hotwords"] = "好词\n太长了太长了太长了太长了";
    cfg["baidu_lm_id"] = "abc";
    const auto tencent = recognition_option_warnings("腾讯云", cfg);
    // The bad baidu_lm_id is set as well, but it adds no third line for a service that doesn't use
    // it.
    ASSERT_EQ(tencent.size(), 2u);
    EXPECT_EQ(tencent[0], "[WARN] 腾讯云不提供说话人信息，“区分说话人”对本次任务不起作用。");
    EXPECT_TRUE(tencent[1].ends_with("以下 1 个未发送：太长了太长了太长了太长了")) << tencent[1];
    const auto baidu = recognition_option_warnings("百度云", cfg);
    ASSERT_EQ(baidu.size(), 2u);
    EXPECT_EQ(baidu[1], "[WARN] 百度云自训练模型 ID（baidu_lm_id）“abc”不是整数，本次任务不使用。");
    // Doubao has speakers and takes no glossary.
    EXPECT_TRUE(recognition_option_warnings("豆包语音", cfg).empty());

    // The glossary with its overlong term stays set, so these calls also show that it draws no
    // warning for Baidu or Aliyun. Blanks around the model ID do not stop it from being read as an
    // integer.
    cfg["speaker_labels"] = false;
    cfg["baidu_lm_id"] = " 42 ";
    EXPECT_TRUE(recognition_option_warnings("百度云", cfg).empty());
    EXPECT_TRUE(recognition_option_warnings("阿里云", cfg).empty());
    EXPECT_TRUE(recognition_option_warnings("腾讯云", SettingsMap::object()).empty());
}

} // namespace
} // namespace qiravox
