// Feeds arbitrary bytes as the answer to one recognition request of a
// segment-wise service (QIRAVOX_FUZZ_SERVICE: 0 Baidu, 1 Tencent, 2 Aliyun),
// the first byte choosing the HTTP status, through the provider's whole
// reading of it and on into every writer. Every input must end in a result
// or an AppError; every log line and message must be one printable line of
// valid UTF-8 without a secret; the result must keep the writers' invariants.
#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "common/text_util.h"
#include "net/http_client.h"
#include "providers/aliyun/aliyun_asr.h"
#include "providers/baidu/baidu_asr.h"
#include "providers/tencent/tencent_asr.h"
#include "writer_checks.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

using qiravox::fuzz::check;

namespace {

// The secrets the providers are given; none may show in what they log.
// Tencent has no token: its answers may quote TOKEN like any other text.
const std::string KEY = "SECRET-KEY-7f3a";
const std::string TOKEN = "tok-0001";
constexpr bool HAS_TOKEN = QIRAVOX_FUZZ_SERVICE != 1;

// Answers a token request with TOKEN and every other request with the input.
class ScriptedHttp final : public qiravox::HttpClient {
  public:
    qiravox::HttpResponse answer;

    qiravox::HttpResponse send(const qiravox::HttpRequest& request) override {
        if (request.url.find("/oauth/") != std::string::npos)
            return {200, {}, R"({"access_token":")" + TOKEN + R"("})", "", {}};
        return answer;
    }
};

// Half a second of a square wave in a temporary WAV, removed at exit.
class Recording {
  public:
    Recording()
        : m_path(std::filesystem::temp_directory_path() /
                 ("fuzz-segment-" + std::to_string(getpid()) + ".wav")) {
        std::string pcm(16000, '\0');
        for (std::size_t i = 0; i < pcm.size(); i += 2)
            pcm[i + 1] = static_cast<char>((i / 32) % 2 ? 0x20 : 0xE0);
        std::ofstream(m_path, std::ios::binary) << qiravox::_build_wav_bytes(pcm, 1, 2, 16000);
    }
    ~Recording() { std::filesystem::remove(m_path); }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

const std::filesystem::path& recording() {
    static const Recording r;
    return r.path();
}

qiravox::RetryPolicy instant_retries() {
    qiravox::RetryPolicy policy;
    policy.wait = [](std::chrono::milliseconds, const std::stop_token&) { return false; };
    return policy;
}

std::unique_ptr<qiravox::ASRProvider> provider(const std::shared_ptr<ScriptedHttp>& http) {
    using namespace qiravox;
    const ServiceSeam seam{
        .http = http, .base_url = "http://x", .auth_url = "http://x", .retry = instant_retries()};
    switch (QIRAVOX_FUZZ_SERVICE) {
    case 0:
        return std::make_unique<BaiduASR>("1", "ak-1", KEY, seam);
    case 1:
        return std::make_unique<TencentASR>("id-1", KEY, "ap-beijing", seam);
    default:
        return std::make_unique<AliyunASR>("app-1", TOKEN, "cn-shanghai", "", KEY, LogFn{}, seam);
    }
}

// One printable line of valid UTF-8 that shows no secret.
void check_shown(const std::string& text) {
    check(qiravox::utf8_encode(qiravox::utf8_decode(text)) == text);
    for (const char c : text)
        check(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
    check(text.find(KEY) == std::string::npos);
    check(!HAS_TOKEN || text.find(TOKEN) == std::string::npos);
}

constexpr std::array<long, 8> STATUSES = {200, 200, 200, 200, 400, 401, 403, 503};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    auto http = std::make_shared<ScriptedHttp>();
    http->answer.status = STATUSES[data[0] % STATUSES.size()];
    http->answer.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto asr = provider(http);
    const qiravox::LogFn log = [](const std::string& line) { check_shown(line); };
    try {
        const qiravox::Recognition r =
            asr->transcribe_segments(recording(), {{0.0, 0.5}}, "", "", log, {}, {});
        check(r.items.size() + static_cast<std::size_t>(r.failed) == 1);
        qiravox::fuzz::check_times(r.items);
        for (const auto& item : r.items)
            check(qiravox::trim(std::string_view(item.text)) == item.text);
        qiravox::fuzz::write_every_format(r.items, std::nullopt, size);
    } catch (const qiravox::AppError& e) {
        check_shown(e.what());
    }
    return 0;
}
