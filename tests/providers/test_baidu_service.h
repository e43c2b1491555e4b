// A local stand-in for Baidu short speech recognition on 127.0.0.1: the
// token endpoint checks the client credentials, the recognition endpoints
// check the token, the parameters and which models they serve, refuse audio
// over 60 s as the service does (err_no 3308), and answer from a script
// ("第{i}句" by default). Each fetch issues a token of its own (TOKEN first);
// the tokens issued so far can be revoked once a given number of requests
// has been answered.
#pragma once

#include "net/crypto.h"
#include "support/local_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qiravox::test {

inline const std::string API_KEY = "ak-baidu-0001";
inline const std::string SECRET = "sk-baidu-secret-0001";
inline const std::string TOKEN = "24.token-for-tests.2592000.0000000000.282335-0001";

struct Received {
    std::string path;
    nlohmann::ordered_json params; // without "speech"
    std::string pcm;               // the samples of "speech", without the WAV header
};

// The service as far as the client can tell: the token endpoint checks the
// client credentials, the recognition endpoints check the token, the
// parameters and which models they serve, and answer from a script.
class BaiduService {
  public:
    using Script = std::function<nlohmann::ordered_json(int request_index)>;

    explicit BaiduService(Script script = {}) : m_script(std::move(script)) {
        m_server = std::make_unique<LocalServer>([this](httplib::Server& s) {
            s.Post("/oauth/2.0/token", [this](const httplib::Request& req, httplib::Response& res) {
                res.set_content(token(req, res).dump(), "application/json");
            });
            for (const char* path : {"/server_api", "/pro_api"})
                s.Post(path, [this](const httplib::Request& req, httplib::Response& res) {
                    res.set_content(recognise(req).dump(), "application/json");
                });
        });
    }

    std::string base_url() const { return m_server->base_url(); }
    int token_requests() const { return m_token_requests; }
    std::vector<Received> received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Request indexes answered after three seconds: later than the whole
    // cap of a test's short request, which its body lengthens.
    std::set<int> slow;
    // Once this many requests have been answered, every token issued by
    // then is refused (err_no 3302); 0: never.
    std::size_t revoke_tokens_after = 0;

  private:
    nlohmann::ordered_json token(const httplib::Request& req, httplib::Response& res) {
        ++m_token_requests;
        if (req.get_param_value("grant_type") != "client_credentials" ||
            req.get_param_value("client_id") != API_KEY) {
            res.status = 401;
            return {{"error", "invalid_client"}, {"error_description", "unknown client id"}};
        }
        if (req.get_param_value("client_secret") != SECRET) {
            res.status = 401;
            return {{"error", "invalid_client"},
                    {"error_description", "Client authentication failed"}};
        }
        std::string issued = TOKEN;
        {
            std::lock_guard lock(m_mutex);
            if (!m_issued.empty())
                issued += "-" + std::to_string(m_issued.size() + 1);
            m_issued.push_back(issued);
        }
        return {{"refresh_token", "25.refresh"},
                {"expires_in", 2592000},
                {"scope", "audio_voice_assistant_get brain_enhanced_asr"},
                {"access_token", issued}};
    }

    nlohmann::ordered_json recognise(const httplib::Request& req) {
        nlohmann::ordered_json params = nlohmann::ordered_json::parse(req.body);
        if (!valid(params.value("token", "")))
            return {{"err_no", 3302}, {"err_msg", "Authentication failed."}};
        const std::string wav = base64_decode(params.at("speech").get<std::string>());
        const int dev_pid = params.value("dev_pid", 0);
        const bool pro = req.path == "/pro_api";
        const bool model_served =
            pro ? dev_pid == 80001 : std::set<int>{1537, 1737, 1637, 1837, 1936}.count(dev_pid);
        if (params.value("format", "") != "wav" || params.value("channel", 0) != 1 ||
            params.value("rate", 0) != 16000 || params.value("cuid", "") != "duvezuvi-duviz" ||
            params.value("len", std::size_t{0}) != wav.size() || wav.compare(0, 4, "RIFF") != 0 ||
            !model_served)
            return {{"err_no", 3300}, {"err_msg", "speech quality error."}};
        if (wav.size() > 44 + 60 * 32000)
            return {{"err_no", 3308}, {"err_msg", "speech too long."}};
        params.erase("speech");
        int index = 0;
        {
            std::lock_guard lock(m_mutex);
            index = static_cast<int>(m_received.size());
            m_received.push_back({req.path, params, wav.substr(44)});
            if (m_received.size() == revoke_tokens_after)
                m_revoked = m_issued.size();
        }
        if (slow.count(index))
            std::this_thread::sleep_for(std::chrono::seconds(3));
        if (m_script)
            return m_script(index);
        return {{"err_no", 0},
                {"err_msg", "success."},
                {"sn", "sn-" + std::to_string(index)},
                {"result", {"第" + std::to_string(index) + "句"}}};
    }

    bool valid(const std::string& token) {
        std::lock_guard lock(m_mutex);
        const auto at = std::find(m_issued.begin(), m_issued.end(), token);
        return at != m_issued.end() && static_cast<std::size_t>(at - m_issued.begin()) >= m_revoked;
    }

    Script m_script;
    std::unique_ptr<LocalServer> m_server;
    std::atomic<int> m_token_requests = 0;
    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::vector<std::string> m_issued;
    std::size_t m_revoked = 0; // the first this many issued tokens are refused
};

} // namespace qiravox::test
