// The wire format of Tencent Cloud sentence recognition (action
// SentenceRecognition, API version 2019-06-14): the engine type, the JSON
// parameters of one segment, the signed request and the reading of the
// "Response" object. Pure functions, safe on any thread.
#pragma once

#include "common/log_text.h"
#include "common/types.h"
#include "net/http_client.h"
#include "providers/request_retry.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

inline constexpr std::string_view TENCENT_ACTION = "SentenceRecognition";
inline constexpr std::string_view TENCENT_VERSION = "2019-06-14";
inline constexpr std::string_view TENCENT_SERVICE = "asr";
inline constexpr std::string_view TENCENT_CONTENT_TYPE = "application/json; charset=utf-8";
inline constexpr std::string_view TENCENT_DEFAULT_ENGINE = "16k_zh";

struct TencentCredential {
    std::string secret_id;
    std::string secret_key;
};

// `model_name` as typed; only the catalogue entry "自定义模型ID" becomes "16k_zh".
std::string tencent_engine_type(const std::string& model_name);

// What a request asks beyond the audio: a vocabulary made in the console
// and an inline glossary (tencent_hotwords.h), each sent only when set.
struct TencentRequestOptions {
    std::string hotword_id;   // "HotwordId"
    std::string hotword_list; // "HotwordList"
};

// How "VoiceFormat" names the two uploads.
inline constexpr std::string_view TENCENT_FORMAT_WAV = "wav";
inline constexpr std::string_view TENCENT_FORMAT_OGG_OPUS = "ogg-opus";

// The parameters of segment `seg_index`: engine type, source type 1,
// `voice_format`, "UsrAudioKey" "seg-{i}", Base64 "Data", "DataLen" = the
// audio's bytes before Base64, "WordInfo" 1 (word timestamps, without
// punctuation), then "HotwordId" and "HotwordList" when the options set them.
std::string tencent_request_body(const std::string& engine_type, int seg_index,
                                 const std::string& audio_bytes,
                                 const TencentRequestOptions& options = {},
                                 std::string_view voice_format = TENCENT_FORMAT_WAV);

// The words of a Done answer's "WordList" ("Word", "StartTime", "EndTime" in
// ms from the start of the audio sent, which lasted `sent_seconds`), in
// seconds shifted by `offset` (the segment's start). A word whose time is
// not a finite number, is negative, lies beyond the audio sent (by more
// than a millisecond's rounding), or ends before it starts is unusable and
// left out; so is one without text. A missing or null list gives no words.
std::vector<WordItem> tencent_words(const nlohmann::ordered_json& response, double offset,
                                    double sent_seconds);

// "host[:port]" of a base URL such as "https://asr.tencentcloudapi.com".
std::string tencent_host(const std::string& base_url);

// The signed POST of `body` to `base_url` at Unix time `timestamp`. The Host
// header and the signed host are the authority actually addressed.
HttpRequest tencent_build_request(const TencentCredential& cred, const std::string& region,
                                  const std::string& base_url, std::int64_t timestamp,
                                  std::string body);

// One call's outcome. Done: `response` is the "Response" object. Otherwise
// the verdict's reason renders the failure: "ClientNetworkError: …" without
// a response, "ServerNetworkError: …" for an unreadable answer, and
// "code:… message:… requestId:…" for an "Error" object, whose code decides:
// "RequestLimitExceeded…" rate-limited, "InternalError…" transient,
// "AuthFailure…" refuses the credentials ("腾讯云鉴权失败：{Message}（{Code}）";
// "AuthFailure.SignatureExpire" says that this computer's clock is off),
// any other permanent. No response, HTTP 429 and 5xx without an "Error"
// object as transport_verdict says. A body nested too deeply is
// "腾讯云返回格式错误：…". Texts from the answer are cut, printable, and
// `secrets` masked; `shown` is how a log line renders a Done answer.
struct TencentAnswer {
    Verdict verdict;
    nlohmann::ordered_json response;
    std::string shown;
};

TencentAnswer tencent_read_answer(const HttpResponse& http, const Secrets& secrets);

} // namespace qiravox
