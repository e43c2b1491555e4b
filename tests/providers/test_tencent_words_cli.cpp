// Tencent's word timestamps end to end through qiravox-cli: a local stand-in
// answers every segment of a recording of three tone bursts with a text and
// its "WordList" (with a few hostile times among the words); the cues of
// the results take their times from the words.
#include "support/local_server.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

namespace qiravox {
namespace {

using Json = nlohmann::ordered_json;

// Sixty different characters: twenty for each tone burst.
const std::u32string TEXT = U"春夏秋冬东南西北上下左右前后山水花草树木"
                            U"日月星辰风云雷电江河湖海金银铜铁石土田地"
                            U"红黄蓝绿白黑青紫米面鱼肉茶酒书画琴棋门窗";
constexpr int CHARS_PER_SEGMENT = 20;
constexpr int WORD_STEP_MS = 70;

std::string utf8(std::u32string_view s) {
    std::string out;
    for (const char32_t c : s) {
        // Every character of TEXT takes three bytes.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Segment i ("seg-{i}") is answered with its twenty characters, each a word
// 60 ms long every 70 ms from the start of the audio sent, and three words
// whose times no recording has.
Json answer_of(const Json& params) {
    const int seg = std::stoi(params.at("UsrAudioKey").get<std::string>().substr(4));
    const std::u32string text =
        TEXT.substr(static_cast<std::size_t>(seg) * CHARS_PER_SEGMENT, CHARS_PER_SEGMENT);
    Json words = Json::array();
    words.push_back({{"Word", "坏"}, {"StartTime", -5}, {"EndTime", 50}});
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int start = static_cast<int>(i) * WORD_STEP_MS;
        words.push_back({{"Word", utf8(text.substr(i, 1))},
                         {"StartTime", start},
                         {"EndTime", start + WORD_STEP_MS - 10}});
    }
    words.push_back({{"Word", "远"}, {"StartTime", 100}, {"EndTime", 1e12}});
    words.push_back({{"Word", "倒"}, {"StartTime", 900}, {"EndTime", 800}});
    return {{"Response",
             {{"Result", utf8(text) + "。"},
              {"AudioDuration", 1500},
              {"WordSize", words.size()},
              {"WordList", words},
              {"RequestId", "r-" + std::to_string(seg)}}}};
}

struct Cue {
    double start;
    double end;
    std::string text;
};

double seconds_of(const std::smatch& m, int first) {
    return std::stoi(m[first]) * 3600 + std::stoi(m[first + 1]) * 60 + std::stoi(m[first + 2]) +
           std::stoi(m[first + 3]) / 1000.0;
}

std::vector<Cue> srt_cues(const std::string& srt) {
    static const std::regex time_re(
        R"((\d\d):(\d\d):(\d\d),(\d\d\d) --> (\d\d):(\d\d):(\d\d),(\d\d\d))");
    std::vector<Cue> out;
    std::istringstream in(srt);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, time_re))
            continue;
        std::string text;
        std::getline(in, text);
        out.push_back({seconds_of(m, 1), seconds_of(m, 5), text});
    }
    return out;
}

class TencentWordsCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // Three 1.5 s tone bursts from 0.5 s, 4.0 s and 7.5 s; 10.5 s in all.
        ASSERT_EQ(test::run_shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                  "\"aevalsrc='if(between(mod(t,3.5),0.5,2),0.5*sin(2*PI*440*t),0)'"
                                  ":s=16000:d=10.5\" " +
                                  test::shell_quoted((m_dir / "talk.wav").string())),
                  0);
        const Json cfg = {{"tencent_secretid", "sid"},
                          {"tencent_secretkey", "skey"},
                          {"max_parallel_requests", 1}};
        std::ofstream(m_dir / "cloud_asr_config.json") << cfg.dump(2);
    }

    void run_cli(const std::string& options) {
        const int rc =
            test::run_shell("cd " + test::shell_quoted(m_dir.path().string()) +
                            " && env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" +
                            test::shell_quoted(m_dir.path().string()) + " QIRAVOX_TENCENT_URL=" +
                            m_service.base_url() + " " + test::shell_quoted(QIRAVOX_CLI_PATH) +
                            " --provider 腾讯云 " + options + " talk.wav > cli.log 2>&1");
        ASSERT_EQ(rc, 0) << test::read_bytes(m_dir / "cli.log");
    }

    test::TempDir m_dir;
    test::LocalServer m_service{[](httplib::Server& s) {
        s.Post("/", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(answer_of(Json::parse(req.body)).dump(), "application/json");
        });
    }};
};

