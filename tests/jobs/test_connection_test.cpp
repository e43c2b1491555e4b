// The connection test of each service against local stand-ins on
// 127.0.0.1 with the curl client: the keys they accept give 成功, others the
// service's own refusal; missing keys are named before anything is sent.
#include "jobs/connection_test.h"
#include "jobs/start_checks.h"
#include "net/crypto.h"
#include "providers/aliyun/aliyun_token.h"
#include "providers/doubao/doubao_protocol.h"
#include "providers/test_baidu_service.h"
#include "providers/test_tencent_service.h"
#include "support/local_server.h"
#include "support/ogg_opus_decode.h"
#include "support/segment_service.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qiravox {
namespace {

using test::LocalServer;

constexpr const char* ALIYUN_AK = "LTAI5t-connection";
constexpr const char* ALIYUN_SK = "aliyun/secret+1";
constexpr const char* ALIYUN_APPKEY = "nls-appkey-1";
// Only this value passes at the gateway. create_token issues another one, "issued-token", so the
// case with just the AccessKey pair could not succeed if the issued token were sent on to
// /stream/v1/asr: that route would answer 403.
constexpr const char* ALIYUN_TOKEN = "nls-token-accepted";
constexpr const char* DOUBAO_KEY = "doubao-key-accepted";

// A limit of 64 out of 32768 leaves room for the faint noise that a lossy codec such as Opus adds
// to silence. An empty vector also counts as silent, so the callers check the length themselves.
bool all_silent(const std::vector<std::int16_t>& samples) {
    return std::ranges::all_of(samples, [](std::int16_t s) { return std::abs(s) < 64; });
}

// The token service checks the AccessKey id and the signature; the gateway
// checks the token and the AppKey and accepts 0.5 s of silence as raw PCM.
class AliyunService {
  public:
    // The handlers hold `this`, so the object has to stay where it was built; its atomic member
    // already rules out copies and moves. requests is declared before m_server, so the counter
    // exists before the server and is destroyed after it.
    AliyunService()
        : m_server([this](httplib::Server& s) {
              s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
                  ++requests;
                  create_token(req, res);
              });
              s.Post("/stream/v1/asr", [this](const httplib::Request& req, httplib::Response& res) {
                  ++requests;
                  recognise(req, res);
              });
          }) {}

    std::string base_url() const { return m_server.base_url(); }
    // Handlers run on the server's threads while the test reads the counter from its own, hence
    // the atomic. It goes up before a request is looked at, so refused requests count too.
    std::atomic<int> requests = 0;

  private:
    static void create_token(const httplib::Request& req, httplib::Response& res) {
        QueryParams params;
        // A signature cannot cover itself, so it is left out and the other parameters are signed
        // again as received. One that was changed or badly encoded on the way gives another value
        // and a 400.
        for (const auto& [name, value] : req.params)
            if (name != "Signature")
                params.emplace_back(name, value);
        // The id is checked first: the case with "LTAI-unknown" carries the right secret and must
        // still get the NotFound message, not the one about the signature.
        if (req.get_param_value("AccessKeyId") != ALIYUN_AK) {
            res.status = 404;
            res.set_content(
                R"({"Code":"InvalidAccessKeyId.NotFound","Message":"Specified access key is not found."})",
                "application/json");
        } else if (req.get_param_value("Signature") != aliyun_signature(params, ALIYUN_SK)) {
            res.status = 400;
            res.set_content(
                R"({"Code":"SignatureDoesNotMatch","Message":"Specified signature is not matched with our calculation."})",
                "application/json");
        } else {
            res.set_content(R"({"Token":{"Id":"issued-token","ExpireTime":1999999999}})",
                            "application/json");
        }
    }

    static void recognise(const httplib::Request& req, httplib::Response& res) {
        const std::string token = req.get_header_value("X-NLS-Token");
        // The refusal quotes the token it was sent. With "expired-token-7" the service's answer
        // thus holds a secret that the result message must not repeat.
        if (token != ALIYUN_TOKEN) {
            res.status = 403;
            res.set_content(R"({"status":40000001,"message":"Meta:ACCESS_DENIED:The token ')" +
                                token + R"(' is invalid!"})",
                            "application/json");
            return;
        }
        // 16000 bytes are 8000 samples of 16 bits, which is 0.5 s at 16 kHz. A WAV header in front
        // would make the body longer and fail here.
        const bool silence = req.body.size() == 16000 && all_silent(test::pcm_samples(req.body));
        if (req.get_param_value("appkey") != ALIYUN_APPKEY || !silence) {
            res.status = 400;
            res.set_content(R"({"status":40000003,"message":"PARAMETER_INVALID"})",
                            "application/json");
            return;
        }
        // Silence gives an empty result with the success status. The case with the given token
        // expects 成功, so an empty text must not be taken for a failure.
        res.set_content(R"({"task_id":"t","result":"","status":20000000,"message":"SUCCESS"})",
                        "application/json");
    }

    LocalServer m_server;
};

