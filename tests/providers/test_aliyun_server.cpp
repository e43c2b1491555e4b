// AliyunASR and the token fetch with the curl client against local stand-ins
// of the token service (which checks the HMAC-SHA1 signature itself) and the
// recognition gateway (which checks the token, the query and the raw PCM).
#include "net/crypto.h"
#include "providers/aliyun/aliyun_asr.h"
#include "providers/aliyun/aliyun_token.h"
#include "providers/provider_factory.h"
#include "settings/settings_file.h"
#include "support/local_server.h"
#include "support/ogg_opus_decode.h"
#include "support/wav_builder.h"
#include "test_aliyun_fakes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace qiravox {
namespace {

constexpr const char* AK_ID = "LTAI5t-test-id";
constexpr const char* AK_SECRET = "t0p/secret+key=";
constexpr const char* APPKEY = "app key-1";

// The service's own signing rules, written independently of the provider.
std::string service_encode(const std::string& s) {
    // Works byte by byte, so multi-byte UTF-8 text becomes one escape per byte. "app key-1" gives
    // "app%20key-1": a space is never '+'. The unsigned char keeps bytes above 127 valid for
    // isalnum.
    std::string out;
    for (const unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the terminator; a byte never needs more than two
            // digits.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Values are encoded twice: once inside each pair, once when the joined string becomes the last
// part of the signed text. A single parameter A = "x y" gives "A=x%20y", then
// "GET&%2F&A%3Dx%2520y". The parameters arrive decoded, so a client that sorts or escapes
// differently ends up with another signature.
std::string service_signature(const std::multimap<std::string, std::string>& params,
                              const std::string& secret) {
    std::string canonical;
    for (const auto& [name, value] : params) { // a multimap iterates sorted by name
        // The signature cannot cover itself; the client computed it before adding this parameter.
        if (name == "Signature")
            continue;
        canonical +=
            (canonical.empty() ? "" : "&") + service_encode(name) + "=" + service_encode(value);
    }
    return base64_encode(hmac_sha1(secret + "&", "GET&%2F&" + service_encode(canonical)));
}

// Accepts UTC times within 300 seconds of now, either way. strptime returns the first unread
// character, so text after the 'Z' is refused as well as a malformed start. timegm reads the
// fields as UTC; mktime would shift them by the local zone.
bool fresh_timestamp(const std::string& ts) {
    std::tm tm{};
    const char* end = strptime(ts.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    if (end == nullptr || *end != '\0')
        return false;
    return std::abs(std::difftime(timegm(&tm), std::time(nullptr))) < 300;
}

// The token service answers only the documented root path, and only a
// request whose signature it can recompute; each answer gives a new token.
// The gateway accepts the newest token only and echoes which segment's audio
// it received: raw PCM (format pcm) or Ogg Opus (format opus) that decodes
// to the segment.
class AliyunStandIn {
  public:
    // Indexes the recording by each segment's exact PCM bytes, so a request can be matched by
    // content. Two segments with equal bytes would share one key and keep the later index. The map
    // must be complete before the first request, as the handlers read it without the lock.
    explicit AliyunStandIn(const test::WavBuilder& wav, const std::vector<SpeechSegment>& segments)
        : m_server([this](httplib::Server& s) { routes(s); }) {
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // Seconds to a byte offset at 16 kHz, two bytes a sample: a start of 1.5 gives sample
            // 24000, byte 48000. Doubling after the cast keeps the offset on a sample boundary.
            const auto from = static_cast<std::size_t>(segments[i].start * 16000) * 2;
            const auto len =
                static_cast<std::size_t>((segments[i].end - segments[i].start) * 16000) * 2;
            m_pcm_to_segment[wav.pcm().substr(from, len)] = static_cast<int>(i);
        }
    }

    std::string url() const { return m_server.base_url(); }

    // Returns a copy taken under the lock, because handlers on the server's threads may replace
    // the token meanwhile.
    std::string valid_token() {
        std::lock_guard lock(m_mutex);
        return m_valid_token;
    }
    std::vector<std::string> paths() {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }
    std::vector<std::string> problems() {
        std::lock_guard lock(m_mutex);
        return m_problems;
    }

  private:
    // A request to another path or method reaches neither handler, so it fails at the client and
    // leaves no entry in m_paths.
    void routes(httplib::Server& s) {
        s.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
            create_token(req, res);
        });
        s.Post("/stream/v1/asr", [this](const httplib::Request& req, httplib::Response& res) {
            recognise(req, res);
        });
    }

    void record(const std::string& path) {
        std::lock_guard lock(m_mutex);
        m_paths.push_back(path);
    }

    void problem(const std::string& what) {
        std::lock_guard lock(m_mutex);
        m_problems.push_back(what);
    }

    // Records the path before checking anything, so refused requests count in paths() too. A
    // missing parameter reads as an empty string and fails its comparison.
    void create_token(const httplib::Request& req, httplib::Response& res) {
        record("/");
        const auto p = [&](const char* name) { return req.get_param_value(name); };
        const std::string nonce = p("SignatureNonce");
        bool nonce_reused = false;
        {
            // The lock ends with this block: the mutex is not recursive and is taken again below
            // to issue the token. insert reports false for a nonce seen before, so a replayed
            // request is refused.
            std::lock_guard lock(m_mutex);
            nonce_reused = !m_nonces.insert(nonce).second;
        }
        const bool valid = p("AccessKeyId") == AK_ID && p("Action") == "CreateToken" &&
                           p("Format") == "JSON" && p("Version") == "2019-02-28" &&
                           p("RegionId") == "cn-shanghai" && p("SignatureMethod") == "HMAC-SHA1" &&
                           p("SignatureVersion") == "1.0" && !nonce.empty() && !nonce_reused &&
                           fresh_timestamp(p("Timestamp")) &&
                           p("Signature") == service_signature(req.params, AK_SECRET);
        if (!valid) {
            res.status = 400;
            res.set_content(R"({"Code":"SignatureDoesNotMatch"})", "application/json");
            return;
        }
        std::lock_guard lock(m_mutex);
        // The first token is "srv-token-1"; each new one makes its predecessor invalid. The
        // gateway compares against this string alone and ignores ExpireTime.
        m_valid_token = "srv-token-" + std::to_string(++m_tokens_issued);
        res.set_content(nlohmann::json{{"RequestId", "r"},
                                       {"Token", {{"Id", m_valid_token}, {"ExpireTime", 1}}}}
                            .dump(),
                        "application/json");
    }

    // Holds no lock of its own, since record, valid_token and problem each take the mutex. A wrong
    // token is refused before the query and body are looked at.
    void recognise(const httplib::Request& req, httplib::Response& res) {
        record("/stream/v1/asr");
        if (req.get_header_value("X-NLS-Token") != valid_token()) {
            res.status = 403;
            res.set_content(R"({"status":40000001,"message":"Meta:ACCESS_DENIED"})",
                            "application/json");
            return;
        }
        const std::string format = req.get_param_value("format");
        const bool query_ok = req.get_param_value("appkey") == APPKEY &&
                              (format == "pcm" || format == "opus") &&
                              req.get_param_value("sample_rate") == "16000" &&
                              req.get_param_value("enable_punctuation_prediction") == "true" &&
                              req.get_param_value("enable_inverse_text_normalization") == "true";
        // Only noted, not refused: the answer still goes out, and the test fails through
        // problems(), which names the request.
        if (!query_ok || req.get_header_value("Content-Type") != "application/octet-stream")
            problem("query or content type: " + req.target);
        const int seg = format == "opus" ? opus_segment(req.body) : pcm_segment(req.body);
        if (seg < 0) {
            problem("body is not a segment's " + format + " audio (" +
                    std::to_string(req.body.size()) + " bytes)");
            res.status = 400;
            return;
        }
        // The text carries the index found from the audio, not a count of arrivals, so the
        // expected items hold in whatever order the requests come.
        res.set_content(nlohmann::json{{"task_id", "t"},
                                       {"result", "第" + std::to_string(seg) + "段"},
                                       {"status", 20000000},
                                       {"message", "SUCCESS"}}
                            .dump(),
                        "application/json");
    }

    // The segment whose samples the body is, byte for byte; -1 for none.
    int pcm_segment(const std::string& body) const {
        const auto seg = m_pcm_to_segment.find(body);
        return seg == m_pcm_to_segment.end() ? -1 : seg->second;
    }

    // The segment whose samples the body decodes to with the reference
    // decoder (length within 20 ms, correlation at least 0.9); -1 for none.
    int opus_segment(const std::string& body) const {
        // Compressed bytes cannot be looked up as a key, so the body is compared with each segment
        // in turn; an empty mismatch text means a match.
        for (const auto& [pcm, index] : m_pcm_to_segment)
            if (test::opus_mismatch(body, pcm).empty())
                return index;
        return -1;
    }

    std::mutex m_mutex;
    std::map<std::string, int> m_pcm_to_segment;
    std::set<std::string> m_nonces;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_problems;
    // Not empty, so a request without the token header, which reads as "", is refused even before
    // a token is issued.
    std::string m_valid_token = "<none issued>";
    int m_tokens_issued = 0;
    test::LocalServer m_server; // last: its routes use the members above
};

// Removes the variable at the end instead of restoring an earlier value. Only the name's pointer
// is kept, so the name must outlive the object, as a string literal does.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { unsetenv(m_name); }

