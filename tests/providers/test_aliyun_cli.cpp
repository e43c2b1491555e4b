// qiravox-cli --provider 阿里云 end to end: real ffmpeg and segmenter on a
// generated recording, the real curl client, and local stand-ins of the token
// service and the recognition gateway. The child runs with no reachable
// credential store (no D-Bus session bus), so the secrets are plain members
// of the settings file and nothing reaches a real keyring.
#include "net/crypto.h"
#include "providers/aliyun/aliyun_token.h"
#include "support/local_server.h"
#include "support/ogg_opus_decode.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace qiravox {
namespace {

constexpr const char* AK_ID = "LTAI5t-cli";
constexpr const char* AK_SECRET = "cli-secret";

// Token service (root path only, signature checked) and gateway (newest
// token only; raw 16-bit PCM or Ogg Opus bodies, as "format" says) in one
// local server.
class StandIn {
  public:
    StandIn() : m_server([this](httplib::Server& s) { routes(s); }) {}

    std::string url() const { return m_server.base_url(); }

    int tokens_issued() {
        std::lock_guard lock(m_mutex);
        return m_tokens_issued;
    }
    std::string valid_token() {
        std::lock_guard lock(m_mutex);
        return m_valid_token;
    }
    std::vector<std::string> tokens_seen() {
        std::lock_guard lock(m_mutex);
        return m_tokens_seen;
    }
    std::vector<std::string> formats_seen() {
        std::lock_guard lock(m_mutex);
        return m_formats_seen;
    }

  private:
    void routes(httplib::Server& s) {
        s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
            QueryParams params;
            for (const auto& [name, value] : req.params)
                if (name != "Signature")
                    params.emplace_back(name, value);
            if (req.get_param_value("Signature") != aliyun_signature(params, AK_SECRET) ||
                req.get_param_value("AccessKeyId") != AK_ID) {
                res.status = 400;
                return;
            }
            std::lock_guard lock(m_mutex);
            m_valid_token = "cli-token-" + std::to_string(++m_tokens_issued);
            // A token for an hour, as the service documents its answer.
            const std::int64_t expires = std::time(nullptr) + 3600;
            res.set_content(
                nlohmann::json{{"Token", {{"Id", m_valid_token}, {"ExpireTime", expires}}}}.dump(),
                "application/json");
        });
        s.Post("/stream/v1/asr", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            const std::string token = req.get_header_value("X-NLS-Token");
            m_tokens_seen.push_back(token);
            if (token != m_valid_token) {
                res.status = 401;
                return;
            }
            // The body as its "format" says: raw 16-bit samples, or Ogg Opus
            // that the reference decoder reads as 16 kHz mono.
            const std::string format = req.get_param_value("format");
            m_formats_seen.push_back(format);
            const bool raw_pcm = format == "pcm" && !req.body.empty() && req.body.size() % 2 == 0 &&
                                 req.body.rfind("RIFF", 0) != 0;
            const test::DecodedOpus opus =
                format == "opus" ? test::decode_ogg_opus(req.body) : test::DecodedOpus{};
            const bool ogg_opus = format == "opus" && opus.error.empty() &&
                                  opus.input_rate == 16000 && opus.channels == 1 &&
                                  opus.seconds > 0;
            if (!(raw_pcm || ogg_opus) || req.get_param_value("sample_rate") != "16000" ||
                req.get_param_value("appkey") != "cli-app") {
                res.status = 400;
                return;
            }
            ++m_recognised;
            res.set_content(nlohmann::json{{"status", 20000000},
                                           {"result", "第" + std::to_string(m_recognised) + "句"}}
                                .dump(),
                            "application/json");
        });
    }

    std::mutex m_mutex;
    std::string m_valid_token = "<none issued>";
    std::vector<std::string> m_tokens_seen;
    std::vector<std::string> m_formats_seen;
    int m_tokens_issued = 0;
    int m_recognised = 0;
    test::LocalServer m_server; // last: its routes use the members above
};

class AliyunCliTest : public ::testing::Test {
  protected:
    AliyunCliTest() {
        // Three tones of 1.5 s between stretches of silence: three segments.
        test::WavBuilder wav;
        wav.silence(16000);
        for (int i = 0; i < 3; ++i)
            wav.tone(24000, 300.0 + 100 * i, 9000).silence(24000);
        wav.write(m_dir / "talk.wav");
        std::filesystem::create_directory(m_dir / "runtime");
    }

    // One request at a time: the stand-in numbers its answers and records
    // the tokens in the order the requests arrive.
    void write_settings(nlohmann::ordered_json cfg) {
        cfg["max_parallel_requests"] = 1;
        std::ofstream(m_dir / "cloud_asr_config.json") << cfg.dump(2);
    }

    nlohmann::ordered_json read_settings() {
        return nlohmann::ordered_json::parse(test::read_bytes(m_dir / "cloud_asr_config.json"));
    }

    // Runs the CLI in the temp directory; returns its exit status and output.
    int run_cli(std::string& output, const std::string& media = "talk.wav") {
        const std::string d = m_dir.path().string();
        const std::string command =
            "cd '" + d + "' && env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR='" + d +
            "/runtime' QIRAVOX_ALIYUN_GATEWAY_URL=" + m_service.url() +
            " QIRAVOX_ALIYUN_TOKEN_URL=" + m_service.url() + " '" + QIRAVOX_CLI_PATH +
            "' --provider 阿里云 --model 中文通用 --format 'TXT(不带时间轴)' " + media + " 2>&1";
        return test::run_shell(command, output);
    }