// Both routes check the key and the resource id of their mode and answer
// 0.5 s of silence (Ogg Opus, Base64 in "audio"."data") as the service
// does: the flash route with "静音音频", the submit with an accepted task.
class DoubaoService {
  public:
    DoubaoService()
        : m_server([this](httplib::Server& s) {
              s.Post(DOUBAO_FLASH_ENDPOINT,
                     [this](const httplib::Request& req, httplib::Response& res) {
                         // The code differs from the plain success code of the submit route, yet
                         // the flash case expects 成功: an answer about silent audio has to count as
                         // proof that the key works.
                         answer(req, res, "volc.bigasr.auc_turbo", "20000003", "静音音频");
                     });
              s.Post(DOUBAO_STANDARD_SUBMIT_ENDPOINT,
                     [this](const httplib::Request& req, httplib::Response& res) {
                         answer(req, res, "volc.bigasr.auc", "20000000", "OK");
                     });
          }) {}

    std::string base_url() const { return m_server.base_url(); }
    std::atomic<int> requests = 0;

  private:
    void answer(const httplib::Request& req, httplib::Response& res, const std::string& resource,
                const char* code, const char* message) {
        ++requests;
        // The key is checked before the body is parsed. The service's own code and text travel in
        // headers, and the test expects them joined by a space: "45000010 load grant: requested
        // grant not found".
        if (req.get_header_value("X-Api-Key") != DOUBAO_KEY) {
            res.status = 401;
            res.set_header("X-Api-Status-Code", "45000010");
            res.set_header("X-Api-Message", "load grant: requested grant not found");
            return;
        }
        const auto body = nlohmann::json::parse(req.body);
        const auto& audio = body.at("audio");
        const test::DecodedOpus decoded =
            test::decode_ogg_opus(base64_decode(audio.at("data").get<std::string>()));
        // The decoded length may be off by less than 0.03 s, since Opus works in whole frames:
        // 0.49 s passes, 0.54 s does not. A missing "format" reads as "" and fails.
        const bool silence = audio.value("format", "") == "ogg" && decoded.error.empty() &&
                             std::abs(decoded.seconds - 0.5) < 0.03 && all_silent(decoded.samples);
        if (req.get_header_value("X-Api-Resource-Id") != resource || !silence) {
            res.set_header("X-Api-Status-Code", "45000001");
            res.set_header("X-Api-Message", "请求参数无效");
            return;
        }
        res.set_header("X-Api-Status-Code", code);
        res.set_header("X-Api-Message", message);
        // An accepted submit has an empty body, so a client that parsed every answer as JSON would
        // fail in the standard mode.
        res.set_content(std::string(code) == "20000000" ? "" : "{}", "application/json");
    }

    LocalServer m_server;
};

struct Services {
    test::BaiduService baidu;
    test::TencentService tencent;
    AliyunService aliyun;
    DoubaoService doubao;

    ServiceSeam seam(const std::string& provider) const {
        const std::string url = provider == "百度云"   ? baidu.base_url()
                                : provider == "腾讯云" ? tencent.base_url()
                                : provider == "阿里云" ? aliyun.base_url()
                                                       : doubao.base_url();
        ServiceSeam seam = test::seam_for(make_curl_client(), url);
        seam.clock = system_service_clock(); // the token service checks the time
        return seam;
    }

    int requests() const {
        return baidu.token_requests() + tencent.answered() + aliyun.requests + doubao.requests;
    }
};

struct ConnectionCase {
    const char* name;
    const char* provider;
    SettingsMap values;
    bool ok;
    std::string says; // part of the message
};

