// A local stand-in for Tencent Cloud sentence recognition on 127.0.0.1: it
// recomputes the TC3 signature of every request from what it received and
// refuses a wrong one with the service's error shape, decodes the audio as
// its VoiceFormat says (WAV, or Ogg Opus with the reference decoder) and
// refuses what does not decode, refuses audio over 60 s as the service
// does, and answers a valid request with
// "识别 {UsrAudioKey}".
#pragma once

#include "net/crypto.h"
#include "providers/tencent/tc3_signer.h"
#include "support/local_server.h"
#include "support/ogg_opus_decode.h"

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace qiravox::test {

inline const std::string SECRET_ID = "AKIDtestid0001";
inline const std::string SECRET_KEY = "sk-very-secret-0001";

// The service as far as the client can tell: it recomputes the TC3 signature
// from the request it received, checks the parameters and answers "Result"
// with the audio key, or the documented error shape.
class TencentService {
  public:
    TencentService()
        : m_server([this](httplib::Server& s) {
              s.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
                  ++m_answered;
                  res.set_content(answer(req).dump(), "application/json");
              });
          }) {}

    std::string base_url() const { return m_server.base_url(); }
    std::vector<nlohmann::ordered_json> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // The audio of every accepted request, decoded (16 kHz samples).
    std::vector<std::vector<std::int16_t>> decoded() {
        std::lock_guard lock(m_mutex);
        return m_decoded;
    }
    std::vector<std::string> regions() {
        std::lock_guard lock(m_mutex);
        return m_regions;
    }
    // Every request, the refused ones included.
    int answered() const { return m_answered; }

  private:
    static nlohmann::ordered_json error(const std::string& code, const std::string& message) {
        return {{"Response",
                 {{"Error", {{"Code", code}, {"Message", message}}}, {"RequestId", "req-err"}}}};
    }

    nlohmann::ordered_json answer(const httplib::Request& req) {
        static const std::regex auth_re(
            R"(TC3-HMAC-SHA256 Credential=([^/]+)/[^,]+, SignedHeaders=([^,]+), Signature=[0-9a-f]{64})");
        std::smatch m;
        const std::string auth = req.get_header_value("Authorization");
        if (!std::regex_match(auth, m, auth_re) || m[1] != SECRET_ID)
            return error("AuthFailure.SecretIdNotFound", "The SecretId is not found.");
        if (req.get_header_value("Host") != "127.0.0.1:" + std::to_string(m_server.port()))
            return error("AuthFailure.SignatureFailure", "Host is not the one addressed.");
        std::vector<Tc3Header> signed_headers;
        std::stringstream names(m[2].str());
        for (std::string name; std::getline(names, name, ';');)
            signed_headers.push_back({name, req.get_header_value(name)});
        const std::int64_t ts = std::stoll(req.get_header_value("X-TC-Timestamp"));
        if (tc3_sign({SECRET_ID, SECRET_KEY, "asr", ts, signed_headers, req.body}).authorization !=
            auth)
            return error("AuthFailure.SignatureFailure",
                         "The provided credentials could not be validated.");
        if (req.get_header_value("X-TC-Action") != "SentenceRecognition" ||
            req.get_header_value("X-TC-Version") != "2019-06-14")
            return error("InvalidAction", "The action or version is not valid.");

        const nlohmann::ordered_json params = nlohmann::ordered_json::parse(req.body);
        const std::string audio = base64_decode(params.at("Data").get<std::string>());
        if (params.at("DataLen") != audio.size())
            return error("InvalidParameter", "DataLen does not match Data.");
        // The audio decoded as its VoiceFormat says, to 16 kHz samples.
        std::vector<std::int16_t> samples;
        if (params.at("VoiceFormat") == "wav" && audio.compare(0, 4, "RIFF") == 0) {
            samples = pcm_samples(std::string_view(audio).substr(44));
        } else if (params.at("VoiceFormat") == "ogg-opus") {
            DecodedOpus decoded = decode_ogg_opus(audio);
            if (!decoded.error.empty())
                return error("FailedOperation.ErrorDecodeAudio", decoded.error);
            samples = std::move(decoded.samples);
        } else {
            return error("InvalidParameterValue", "VoiceFormat does not match Data.");
        }
        if (samples.size() > 60 * 16000)
            return error("FailedOperation.ErrorRecognize", "音频时长超过 60 秒。");
        {
            std::lock_guard lock(m_mutex);
            m_decoded.push_back(std::move(samples));
            m_requests.push_back(params);
            m_regions.push_back(req.get_header_value("X-TC-Region"));
        }
        return {{"Response",
                 {{"Result", " 识别 " + params.at("UsrAudioKey").get<std::string>() + "\n"},
                  {"AudioDuration", 1000},
                  {"WordSize", 0},
                  {"WordList", nullptr},
                  {"RequestId", "req-ok"}}}};
    }

    std::atomic<int> m_answered = 0;
    LocalServer m_server;
    std::mutex m_mutex;
    std::vector<nlohmann::ordered_json> m_requests;
    std::vector<std::vector<std::int16_t>> m_decoded;
    std::vector<std::string> m_regions;
};

} // namespace qiravox::test
