// The wire format of the Aliyun NLS short-sentence gateway: the POST of one
// segment's audio (raw PCM or Ogg Opus) with its query, the verdict on an answer and the
// reading of its "result". Pure functions, safe on any thread. The token
// service's requests are in aliyun_token.h.
#pragma once

#include "common/log_text.h"
#include "net/http_client.h"
#include "providers/request_retry.h"

#include <chrono>
#include <string>
#include <string_view>

namespace qiravox {

// The gateway's "format" of the body: raw samples, or Ogg Opus, which the
// one-sentence RESTful page lists among its inputs ("OGG封装的OPUS", format
// "opus"): https://help.aliyun.com/zh/isi/developer-reference/restful-api-2
inline constexpr std::string_view ALIYUN_FORMAT_PCM = "pcm";
inline constexpr std::string_view ALIYUN_FORMAT_OPUS = "opus";

// What follows the format in the gateway's query, always the same.
inline constexpr std::string_view ALIYUN_GATEWAY_QUERY_TAIL =
    "&sample_rate=16000"
    "&enable_punctuation_prediction=true"
    "&enable_inverse_text_normalization=true";

// Tables made in the console that a request names, each only when set:
// "vocabulary_id" (a business hotword table) and "customization_id" (a
// customised language model).
struct AliyunRequestOptions {
    std::string vocabulary_id;
    std::string customization_id;
};

// POST {gateway_base_url}/stream/v1/asr?appkey={appkey percent-encoded}&format={format}…
// of the audio bytes, authorised by `token`; the options' ids follow the
// fixed query, percent-encoded.
HttpRequest aliyun_gateway_request(const std::string& gateway_base_url, const std::string& appkey,
                                   const std::string& token, const std::string& audio,
                                   std::chrono::milliseconds timeout,
                                   const AliyunRequestOptions& options = {},
                                   std::string_view format = ALIYUN_FORMAT_PCM);

// The gateway refuses an expired or invalid token with 401, 403, or status
// 40000001 in its body; a 403 whose body says "too many requests" (status
// 40000005) is not a refusal of the token. False without a response.
bool aliyun_refuses_token(const HttpResponse& resp);

// A 200 answer with status 20000000 is Done. A refused token refuses the
// credentials ("阿里云鉴权失败：{message}"); status 40000005 (too many
// requests) is rate-limited and the 5xxxxxxx statuses transient; no
// response, 429 and 5xx as transport_verdict says; every other answer is
// permanent. Texts from the answer are cut, printable, `secrets` masked.
Verdict aliyun_classify(const HttpResponse& resp, const Secrets& secrets);

// The text of a Done answer's "result": a list gives its elements joined by
// single blanks, a text itself, absent or null nothing; trimmed. Throws
// AppError for a value of any other kind.
std::string aliyun_result_text(const HttpResponse& resp);

} // namespace qiravox