TEST(ConnectionTest, EachServiceSaysSuccessOrItsOwnRefusal) {
    // The wrong AccessKey secret comes together with a token the gateway would accept. That case
    // must still be refused, which pins down that the pair is tried even when a token is given.
    const std::vector<ConnectionCase> cases = {
        {"Baidu token",
         "百度云",
         {{"baidu_apikey", test::API_KEY}, {"baidu_secret", test::SECRET}},
         true,
         "成功"},
        {"Baidu wrong Secret Key",
         "百度云",
         {{"baidu_apikey", test::API_KEY}, {"baidu_secret", "not-the-secret"}},
         false,
         "Client authentication failed"},
        {"Tencent silence",
         "腾讯云",
         {{"tencent_secretid", test::SECRET_ID},
          {"tencent_secretkey", test::SECRET_KEY},
          {"tencent_region", "ap-shanghai"}},
         true,
         "成功"},
        {"Tencent wrong SecretKey",
         "腾讯云",
         {{"tencent_secretid", test::SECRET_ID}, {"tencent_secretkey", "not-the-key"}},
         false,
         "The provided credentials could not be validated."},
        {"Aliyun token from the AccessKey pair",
         "阿里云",
         {{"aliyun_appkey", ALIYUN_APPKEY},
          {"aliyun_access_key_id", ALIYUN_AK},
          {"aliyun_access_key_secret", ALIYUN_SK}},
         true,
         "成功"},
        {"Aliyun wrong AccessKey secret",
         "阿里云",
         {{"aliyun_appkey", ALIYUN_APPKEY},
          {"aliyun_access_key_id", ALIYUN_AK},
          {"aliyun_access_key_secret", "not-the-secret"},
          {"aliyun_token", ALIYUN_TOKEN}},
         false,
         "Specified signature is not matched with our calculation.（SignatureDoesNotMatch）"},
        {"Aliyun unknown AccessKey",
         "阿里云",
         {{"aliyun_appkey", ALIYUN_APPKEY},
          {"aliyun_access_key_id", "LTAI-unknown"},
          {"aliyun_access_key_secret", ALIYUN_SK}},
         false,
         "Specified access key is not found."},
        {"Aliyun given token",
         "阿里云",
         {{"aliyun_appkey", ALIYUN_APPKEY}, {"aliyun_token", ALIYUN_TOKEN}},
         true,
         "成功"},
        {"Aliyun refused token",
         "阿里云",
         {{"aliyun_appkey", ALIYUN_APPKEY}, {"aliyun_token", "expired-token-7"}},
         false,
         "Meta:ACCESS_DENIED"},
        {"Doubao flash", "豆包语音", {{"doubao_api_key", DOUBAO_KEY}}, true, "成功"},
        {"Doubao standard",
         "豆包语音",
         {{"doubao_api_key", DOUBAO_KEY}, {"doubao_service_mode", "标准版"}},
         true,
         "成功"},
        {"Doubao wrong key",
         "豆包语音",
         {{"doubao_api_key", "not-the-key"}},
         false,
         "45000010 load grant: requested grant not found"},
    };
    Services services;
    for (const ConnectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionTestResult result =
            test_connection(c.provider, SettingsSnapshot{c.values, {}}, services.seam(c.provider));
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
        if (c.ok) {
            EXPECT_EQ(result.message, "成功");
        }
        for (const auto& [key, v] : c.values.items()) {
            if (key.find("secret") != std::string::npos || key.find("token") != std::string::npos) {
                EXPECT_EQ(result.message.find(v.get<std::string>()), std::string::npos);
            }
        }
    }
    // Tencent heard the half second of silence once.
    const auto decoded = services.tencent.decoded();
    // Two Tencent cases ran, but the one with the wrong SecretKey must not get as far as decoding,
    // hence one entry. ASSERT stops the test here because decoded[0] would otherwise be read out
    // of range. The 8000 samples are 0.5 s at 16 kHz.
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].size(), 8000u);
    EXPECT_TRUE(all_silent(decoded[0]));
    EXPECT_EQ(services.tencent.regions(), std::vector<std::string>{"ap-shanghai"});
}

TEST(ConnectionTest, MissingKeysAreNamedAndNothingIsSent) {
    Services services;
    // Each set lacks something its service needs: the Aliyun one has a full AccessKey pair but no
    // AppKey, the Doubao one only an app id.
    const std::vector<std::pair<const char*, SettingsMap>> cases = {
        {"百度云", {{"baidu_apikey", test::API_KEY}}},
        {"腾讯云", {{"tencent_secretkey", test::SECRET_KEY}}},
        {"阿里云", {{"aliyun_access_key_id", ALIYUN_AK}, {"aliyun_access_key_secret", ALIYUN_SK}}},
        {"豆包语音", {{"doubao_app_id", "3721"}}},
    };
    for (const auto& [provider, values] : cases) {
        SCOPED_TRACE(provider);
        const SettingsSnapshot settings{values, {}};
        const ConnectionTestResult result =
            test_connection(provider, settings, services.seam(provider));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, credentials_refusal(provider, settings).value_or("<none>"));
    }
    EXPECT_EQ(services.requests(), 0);
}

TEST(ConnectionTest, NoServiceListeningGivesTheTransportError) {
    std::string url;
    {
        // The server lives only for this block. Its address stays well formed afterwards, but
        // nothing listens on the port any more, so the request fails while connecting.
        const LocalServer gone([](httplib::Server&) {});
        url = gone.base_url();
    }
    // Both keys are filled in, since the check for missing keys would otherwise answer first and
    // no connection would be tried.
    const ConnectionTestResult result = test_connection(
        "腾讯云", SettingsSnapshot{{{"tencent_secretid", "id"}, {"tencent_secretkey", "key"}}, {}},
        test::seam_for(make_curl_client(), url));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    EXPECT_NE(result.message, "成功");
}

} // namespace
} // namespace qiravox
