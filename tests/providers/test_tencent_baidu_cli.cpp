/*
 * Runs the built CLI as a child process on a generated recording and points it, through
 * environment variables, at HTTP servers on this machine in place of the cloud services. The
 * fixture makes the recording in a directory of its own; each test then starts its server, writes
 * the settings file, runs the CLI and only afterwards reads what it left there: log, transcripts
 * and settings. The servers' own counters and records show what was sent, such as how many tokens
 * were fetched. The bursts in the recording are at known times, so transcripts can be checked for
 * start times as well as texts.
 */
#include "net/crypto.h"
#include "support/endless_media.h"
#include "support/local_server.h"
#include "support/processes.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "test_baidu_service.h"
#include "test_segment_stand_in.h"
#include "test_tencent_service.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace qiravox;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// One transcript line: the start in seconds and the text. The end time is matched but not kept.
struct Line {
    double start;
    std::string text;
};

// "HH:MM:SS,mmm --> HH:MM:SS,mmm<TAB>text" lines of a timed transcript.
std::vector<Line> timed_lines(const std::string& content) {
    // Groups 1 to 4 are the start time and 5 is the text. The end time has no groups, so only its
    // shape is checked.
    static const std::regex line_re(
        R"((\d\d):(\d\d):(\d\d),(\d\d\d) --> \d\d:\d\d:\d\d,\d\d\d\t(.*))");
    std::vector<Line> out;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // EXPECT and not ASSERT, since ASSERT needs a function returning void. A malformed line
        // fails the test but the rest are still read.
        EXPECT_TRUE(std::regex_match(line, m, line_re)) << line;
        // After a failed match there are no groups, and std::stoi would throw on the empty
        // strings.
        if (m.empty())
            continue;
        // "00:01:04,012" gives 0 * 3600 + 1 * 60 + 4 + 12 / 1000.0 = 64.012.
        out.push_back({std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]) +
                           std::stoi(m[4]) / 1000.0,
                       m[5]});
    }
    return out;
}

// A recording with three 1.5 s tone bursts (from 0.5 s, 4.0 s and 7.5 s)
// between pauses, as a stereo 44.1 kHz FLAC that the job has to convert, and
// the CLI run on it in a working directory of its own.
class CliWithLocalService : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tone sounds while t modulo 3.5 lies between 0.5 and 2, so the bursts end at 2.0, 5.5
        // and 9.0 s, and the 10.5 s hold exactly three periods. A fatal failure here keeps the
        // test body from running without a recording.
        ASSERT_EQ(test::run_shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                  "\"aevalsrc='if(between(mod(t,3.5),0.5,2),0.5*sin(2*PI*440*t),0)'"
                                  ":s=44100:d=10.5\" -ac 2 " +
                                  test::shell_quoted((m_dir / "talk.flac").string())),
                  0);
    }

    // The credential store is made unreachable, so the settings file's plain
    // members are the keys.
    int run_cli(const Json& cfg, const std::string& env, const std::string& provider,
                const std::string& options = "") {
        // The temporary stream closes at the end of this statement, so the settings are on disk
        // before the CLI starts. Every call replaces the file.
        std::ofstream(m_dir / "cloud_asr_config.json") << cfg.dump(2);
        // env and options go in unquoted so that one string can carry several assignments or file
        // names; their values must therefore hold no spaces or shell characters. talk.flac is
        // always the last input, and both output streams end up in cli.log.
        return test::run_shell("cd " + test::shell_quoted(m_dir.path().string()) +
                               " && env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" +
                               test::shell_quoted(m_dir.path().string()) + " " + env + " " +
                               test::shell_quoted(QIRAVOX_CLI_PATH) + " --provider " +
                               test::shell_quoted(provider) + " --format " +
                               test::shell_quoted("TXT(带时间轴)") + " " + options +
                               " talk.flac > cli.log 2>&1");
    }

    // Covers the latest run only, since each run_cli truncates the log.
    std::string cli_log() const { return test::read_bytes(m_dir / "cli.log"); }
    std::vector<Line> transcript() const {
        return timed_lines(test::read_bytes(m_dir / "talk_with_time.txt"));
    }

    void expect_one_line_per_burst(const std::vector<std::string>& texts) const {
        const auto lines = transcript();
        // Guards the indexing below. It leaves only this helper, so the calling test goes on.
        // Callers may pass at most three texts, one for each known burst.
        ASSERT_EQ(lines.size(), texts.size()) << cli_log();
        const double burst_starts[] = {0.5, 4.0, 7.5};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(lines[i].start, burst_starts[i], 0.1);
            EXPECT_EQ(lines[i].text, texts[i]);
        }
    }

    // GoogleTest builds a new fixture object for each test, so no settings, logs or transcripts
    // carry over from one test to another.
    test::TempDir m_dir;
};

} // namespace

