// Shared pieces of the Aliyun tests: a scripted HttpClient, a query-string
// parser, and a working directory of its own with an in-memory credential
// store for tests that touch the settings file (the answers and the fixed
// clock are in support/segment_service.h).
#pragma once

#include "net/http_client.h"
#include "providers/aliyun/aliyun_token.h"
#include "settings/credential_store.h"
#include "settings/memory_credential_store.h"
#include "support/segment_service.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qiravox::test {

// Answers every request with `reply` and records it.
class ScriptedHttp : public HttpClient {
  public:
    explicit ScriptedHttp(std::function<HttpResponse(const HttpRequest&)> reply)
        : m_reply(std::move(reply)) {}

    HttpResponse send(const HttpRequest& request) override {
        requests.push_back(request);
        return m_reply(request);
    }

    std::vector<HttpRequest> requests;

  private:
    std::function<HttpResponse(const HttpRequest&)> m_reply;
};

inline int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

inline std::string percent_decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
            hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The decoded name/value pairs of a URL's query string, in their order.
inline std::vector<std::pair<std::string, std::string>> query_pairs(const std::string& url) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto q = url.find('?');
    if (q == std::string::npos)
        return pairs;
    std::string rest = url.substr(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        pairs.emplace_back(percent_decode(pair.substr(0, eq)),
                           eq == std::string::npos ? "" : percent_decode(pair.substr(eq + 1)));
        rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
    }
    return pairs;
}

inline std::string url_path(const std::string& url) {
    const auto scheme = url.find("://");
    const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const auto q = url.find('?');
    return slash == std::string::npos ? "" : url.substr(slash, q - slash);
}

// Runs the test inside a fresh working directory (the settings file is
// relative to it) with an in-memory credential store; restores both.
class SettingsSandbox {
  public:
    SettingsSandbox() : m_old_cwd(std::filesystem::current_path()) {
        std::filesystem::current_path(m_dir.path());
        set_credential_store(store);
    }
    ~SettingsSandbox() {
        set_credential_store(nullptr);
        std::filesystem::current_path(m_old_cwd);
    }
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    const std::filesystem::path& dir() const { return m_dir.path(); }

    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();

  private:
    TempDir m_dir;
    std::filesystem::path m_old_cwd;
};

} // namespace qiravox::test