    test::TempDir m_dir;
    StandIn m_service;
};

TEST_F(AliyunCliTest, AccessKeyAloneRecognisesEverySegmentAndSavesNoToken) {
    write_settings({{"aliyun_appkey", "cli-app"},
                    {"aliyun_access_key_id", AK_ID},
                    {"aliyun_access_key_secret", AK_SECRET}});
    std::string output;
    ASSERT_EQ(run_cli(output), 0) << output;

    EXPECT_NE(output.find("[ALIYUN] 成功获取临时 Token。"), std::string::npos) << output;
    EXPECT_EQ(output.find("[ALIYUN WARN]"), std::string::npos) << output;
    EXPECT_EQ(output.find("[ALIYUN ERROR]"), std::string::npos) << output;
    EXPECT_EQ(output.find(AK_SECRET), std::string::npos) << output;
    EXPECT_EQ(m_service.tokens_issued(), 1);
    EXPECT_EQ(m_service.tokens_seen(), std::vector<std::string>(3, "cli-token-1"));
    EXPECT_EQ(m_service.formats_seen(), std::vector<std::string>(3, "opus"));
    EXPECT_EQ(test::read_bytes(m_dir / "talk.txt"), "第1句\n第2句\n第3句\n");

    const auto cfg = read_settings();
    EXPECT_FALSE(cfg.contains("aliyun_token"));
    EXPECT_FALSE(cfg.contains("aliyun_token_fetched_at"));
    EXPECT_EQ(cfg.value("aliyun_access_key_secret", ""), AK_SECRET);
}

TEST_F(AliyunCliTest, AccessKeyBatchFetchesOneTokenForAllItsFiles) {
    write_settings({{"aliyun_appkey", "cli-app"},
                    {"aliyun_access_key_id", AK_ID},
                    {"aliyun_access_key_secret", AK_SECRET}});
    std::filesystem::copy_file(m_dir / "talk.wav", m_dir / "b.wav");
    std::filesystem::copy_file(m_dir / "talk.wav", m_dir / "c.wav");
    std::string output;
    ASSERT_EQ(run_cli(output, "talk.wav b.wav c.wav"), 0) << output;

    EXPECT_NE(output.find("完成：成功 3，失败 0"), std::string::npos) << output;
    EXPECT_EQ(m_service.tokens_issued(), 1);
    EXPECT_EQ(m_service.tokens_seen(), std::vector<std::string>(9, "cli-token-1"));
    // The fetch, and its two lines, once for the batch.
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("[ALIYUN] 尝试用 AK/SK 自动获取 Token…"), 1u) << output;
    EXPECT_EQ(count("[ALIYUN] 成功获取临时 Token。"), 1u) << output;
    EXPECT_FALSE(read_settings().contains("aliyun_token"));
}

TEST_F(AliyunCliTest, WavUploadSendsTheRawSamplesAsBefore) {
    write_settings({{"aliyun_appkey", "cli-app"},
                    {"aliyun_access_key_id", AK_ID},
                    {"aliyun_access_key_secret", AK_SECRET},
                    {"upload_audio", "wav"}});
    std::string output;
    ASSERT_EQ(run_cli(output), 0) << output;
    EXPECT_EQ(m_service.formats_seen(), std::vector<std::string>(3, "pcm"));
    EXPECT_EQ(test::read_bytes(m_dir / "talk.txt"), "第1句\n第2句\n第3句\n");
}

// The refresh keeps the new token for the later segments and saves its time;
// without a credential store the token itself cannot be stored, which the
// save reports, and the file keeps its old plain member.
TEST_F(AliyunCliTest, ExpiredTokenIsRefreshedOnceAndTheRefreshIsSaved) {
    write_settings({{"aliyun_appkey", "cli-app"},
                    {"aliyun_token", "expired"},
                    {"aliyun_access_key_id", AK_ID},
                    {"aliyun_access_key_secret", AK_SECRET}});
    std::string output;
    ASSERT_EQ(run_cli(output), 0) << output;

    EXPECT_NE(output.find("[ALIYUN] 已自动刷新 Token（401）。"), std::string::npos) << output;
    EXPECT_NE(output.find("无法把 aliyun_token 存入系统凭据存储"), std::string::npos) << output;
    EXPECT_EQ(output.find("[ALIYUN WARN]"), std::string::npos) << output;
    EXPECT_EQ(m_service.tokens_issued(), 1);
    EXPECT_EQ(m_service.tokens_seen(),
              (std::vector<std::string>{"expired", "cli-token-1", "cli-token-1", "cli-token-1"}));
    EXPECT_EQ(test::read_bytes(m_dir / "talk.txt"), "第1句\n第2句\n第3句\n");

    const auto cfg = read_settings();
    const std::string fetched_at = cfg.value("aliyun_token_fetched_at", "");
    EXPECT_EQ(fetched_at.size(), 20u);
    EXPECT_EQ(fetched_at.back(), 'Z');
    EXPECT_EQ(cfg.value("aliyun_token", ""), "expired");
    EXPECT_EQ(output.find("cli-token-1"), std::string::npos) << output;
    EXPECT_EQ(output.find(AK_SECRET), std::string::npos) << output;
}

} // namespace
} // namespace qiravox