TEST_F(CliWithLocalService, TencentWritesOneLinePerSpeechSegment) {
    test::TencentService service;
    const Json cfg = {{"tencent_secretid", test::SECRET_ID},
                      {"tencent_secretkey", test::SECRET_KEY}};

    ASSERT_EQ(run_cli(cfg, "QIRAVOX_TENCENT_URL=" + service.base_url(), "腾讯云"), 0) << cli_log();

    // The service wraps its result in a leading space and a trailing newline, so the exact match
    // also shows that the CLI trims them.
    expect_one_line_per_burst({"识别 seg-0", "识别 seg-1", "识别 seg-2"});
    EXPECT_EQ(cli_log().find(test::SECRET_KEY), std::string::npos);
}

TEST_F(CliWithLocalService, BaiduWritesOneLinePerSpeechSegment) {
    test::BaiduService service;
    // One request at a time: the stand-in numbers its answers in the order
    // the requests arrive.
    const Json cfg = {{"baidu_appid", "10001"},
                      {"baidu_apikey", test::API_KEY},
                      {"baidu_secret", test::SECRET},
                      {"max_parallel_requests", 1}};

    ASSERT_EQ(run_cli(cfg,
                      "QIRAVOX_BAIDU_OAUTH_URL=" + service.base_url() +
                          " QIRAVOX_BAIDU_ASR_URL=" + service.base_url(),
                      "百度云"),
              0)
        << cli_log();

    expect_one_line_per_burst({"第0句", "第1句", "第2句"});
    // Three segments were recognized with a single token fetch.
    EXPECT_EQ(service.token_requests(), 1);
    const std::string log = cli_log();
    EXPECT_EQ(log.find(test::SECRET), std::string::npos);
    EXPECT_EQ(log.find(test::TOKEN), std::string::npos);
}

// Three copies of the recording in one run: each file's three segments, four
// requests in flight.
class BaiduBatch : public CliWithLocalService {
  protected:
    int run_batch(test::BaiduService& service) {
        // Can be called once per test: copy_file throws when the target exists. With talk.flac
        // added by run_cli, the order is a, b, talk.
        std::filesystem::copy_file(m_dir / "talk.flac", m_dir / "a.flac");
        std::filesystem::copy_file(m_dir / "talk.flac", m_dir / "b.flac");
        const Json cfg = {{"baidu_appid", "10001"},
                          {"baidu_apikey", test::API_KEY},
                          {"baidu_secret", test::SECRET}};
        return run_cli(cfg,
                       "QIRAVOX_BAIDU_OAUTH_URL=" + service.base_url() +
                           " QIRAVOX_BAIDU_ASR_URL=" + service.base_url(),
                       "百度云", "a.flac b.flac");
    }

    // The token of every answered request, in the order they came.
    static std::vector<std::string> tokens_answered(test::BaiduService& service) {
        std::vector<std::string> tokens;
        for (const test::Received& r : service.received())
            tokens.push_back(r.params.at("token").get<std::string>());
        return tokens;
    }
};

TEST_F(BaiduBatch, OneTokenServesEveryFile) {
    test::BaiduService service;
    ASSERT_EQ(run_batch(service), 0) << cli_log();

    EXPECT_NE(cli_log().find("完成：成功 3，失败 0"), std::string::npos) << cli_log();
    // The token lives for 30 days: the three files share it.
    EXPECT_EQ(service.token_requests(), 1);
    // Three files of three segments make nine answered requests.
    EXPECT_EQ(tokens_answered(service), std::vector<std::string>(9, test::TOKEN));
}

