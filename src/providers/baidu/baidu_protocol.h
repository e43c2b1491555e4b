// The wire format of Baidu short speech recognition: the model number table,
// the OAuth token request and its answer, the JSON request of one segment
// and the reading of the answer map ("err_no", "result"). Pure functions,
// safe on any thread.
#pragma once

#include "common/log_text.h"
#include "net/http_client.h"
#include "providers/request_retry.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

struct BaiduModel {
    std::string_view name;
    int dev_pid;
};

inline constexpr std::array<BaiduModel, 4> BAIDU_DEV_PID_MAP = {
    {{"通用中文", 1537}, {"远场中文", 80001}, {"英语", 1737}, {"粤语", 1637}}};
inline constexpr int BAIDU_DEFAULT_DEV_PID = 1537;
// The one model served by the pro endpoint; every other goes to the standard one.
inline constexpr int BAIDU_PRO_DEV_PID = 80001;
inline constexpr std::string_view BAIDU_CUID = "duvezuvi-duviz";

// The model number of `model_name`; 1537 for every name not in the table.
int baidu_dev_pid(const std::string& model_name);

// "/pro_api" for model 80001, "/server_api" otherwise.
std::string baidu_asr_path(int dev_pid);

// POST {oauth_base}/oauth/2.0/token with the client-credentials grant, the keys
// percent-encoded in the query as the service documents.
HttpRequest baidu_token_request(const std::string& oauth_base, const std::string& api_key,
                                const std::string& secret_key);

// What must never show in a log line or a message: the API Key and the
// Secret Key as typed and as sent (trimmed), and the access token when there
// is one yet.
Secrets baidu_secrets(const std::string& api_key, const std::string& secret_key,
                      const std::string& token = "");

// The access token of a token answer. Throws AppError carrying the service's
// error description (or the transport error), `secrets` masked, when there
// is none.
std::string baidu_read_token(const HttpResponse& http, const Secrets& secrets);

// How long the token of a token answer lives ("expires_in", seconds); zero
// when the answer does not say.
std::chrono::seconds baidu_token_lifetime(const HttpResponse& http);

// A token answer: Done when it holds a token; no response, HTTP 429 or 5xx
// transient ("百度云获取访问令牌失败：…"); a redirect permanent (a proxy's
// doing: "百度云获取访问令牌失败：请求被重定向…"); any other answer refuses
// the keys, with the message of baidu_read_token.
Verdict baidu_token_verdict(const HttpResponse& http, const Secrets& secrets);

// POST of the JSON request of one segment's WAV bytes; "lm_id" (a
// self-trained language model) after "dev_pid" when one is given.
HttpRequest baidu_asr_request(const std::string& asr_base, const std::string& token, int dev_pid,
                              int rate, const std::string& wav_bytes,
                              std::optional<std::int64_t> lm_id = std::nullopt);

// The baidu_lm_id setting as the integer the service takes: decimal digits
// (surrounding white space ignored) that fit; none for an empty setting or
// any other text.
std::optional<std::int64_t> baidu_lm_id(const std::string& setting);

// One recognition answer: `value` is the parsed JSON body; {"content": …}
// for a body that is not JSON (or nests too deeply); {"error_code":
// "SDK108", "error_msg": …} for a transport failure. `shown` is how log
// lines and messages render it: the body's own bytes (or the stand-in map),
// cut, printable, `secrets` masked.
struct BaiduAnswer {
    nlohmann::ordered_json value;
    std::string shown;
};

BaiduAnswer baidu_answer(const HttpResponse& http, const Secrets& secrets);

struct BaiduReading {
    std::string text;  // trimmed; empty unless "err_no" is 0
    bool warn = false; // a map without "err_no" 0
};

BaiduReading baidu_read_answer(const nlohmann::ordered_json& answer);

// err_no 3301: the audio holds no clear speech. The service has answered;
// the segment's text is empty.
inline constexpr int BAIDU_NO_CLEAR_SPEECH = 3301;

// A recognition answer: err_no 0 or 3301 Done; the server-side troubles 3303
// (busy), 3307 (recognition error), 3313 (parse time-out) and 3315
// (processing time-out) transient, 3304 (too many requests at once)
// rate-limited; 3302 refuses the credentials;
// every other answer, and one that is not a map, permanent. No response,
// HTTP 429 and 5xx as transport_verdict says. The reason shows the answer
// as `answer.shown`, the transport error with `secrets` masked.
Verdict baidu_classify(const HttpResponse& http, const BaiduAnswer& answer, const Secrets& secrets);

} // namespace qiravox
