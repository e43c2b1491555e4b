// The Doubao recording-file recognition wire format: endpoints, request
// headers, and the reading of an answer into timed items and word
// timestamps (the bodies are in doubao_request_body.h). Pure functions, safe
// on any thread.
#pragma once

#include "common/types.h"
#include "net/http_client.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

inline constexpr const char* DOUBAO_FLASH_ENDPOINT = "/api/v3/auc/bigmodel/recognize/flash";
inline constexpr const char* DOUBAO_STANDARD_SUBMIT_ENDPOINT = "/api/v3/auc/bigmodel/submit";
inline constexpr const char* DOUBAO_STANDARD_QUERY_ENDPOINT = "/api/v3/auc/bigmodel/query";

// The largest answer taken: a two-hour recording of fast speech with word
// timestamps is about 4 MB (8 MB pretty-printed), so this leaves room for
// recordings several times longer on the standard route.
inline constexpr std::size_t DOUBAO_MAX_ANSWER_BYTES = 32u << 20;

// The utterances of one recognition and its words (absent when none).
struct DoubaoResult {
    std::vector<TimedText> items;
    std::optional<std::vector<WordItem>> word_items;
};

// Who is calling: a key of the service's new console, or the APP ID and
// Access Token of its old one. The key, when given, replaces the pair.
struct DoubaoCredentials {
    std::string app_id{};
    std::string access_token{};
    std::string api_key{};
};

// The request headers, in the order the service documents them: six with
// the old console's pair, five with a key ("X-Api-Key" in place of
// "X-Api-App-Key" and "X-Api-Access-Key").
HttpHeaders _doubao_headers(const DoubaoCredentials& credentials, const std::string& resource_id,
                            const std::string& request_id);

// The "format" value for the file name's last extension ("wav" by default).
std::string _guess_audio_format(const std::filesystem::path& media_path);

// The body parsed as JSON, or nothing when it is not JSON. Throws AppError
// when the JSON nests deeper than MAX_JSON_DEPTH.
std::optional<nlohmann::ordered_json> parse_doubao_body(std::string_view text);

// True when the answer carries a non-empty "result"."utterances" list.
// Throws AppError when the body or its "result" has the wrong JSON type.
bool doubao_has_utterances(const nlohmann::ordered_json& obj);

// The timed items (with the speaker each utterance names, empty when it
// names none) and word items of an answer; `status_code` and
// `status_msg` (the status headers) compose the message when no utterance
// is usable. A time that is not a number, negative or beyond 100 hours
// makes its utterance (with its words) or its word unusable, so every time
// returned is finite, >= 0, and no end lies before its start. Throws
// AppError when no utterance is usable and on a body of the wrong JSON type.
DoubaoResult _parse_doubao_result(const nlohmann::ordered_json& obj,
                                  const std::string& status_code = "",
                                  const std::string& status_msg = "");

} // namespace qiravox