TEST_F(TencentWordsCli, SplitCuesTakeTheirWordsTimes) {
    run_cli("--format SRT --max-chars 10");
    const std::vector<Cue> cues = srt_cues(test::read_bytes(m_dir / "talk.srt"));
    // Each burst's twenty characters and "。" give ten, nine, and the last
    // with the full stop (which never starts a cue).
    ASSERT_EQ(cues.size(), 9u) << test::read_bytes(m_dir / "talk.srt");
    for (std::size_t seg = 0; seg < 3; ++seg) {
        SCOPED_TRACE(seg);
        const double t0 = cues[3 * seg].start;
        // From the first word's start to the last word's end of each piece,
        // as the words say; shares of the segment's span would tile it.
        const std::pair<double, double> expected[] = {{0.0, 0.69}, {0.70, 1.32}, {1.33, 1.39}};
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(cues[3 * seg + k].start - t0, expected[k].first, 0.0015);
            EXPECT_NEAR(cues[3 * seg + k].end - t0, expected[k].second, 0.0015);
        }
        EXPECT_NEAR(t0, 0.5 + 3.5 * static_cast<double>(seg), 0.15);
    }
    EXPECT_EQ(cues[2].text, "木。");
}

TEST_F(TencentWordsCli, JsonCarriesEveryUsableWordAndNoHostileOne) {
    run_cli("--format JSON");
    const Json result = Json::parse(test::read_bytes(m_dir / "talk.json"));
    ASSERT_EQ(result["words"].size(), 3u * CHARS_PER_SEGMENT);
    for (const Json& w : result["words"]) {
        EXPECT_NE(w["text"], "坏");
        EXPECT_NE(w["text"], "远");
        EXPECT_NE(w["text"], "倒");
        EXPECT_GE(w["start"].get<double>(), 0.0);
        EXPECT_LE(w["end"].get<double>(), 10.5);
        EXPECT_LE(w["start"].get<double>(), w["end"].get<double>());
    }
    EXPECT_EQ(result["words"][0]["text"], "春");
    EXPECT_EQ(result["words"][59]["text"], "窗");
}

TEST_F(TencentWordsCli, ATranscriptOfThirtyLinesIsTimedAcrossTheSegments) {
    std::string lines;
    for (std::size_t i = 0; i < TEXT.size(); i += 2)
        lines += utf8(TEXT.substr(i, 2)) + (i % 4 == 0 ? "，" : "。") + "\n";
    std::ofstream(m_dir / "talk.txt") << lines;
    run_cli("--format SRT --txt talk.txt");
    const std::string srt = test::read_bytes(m_dir / "talk.srt");
    const std::vector<Cue> cues = srt_cues(srt);
    ASSERT_EQ(cues.size(), 30u) << srt;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cues[i].text.substr(0, 6), utf8(TEXT.substr(2 * i, 2)));
        EXPECT_GE(cues[i].start, 0.0);
        EXPECT_LT(cues[i].start, cues[i].end);
        EXPECT_LE(cues[i].end, 10.5);
        if (i > 0)
            EXPECT_GE(cues[i].start, cues[i - 1].end);
    }
    // Lines 11 to 20 are spoken in the second burst, from 4.0 s.
    EXPECT_NEAR(cues[10].start, 4.0, 0.2);
    EXPECT_NEAR(cues[20].start, 7.5, 0.2);
    EXPECT_NE(test::read_bytes(m_dir / "cli.log").find("（已使用TXT覆盖生成SRT）"),
              std::string::npos);
}

} // namespace
} // namespace qiravox
