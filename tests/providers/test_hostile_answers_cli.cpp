// qiravox-cli against stand-ins of the segment-wise services that answer
// what a broken proxy or a hostile peer might: a body nested 100,000 levels
// deep, an answer that never ends, secrets echoed back. Each such answer
// fails its own segment; the batch goes on, no temporary file stays, and no
// secret reaches the output. The child runs without a credential store.
#include "support/local_server.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace qiravox {
namespace {

// The brackets balance, so this is well-formed JSON of 200,006 bytes. That is far below the 4 MB
// limit named in the endless case, so only the nesting depth can make the answer fail.
const std::string DEEP = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
// One value serves as the secret in each entry of SERVICES and as the text the hostile answers
// send back, so a single search of the output covers all three providers. It has to stay above
// SERVICES: objects in one source file are initialised in the order they are defined.
const std::string ECHOED_KEY = "sk-echoed-0001";

// What one recognition request is answered with: the body, or an endless
// stream when `endless`.
struct Reply {
    std::string body;
    bool endless = false;
};

// The three gateways on one local server; `reply` answers the n-th
// recognition request across them.
class HostileServices {
  public:
    explicit HostileServices(std::function<Reply(int n)> reply)
        : m_reply(std::move(reply)), m_server([this](httplib::Server& s) {
              // The token request always succeeds and bypasses answer(), so it neither uses up a
              // value of n nor shows in requests(). The hostile replies therefore hit recognition
              // requests only.
              s.Post("/oauth/2.0/token", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(R"({"access_token":"tok-baidu-0001"})", "application/json");
              });
              // The three paths share one handler and one counter. A test talks to one service at
              // a time, so n is simply that service's request number.
              for (const char* path : {"/server_api", "/", "/stream/v1/asr"})
                  s.Post(path,
                         [this](const httplib::Request&, httplib::Response& res) { answer(res); });
          }) {}

    std::string base_url() const { return m_server.base_url(); }
    int requests() const { return m_requests; }

  private:
    void answer(httplib::Response& res) {
        // The atomic post-increment gives each request its own n, starting at 0, even if two
        // handlers run at once. The reply function itself runs without a lock.
        const Reply r = m_reply(m_requests++);
        if (!r.endless) {
            res.set_content(r.body, "application/json");
            return;
        }
        // httplib calls the provider again and again until it returns false or the sink is marked
        // done. Nothing marks it done here, so the stream ends only when a write fails, which
        // happens once the client hangs up. The body is captured by copy because r is gone by the
        // time the provider runs.
        res.set_chunked_content_provider("application/json",
                                         [body = r.body](std::size_t, httplib::DataSink& sink) {
                                             return sink.write(body.data(), body.size());
                                         });
    }

    std::function<Reply(int)> m_reply;
    // Atomic because httplib runs handlers on its own worker threads while the test thread reads
    // the count.
    std::atomic<int> m_requests{0};
    test::LocalServer m_server; // last: its handler uses the members above
};

struct Service {
    std::string provider;
    nlohmann::ordered_json settings;
    std::string env; // names of the URL variables, all pointed at the server
    std::string ok;  // a recognition answer with the text "好"
};

// The order matters: EchoedSecretsNeverReachTheLog pairs its answers with these entries by index,
// and the settings test takes entry 0 as the Baidu one.
const Service SERVICES[] = {
    {"百度云",
     {{"baidu_appid", "1"}, {"baidu_apikey", "ak-1"}, {"baidu_secret", ECHOED_KEY}},
     "QIRAVOX_BAIDU_OAUTH_URL QIRAVOX_BAIDU_ASR_URL",
     R"({"err_no":0,"result":["好"]})"},
    {"腾讯云",
     {{"tencent_secretid", "id-1"}, {"tencent_secretkey", ECHOED_KEY}},
     "QIRAVOX_TENCENT_URL",
     R"({"Response":{"Result":"好","RequestId":"r"}})"},
    {"阿里云",
     {{"aliyun_appkey", "app-1"}, {"aliyun_token", ECHOED_KEY}},
     "QIRAVOX_ALIYUN_GATEWAY_URL",
     R"({"status":20000000,"result":"好"})"},
};

class HostileAnswersCli : public ::testing::Test {
  protected:
    // Each file is one tone between two silences and is expected to give one segment. That is why
    // two files mean exactly two recognition requests below.
    HostileAnswersCli() {
        for (const char* name : {"first.wav", "second.wav"})
            test::WavBuilder()
                .silence(8000)
                .tone(16000, 440.0, 8000)
                .silence(8000)
                .write(m_dir / name);
    }