TEST_F(BaiduBatch, ATokenRevokedMidBatchIsFetchedOnceAgainForTheFilesAfter) {
    test::BaiduService service;
    // Revoked once the first file is done: all of the second file's requests,
    // sent side by side, are refused the kept token.
    service.revoke_tokens_after = 3;
    ASSERT_EQ(run_batch(service), 0) << cli_log();

    EXPECT_NE(cli_log().find("完成：成功 3，失败 0"), std::string::npos) << cli_log();
    EXPECT_EQ(cli_log().find("[FAIL]"), std::string::npos) << cli_log();
    // The first fetch and one renewal, however many requests were refused the old token at the
    // same time.
    EXPECT_EQ(service.token_requests(), 2);
    // Three entries with the first token, then resize appends six with the renewed one to reach
    // nine: the first file's requests, then those of the other two.
    std::vector<std::string> expected(3, test::TOKEN);
    expected.resize(9, test::TOKEN + "-2");
    EXPECT_EQ(tokens_answered(service), expected);
    for (const char* name : {"a", "b", "talk"})
        EXPECT_EQ(
            timed_lines(test::read_bytes(m_dir / (std::string(name) + "_with_time.txt"))).size(),
            3u)
            << name;
}

TEST_F(CliWithLocalService, ParallelOptionSetsTheRequestsInFlightForThisRunOnly) {
    // Every answer waits long enough for all three requests to be under way.
    test::SegmentStandIn service(test::Wire::Tencent, {.min_delay = 300ms, .max_delay = 500ms});
    // The stored limit is 1 while the command line asks for 3, so the count of overlapping
    // requests tells which one was used.
    const Json cfg = {{"tencent_secretid", test::SECRET_ID},
                      {"tencent_secretkey", test::SECRET_KEY},
                      {"max_parallel_requests", 1}};
    const std::string env = "QIRAVOX_TENCENT_URL=" + service.url();

    ASSERT_EQ(run_cli(cfg, env, "腾讯云", "--parallel 3"), 0) << cli_log();
    expect_one_line_per_burst({"第0段", "第1段", "第2段"});
    EXPECT_EQ(service.max_in_flight(), 3);
    // Must come before the next run_cli, which writes the file anew. A missing member reads as 0
    // and fails too.
    EXPECT_EQ(Json::parse(test::read_bytes(m_dir / "cloud_asr_config.json"))
                  .value("max_parallel_requests", 0),
              1);

    // The same settings without the option: the stored limit of 1 applies again.
    test::SegmentStandIn sequential(test::Wire::Tencent, {.max_delay = 100ms});
    ASSERT_EQ(run_cli(cfg, "QIRAVOX_TENCENT_URL=" + sequential.url(), "腾讯云"), 0) << cli_log();
    expect_one_line_per_burst({"第0段", "第1段", "第2段"});
    EXPECT_EQ(sequential.max_in_flight(), 1);
}