  private:
    const char* m_name;
};

// Member order matters: the sandbox directory must exist before the recording is written,
// m_service slices m_wav, and the environment needs the server's URL. Destruction runs backwards,
// so the variables go before the server and the working directory is restored after both.
class AliyunServerTest : public ::testing::Test {
  protected:
    AliyunServerTest() { m_wav.write(m_sandbox.dir() / "rec.wav"); }

    static test::WavBuilder recording() {
        test::WavBuilder wav;
        // At 16 kHz: tone from 0 to 1.0 s, silence to 1.5 s, tone to 3.0 s.
        wav.tone(16000, 300.0, 6000).silence(8000).tone(24000, 500.0, 9000);
        return wav;
    }

    std::vector<TimedText> run(ASRProvider& asr) {
        last = asr.transcribe_segments(m_sandbox.dir() / "rec.wav", m_segments, "中文通用", "自动",
                                       [this](const std::string& line) { lines.push_back(line); },
                                       {}, {});
        EXPECT_TRUE(last.complete());
        return last.items;
    }

    test::SettingsSandbox m_sandbox;
    test::WavBuilder m_wav = recording();
    // The last two segments cut the same 500 Hz tone without a gap; their lengths, 1.0 s and 0.5
    // s, keep their PCM keys distinct.
    std::vector<SpeechSegment> m_segments = {{0.0, 1.0}, {1.5, 2.5}, {2.5, 3.0}};
    AliyunStandIn m_service{m_wav, m_segments};
    ScopedEnv m_gateway_env{"QIRAVOX_ALIYUN_GATEWAY_URL", m_service.url()};
    ScopedEnv m_token_env{"QIRAVOX_ALIYUN_TOKEN_URL", m_service.url()};
    std::vector<std::string> lines;
    Recognition last; // of the last run
};

