#include "providers/doubao/doubao_protocol.h"

#include "common/app_error.h"
#include "common/json_read.h"
#include "common/log_text.h"
#include "common/path_text.h"
#include "common/text_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qiravox {

namespace {

using json = nlohmann::ordered_json;

// A time beyond this is no time of a recording: one the writers could not
// show, or a sign of a damaged answer.
constexpr double MAX_TIME_S = 100.0 * 3600.0;

// What a failure message shows of a value from the answer.
constexpr std::size_t MAX_MESSAGE_CHARS = 1200;

std::string to_lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// null, false, zero, "" and empty containers count as not given.
bool is_blank(const json& v) {
    switch (v.type()) {
    case json::value_t::null:
        return true;
    case json::value_t::boolean:
        return !v.get<bool>();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        return v.get<double>() == 0.0;
    case json::value_t::string:
        return v.get_ref<const json::string_t&>().empty();
    case json::value_t::array:
    case json::value_t::object:
        return v.empty();
    default:
        return true;
    }
}

std::string value_text(const json& v) {
    if (v.is_string())
        return v.get<std::string>();
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The field as text: absent or null give "".
std::string text_field(const json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return {};
    return value_text(*it);
}

std::optional<double> number_of(const json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (!v.is_string())
        return std::nullopt;
    std::string s = trim(std::string_view(v.get_ref<const json::string_t&>()));
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.erase(0, 1);
    double d = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// A time field in seconds; absent gives `fallback`. Nothing for a value that
// is not a number, negative, or beyond MAX_TIME_S.
std::optional<double> seconds_field(const json& obj, const char* key, double fallback) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    const auto ms = number_of(*it);
    if (!ms || !(*ms >= 0.0) || *ms / 1000.0 > MAX_TIME_S)
        return std::nullopt;
    return *ms / 1000.0 + 0.0; // + 0.0: -0 reads as 0
}

// The "result" object, or null when it is absent or empty.
const json* result_of(const json& obj) {
    if (!obj.is_object())
        throw AppError("豆包语音返回格式错误：响应不是 JSON 对象。");
    const auto it = obj.find("result");
    if (it == obj.end() || is_blank(*it))
        return nullptr;
    if (!it->is_object())
        throw AppError("豆包语音返回格式错误：result 不是 JSON 对象。");
    return &*it;
}

// A list member, or null when it is absent, empty or not a list.
const json* list_field(const json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_array() || it->empty())
        return nullptr;
    return &*it;
}

void read_words(const json& words, std::vector<WordItem>& out) {
    for (const json& w : words) {
        if (!w.is_object())
            continue;
        const auto start = seconds_field(w, "start_time", 0.0);
        if (!start)
            continue;
        const auto end = seconds_field(w, "end_time", *start);
        if (!end)
            continue;
        std::string text = text_field(w, "text");
        if (trim(std::string_view(text)).empty())
            continue;
        out.push_back(WordItem{*start, std::max(*end, *start), std::move(text)});
    }
}

// The utterance's speaker as the service labels it ("additions"."speaker",
// asked for with "enable_speaker_info"): a string, trimmed, or a whole
// number; empty, meaning unknown, when absent or of any other kind.
std::string speaker_of(const json& utterance) {
    const auto additions = utterance.find("additions");
    if (additions == utterance.end() || !additions->is_object())
        return {};
    const auto speaker = additions->find("speaker");
    if (speaker == additions->end())
        return {};
    if (speaker->is_string())
        return trim(std::string_view(speaker->get_ref<const json::string_t&>()));
    if (speaker->is_number_integer() || speaker->is_number_unsigned())
        return speaker->dump();
    return {};
}

// An utterance whose times are unusable is skipped with its words; one that
// ends before it starts, or has no text, still gives its words.
void read_utterances(const json& utterances, std::vector<TimedText>& items,
                     std::vector<WordItem>& words) {
    for (const json& u : utterances) {
        if (!u.is_object())
            continue;
        const auto start = seconds_field(u, "start_time", 0.0);
        if (!start)
            continue;
        const auto end = seconds_field(u, "end_time", *start);
        if (!end)
            continue;
        std::string text = trim(std::string_view(text_field(u, "text")));
        if (!text.empty() && *end >= *start)
            items.push_back(TimedText{*start, *end, std::move(text), speaker_of(u)});
        if (const json* list = list_field(u, "words"))
            read_words(*list, words);
    }
}

// The first of `keys` that is given, as a message shows it (cut, printable).
std::string first_given(const json& obj, std::initializer_list<const char*> keys,
                        const std::string& fallback) {
    for (const char* key : keys) {
        const auto it = obj.find(key);
        if (it != obj.end() && !is_blank(*it))
            return log_excerpt(value_text(*it), MAX_MESSAGE_CHARS);
    }
    return fallback;
}

} // namespace

HttpHeaders _doubao_headers(const DoubaoCredentials& credentials, const std::string& resource_id,
                            const std::string& request_id) {
    HttpHeaders headers;
    if (!credentials.api_key.empty()) {
        headers.emplace_back("X-Api-Key", credentials.api_key);
    } else {
        headers.emplace_back("X-Api-App-Key", credentials.app_id);
        headers.emplace_back("X-Api-Access-Key", credentials.access_token);
    }
    headers.emplace_back("X-Api-Resource-Id", resource_id);
    headers.emplace_back("X-Api-Request-Id", request_id);
    headers.emplace_back("X-Api-Sequence", "-1");
    headers.emplace_back("Content-Type", "application/json");
    return headers;
}

std::string _guess_audio_format(const std::filesystem::path& media_path) {
    const std::string name = path_text(media_path.filename());
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "wav";
    const std::string ext = to_lower_ascii(name.substr(dot + 1));
    for (const char* known : {"aac", "m4a", "mp3", "ogg", "pcm", "wav", "flac"})
        if (ext == known)
            return ext;
    return ext == "opus" ? "ogg" : "wav";
}

std::optional<json> parse_doubao_body(std::string_view text) {
    ParsedJson parsed = parse_untrusted_json(text);
    if (parsed.fault == JsonFault::too_deep)
        throw AppError("豆包语音返回格式错误：JSON 嵌套过深。");
    if (!parsed.ok())
        return std::nullopt;
    return std::move(parsed.value);
}

bool doubao_has_utterances(const json& obj) {
    const json* result = result_of(obj);
    return result != nullptr && list_field(*result, "utterances") != nullptr;
}

DoubaoResult _parse_doubao_result(const json& obj, const std::string& status_code,
                                  const std::string& status_msg) {
    DoubaoResult out;
    std::vector<WordItem> words;
    const json* result = result_of(obj);
    const json* utterances = result ? list_field(*result, "utterances") : nullptr;
    if (utterances != nullptr)
        read_utterances(*utterances, out.items, words);
    if (out.items.empty()) {
        const std::string code = first_given(obj, {"code", "error_code"}, status_code);
        const std::string msg =
            first_given(obj, {"message"}, status_msg.empty() ? "未返回有效识别段" : status_msg);
        throw AppError(trim(std::string_view("豆包语音未返回有效识别结果：" + code + " " + msg)));
    }
    if (!words.empty())
        out.word_items = std::move(words);
    return out;
}

} // namespace qiravox