TEST_F(CliWithLocalService, BaiduWithRefusedKeysFailsTheFile) {
    test::BaiduService service;
    const Json cfg = {
        {"baidu_appid", "10001"}, {"baidu_apikey", test::API_KEY}, {"baidu_secret", "sk-wrong"}};

    EXPECT_NE(run_cli(cfg,
                      "QIRAVOX_BAIDU_OAUTH_URL=" + service.base_url() +
                          " QIRAVOX_BAIDU_ASR_URL=" + service.base_url(),
                      "百度云"),
              0);

    const std::string log = cli_log();
    EXPECT_NE(log.find("[FAIL] "), std::string::npos) << log;
    EXPECT_NE(log.find("Client authentication failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("sk-wrong"), std::string::npos) << log;
    // A failed file leaves no transcript under the final name.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "talk_with_time.txt"));
}

TEST_F(CliWithLocalService, BaiduKeysQuotedByTheTokenServerAreMaskedInEveryForm) {
    // A gateway's refusal that quotes the request: the keys percent-encoded
    // as they travel, and Base64-encoded alone and in a "Basic" pair.
    const std::string api_key = "ak+/=baidu-0001";
    // Both keys contain +, / and =, which percent-encoding turns into %2B, %2F and %3D, so the
    // plain and encoded forms differ and each has to be masked.
    const std::string secret = "sk+/=secret=0001";
    std::string echoed;
    // The handler writes to echoed by reference from the server's side, so echoed is declared
    // first and outlives the server.
    test::LocalServer gateway([&](httplib::Server& s) {
        s.Post("/oauth/2.0/token", [&](const httplib::Request& req, httplib::Response& res) {
            echoed = "gateway refused POST " + req.target + " key=" + base64_encode(secret) +
                     " basic=" + base64_encode(api_key + ":" + secret);
            res.status = 401;
            res.set_content(Json{{"error", "invalid_client"}, {"error_description", echoed}}.dump(),
                            "application/json");
        });
    });
    const Json cfg = {
        {"baidu_appid", "10001"}, {"baidu_apikey", api_key}, {"baidu_secret", secret}};

    EXPECT_NE(run_cli(cfg,
                      "QIRAVOX_BAIDU_OAUTH_URL=" + gateway.base_url() +
                          " QIRAVOX_BAIDU_ASR_URL=" + gateway.base_url(),
                      "百度云"),
              0);

    const std::string log = cli_log();
    // Proves that the refusal really quoted the encoded key. Without it, the checks for absent
    // keys below could pass with nothing to mask.
    ASSERT_NE(echoed.find("client_id=ak%2B%2F%3Dbaidu-0001"), std::string::npos) << echoed;
    EXPECT_NE(log.find("[FAIL] talk.flac："), std::string::npos) << log;
    // Only the keys are replaced: the rest of the server's message stays readable in the log.
    EXPECT_NE(log.find("gateway refused POST /oauth/2.0/token?grant_type=client_credentials"
                       "&client_id=***&client_secret=*** key=*** basic="),
              std::string::npos)
        << log;
    // Besides the whole keys, this looks for fragments: the encoded characters both share and the
    // tail of each, which would remain if a key were masked only in part.
    for (const std::string& form : {std::string("%2B%2F%3D"), api_key, secret,
                                    base64_encode(secret), base64_encode(api_key + ":" + secret),
                                    std::string("baidu-0001"), std::string("secret%3D0001")})
        EXPECT_EQ(log.find(form), std::string::npos) << form << "\n" << log;
}

TEST_F(CliWithLocalService, OutputClosedByItsReaderStopsTheJobAndLeavesNothingBehind) {
    // `| head -1` with a reader that starts late: the lines until then wait
    // in the pipe, the first write after it has gone fails. By then the
    // next file, a recording that never ends, is being extracted ahead.
    // SIGPIPE as a shell leaves it (this test process ignores it, and a
    // child would inherit that).
    test::BaiduService service;
    service.slow = {0, 1, 2};
    test::EndlessMedia endless(m_dir / "long.wav");
    bool fed = false;
    // fed is written by this thread and may be read only after the join. No ASSERT may stand in
    // between, since returning with the thread unjoined would end the process.
    std::thread feeder([&] { fed = endless.feed(); });
    const Json cfg = {{"baidu_appid", "10001"},
                      {"baidu_apikey", test::API_KEY},
                      {"baidu_secret", test::SECRET},
                      {"max_parallel_requests", 1}};
    // Written by hand because run_cli sends standard output to a file, and here it has to be a
    // pipe.
    std::ofstream(m_dir / "cloud_asr_config.json") << cfg.dump(2);

    // The exit status is saved inside the group, since a pipeline by default reports that of its
    // last command, here head. Standard error goes to a file of its own so that it outlives the
    // closed pipe.
    test::run_shell(
        "cd " + test::shell_quoted(m_dir.path().string()) +
        " && (env --default-signal=PIPE -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" +
        test::shell_quoted(m_dir.path().string()) + " QIRAVOX_BAIDU_OAUTH_URL=" +
        service.base_url() + " QIRAVOX_BAIDU_ASR_URL=" + service.base_url() + " " +
        test::shell_quoted(QIRAVOX_CLI_PATH) +
        " --provider 百度云 --format SRT talk.flac long.wav 2> err.log; echo $? > rc.txt)"
        " | (sleep 1; head -1 > first.log)");
    feeder.join();

    EXPECT_TRUE(fed) << "the second file was never extracted";
    // The CLI ends by itself with 1. Death by SIGPIPE would show as 128 + 13 = 141.
    EXPECT_EQ(test::read_bytes(m_dir / "rc.txt"), "1\n");
    EXPECT_EQ(test::read_bytes(m_dir / "first.log"), "提取音频：talk.flac\n");
    EXPECT_NE(test::read_bytes(m_dir / "err.log").find("标准输出已关闭"), std::string::npos)
        << test::read_bytes(m_dir / "err.log");
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with("__tmp_") || name.ends_with(".tmp")) << name;
    }
    // Polled for up to 10 s, as a stopped process can take a moment to disappear.
    EXPECT_TRUE(test::eventually(
        [&] { return test::running_mentioning("ffmpeg", m_dir.path().string()).empty(); }, 10s));
}