    int run_cli(const Service& service, const std::string& server_url, std::string& output,
                const std::string& settings_text = "", const std::string& extra_env = "") {
        std::ofstream(m_dir / "cloud_asr_config.json")
            << (settings_text.empty() ? service.settings.dump(2) : settings_text);
        std::string env = extra_env;
        for (std::size_t pos = 0; pos < service.env.size();) {
            const std::size_t end = std::min(service.env.find(' ', pos), service.env.size());
            env += service.env.substr(pos, end - pos) + "=" + server_url + " ";
            pos = end + 1;
        }
        const std::string d = m_dir.path().string();
        return test::run_shell("cd '" + d + "' && env -u DBUS_SESSION_BUS_ADDRESS " + env +
                                   "XDG_RUNTIME_DIR='" + d + "' '" + QIRAVOX_CLI_PATH +
                                   "' --provider " + service.provider +
                                   " --format SRT first.wav second.wav 2>&1",
                               output);
    }

    void expect_no_temporary_file() {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("__tmp_")) << entry.path();
    }

    test::TempDir m_dir;
};

TEST_F(HostileAnswersCli, DeepOrEndlessAnswersFailTheirSegmentOnly) {
    for (const Service& service : SERVICES) {
        for (const bool endless : {false, true}) {
            SCOPED_TRACE(service.provider + (endless ? " endless" : " deep"));
            // Request 0 comes from first.wav, so that file gets the hostile answer and second.wav
            // a good one. The endless body carries the key in every chunk, which gives any log of
            // the partial answer a chance to leak it.
            HostileServices server([&](int n) {
                if (n > 0)
                    return Reply{service.ok};
                return endless ? Reply{"[" + ECHOED_KEY + ",", true} : Reply{DEEP};
            });
            std::string output;
            EXPECT_EQ(run_cli(service, server.base_url(), output), 1) << output;

            const std::string why =
                endless ? "应答超过 4 MB 上限，已中止接收" : "返回格式错误：JSON 嵌套过深。";
            EXPECT_NE(output.find("[WARN] 第 1 段（"), std::string::npos) << output;
            EXPECT_NE(output.find(why), std::string::npos) << output;
            EXPECT_NE(output.find("[DONE] second.wav → "), std::string::npos) << output;
            EXPECT_EQ(output.find(ECHOED_KEY), std::string::npos) << output;
            EXPECT_NE(output.find("[FAIL] first.wav："), std::string::npos) << output;
            // One request for each file: a hostile answer must not be asked for again.
            EXPECT_EQ(server.requests(), 2);
            expect_no_temporary_file();
            // All six rounds share m_dir, so the results are removed to keep a later round from
            // starting with the files of an earlier one.
            std::filesystem::remove(m_dir / "second.srt");
            std::filesystem::remove(m_dir / "first.partial.srt");
        }
    }
}

// Every provider masks its secrets in what it logs of an answer.
TEST_F(HostileAnswersCli, EchoedSecretsNeverReachTheLog) {
    const std::string echo = "echo of the request: " + ECHOED_KEY;
    // Listed in the order of SERVICES, each in the answer format of its service, with the key
    // inside a field that is likely to be logged.
    const std::string answers[] = {
        R"({"err_no":3301,"err_msg":")" + echo + R"("})",
        R"({"Response":{"Result":"","RequestId":")" + echo + R"("}})",
        R"({"status":40000002,"message":")" + echo + R"("})",
    };
    for (std::size_t i = 0; i < std::size(SERVICES); ++i) {
        SCOPED_TRACE(SERVICES[i].provider);
        HostileServices server([&](int) { return Reply{answers[i]}; });
        std::string output;
        run_cli(SERVICES[i], server.base_url(), output);
        // This shows that the answer was logged at all and the key replaced. Without it, the next
        // check would also pass if nothing had been logged.
        EXPECT_NE(output.find("echo of the request: ***"), std::string::npos) << output;
        EXPECT_EQ(output.find(ECHOED_KEY), std::string::npos) << output;
    }
}

TEST_F(HostileAnswersCli, DeepSettingsFileIsKeptAsideAndTheJobRuns) {
    const Service& baidu = SERVICES[0];
    HostileServices server([&](int) { return Reply{baidu.ok}; });
    std::string output;
    const std::string deep_settings =
        "{\"baidu_apikey\": \"ak-1\", \"x\": " + std::string(100000, '[') +
        std::string(100000, ']') + "}";
    // The file's key is lost with it: the job's keys come from the environment.
    EXPECT_EQ(run_cli(baidu, server.base_url(), output, deep_settings,
                      "QIRAVOX_BAIDU_APIKEY=ak-1 QIRAVOX_BAIDU_SECRET=sk-1 "),
              0)
        << output;

    EXPECT_NE(output.find("cloud_asr_config.json.damaged-"), std::string::npos) << output;
    EXPECT_NE(output.find("[DONE] first.wav → "), std::string::npos) << output;
    EXPECT_NE(output.find("[DONE] second.wav → "), std::string::npos) << output;
    expect_no_temporary_file();
}

} // namespace
} // namespace qiravox