const std::vector<TimedText> EXPECTED_ITEMS = {
    {0.0, 1.0, "第0段"}, {1.5, 2.5, "第1段"}, {2.5, 3.0, "第2段"}};

TEST_F(AliyunServerTest, AccessKeyAloneFetchesATokenForThisFileOnly) {
    SettingsMap cfg = {{"aliyun_appkey", APPKEY},
                       {"aliyun_access_key_id", AK_ID},
                       {"aliyun_access_key_secret", AK_SECRET}};
    const auto asr =
        make_provider("阿里云", cfg, [this](const std::string& l) { lines.push_back(l); });

    EXPECT_EQ(run(*asr), EXPECTED_ITEMS);
    EXPECT_EQ(m_service.problems(), std::vector<std::string>{});
    // One token request before three recognitions: the fetched token serves the whole file.
    EXPECT_EQ(m_service.paths(), (std::vector<std::string>{"/", "/stream/v1/asr", "/stream/v1/asr",
                                                           "/stream/v1/asr"}));
    EXPECT_EQ(lines.size(), 2u);
    // CFG_FILE is relative, so this looks in the sandbox's working directory.
    EXPECT_FALSE(std::filesystem::exists(CFG_FILE));
    EXPECT_TRUE(m_sandbox.store->entries().empty());
}

// The provider writes no settings: the refreshed token and the time of its
// fetch come back for the pipeline to store.
TEST_F(AliyunServerTest, RefusedTokenIsRefreshedKeptAndHandedBack) {
    // Gives the file a known token, so the check below can show that the refresh left it alone.
    update_cfg([](SettingsMap& cfg) {
        cfg["aliyun_appkey"] = APPKEY;
        cfg["aliyun_token"] = "expired";
    });
    AliyunASR asr(APPKEY, "expired", "cn-shanghai", AK_ID, AK_SECRET,
                  [this](const std::string& l) { lines.push_back(l); });

    EXPECT_EQ(run(asr), EXPECTED_ITEMS);
    EXPECT_EQ(m_service.problems(), std::vector<std::string>{});
    // A single line for three segments: after the first 403 the others already use the new token.
    EXPECT_EQ(lines, std::vector<std::string>{"[ALIYUN] 已自动刷新 Token（403）。"});
    EXPECT_EQ(asr.token(), m_service.valid_token());

    EXPECT_EQ(cfg_str(load_cfg(), "aliyun_token"), "expired");
    ASSERT_EQ(last.learned.size(), 2u);
    EXPECT_EQ(last.learned[0],
              (std::pair<std::string, std::string>{"aliyun_token", m_service.valid_token()}));
    EXPECT_EQ(last.learned[1].first, "aliyun_token_fetched_at");
    EXPECT_TRUE(fresh_timestamp(last.learned[1].second));
}

TEST_F(AliyunServerTest, PublicFetchUsesTheSamePathAndNeedsTheRightSecret) {
    const auto token = fetch_aliyun_token("cn-shanghai", AK_ID, AK_SECRET);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, m_service.valid_token());
    std::string refusal;
    // The service recomputes the signature with AK_SECRET, so this one differs and gets a 400. The
    // attempt still appears as the second "/" below.
    EXPECT_EQ(fetch_aliyun_token("cn-shanghai", AK_ID, "wrong secret", &refusal), std::nullopt);
    EXPECT_FALSE(refusal.empty());
    EXPECT_EQ(m_service.paths(), (std::vector<std::string>{"/", "/"}));
}

} // namespace
} // namespace qiravox
