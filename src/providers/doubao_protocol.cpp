/*
 * Builds the JSON requests that carry a recording and turns the service's JSON answers into timed
 * text. On the way out, a head, the file's Base64 text and a tail are handed to the HTTP client
 * piece by piece through one reader object whose total size is fixed when it is made. On the way
 * in, text is checked for depth, parsed without exceptions, and then read leniently: items with
 * unusable times are skipped, while an answer that yields no usable utterance becomes an AppError.
 * Times arrive in milliseconds and leave in seconds.
 */
#include "providers/doubao_protocol.h"

#include "common/app_error.h"
#include "common/text_util.h"
#include "net/crypto.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qiravox {

namespace {

using nlohmann::json;

// The service's answers nest five levels deep; anything far deeper is not
// an answer and must not reach the recursive parts of the JSON library.
constexpr int MAX_JSON_DEPTH = 256;

// Read size of the Base64 pass: a multiple of 3, so the pieces' Base64 texts
// join into the Base64 text of the whole file.
constexpr std::size_t READ_CHUNK = 3 * 64 * 1024;

// Gives the quoted and escaped JSON string. Bytes that are not valid UTF-8 become the replacement
// character, since the library's default is to throw on them.
std::string json_text(const std::string& s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string to_lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Nothing means that the body leaves the "language" member out. The test is case-sensitive, so
// "AUTO" would be sent as a code.
std::optional<std::string> sent_language(const std::string& language) {
    std::string code = trim(std::string_view(language));
    if (code.empty() || code == "auto")
        return std::nullopt;
    return code;
}

[[noreturn]] void fail_read(const std::filesystem::path& path, const std::string& reason) {
    throw AppError("无法读取音频文件 " + path.string() + "：" + reason);
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The JSON text `head`, the Base64 text of a file, then `tail`, made while
// the request is sent: a long recording is never held in memory, neither
// as bytes nor as Base64 text.
class Base64FileBody {
  public:
    // Opening the file and taking its size here makes a missing file fail before any byte is sent.
    // The size taken now is the one the whole send is held to.
    Base64FileBody(std::string head, const std::filesystem::path& path, std::string tail)
        : m_path(path), m_head(std::move(head)), m_tail(std::move(tail)) {
        m_file.reset(std::fopen(path.c_str(), "rb"));
        if (!m_file)
            fail_read(path, std::strerror(errno));
        std::error_code ec;
        m_left = std::filesystem::file_size(path, ec);
        if (ec)
            fail_read(path, ec.message());
    }

    // Base64 turns each started group of 3 bytes into 4 characters: a 4-byte file gives 4 * (6 /
    // 3) = 8. Right only before the first read, because reading moves m_head away and lowers
    // m_left; body_with_audio therefore asks at once.
    std::uint64_t size() const { return m_head.size() + 4 * ((m_left + 2) / 3) + m_tail.size(); }

    // Fills `dest` across piece borders, so a return below `max` means the body has ended, and 0
    // is returned from then on. An empty piece copies nothing and the loop asks for the next one.
    std::size_t read(char* dest, std::size_t max) {
        std::size_t written = 0;
        while (written < max && (m_pos < m_pending.size() || refill())) {
            const std::size_t n = std::min(max - written, m_pending.size() - m_pos);
            std::memcpy(dest + written, m_pending.data() + m_pos, n);
            m_pos += n;
            written += n;
        }
        return written;
    }

  private:
    enum class Stage { Head, Data, Tail, Done };

    // Loads the next piece into m_pending and returns false once there is none. The Data stage
    // repeats until the file is used up, so an empty file goes straight from head to tail.
    bool refill() {
        m_pos = 0;
        switch (m_stage) {
        case Stage::Head:
            m_pending = std::move(m_head);
            m_stage = Stage::Data;
            return true;
        case Stage::Data:
            if (m_left > 0) {
                // Only the last chunk can be shorter than READ_CHUNK, so padding can appear only
                // at the end of the Base64 text. A full chunk of 196608 bytes gives 262144
                // characters.
                m_pending = base64_encode(read_chunk());
                return true;
            }
            m_pending = std::move(m_tail);
            m_stage = Stage::Tail;
            return true;
        case Stage::Tail:
            // m_pos is already 0 here, so a tail left in place would be sent again by the next
            // read.
            m_pending.clear();
            m_stage = Stage::Done;
            return false;
        case Stage::Done:
            return false;
        }
        return false;
    }

    std::string read_chunk() {
        // Asking for no more than m_left keeps bytes appended to the file after it was opened out
        // of the body, which would otherwise outgrow the announced size.
        std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, m_left)),
                          '\0');
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), m_file.get());
        // A short read cannot be passed on, because the body would then be smaller than its
        // announced size. The stream's error flag tells a read error from a file that became
        // shorter.
        if (n != chunk.size())
            fail_read(m_path,
                      std::ferror(m_file.get()) ? std::strerror(errno) : "文件在发送过程中被截短");
        m_left -= n;
        return chunk;
    }

    std::filesystem::path m_path;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    // File bytes not yet read, counted before Base64.
    std::uint64_t m_left = 0;
    std::string m_head;
    std::string m_tail;
    // The piece being handed out; m_pos is its first character not yet copied.
    std::string m_pending;
    std::size_t m_pos = 0;
    Stage m_stage = Stage::Head;
};

std::shared_ptr<HttpBodySource> body_with_audio(std::string head, const std::filesystem::path& path,
                                                std::string tail) {
    // The read function shares ownership of the body, so the file stays open as long as that
    // function or a copy of it exists. Copies share one position and nothing rewinds it: sending
    // again takes a new source.
    auto body = std::make_shared<Base64FileBody>(std::move(head), path, std::move(tail));
    auto source = std::make_shared<HttpBodySource>();
    source->size = body->size();
    source->read = [body](char* dest, std::size_t max) { return body->read(dest, max); };
    return source;
}

// Counts open brackets in one pass without recursion, so hostile depth costs no stack. With a
// limit of 2, "[[[" is refused at its third bracket.
bool exceeds_depth(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // A backslash shields just the next character. In "a\"[" the inner quote therefore
            // does not end the string, and the bracket after it is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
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

// A string comes without its JSON quotes and any other value as compact JSON, so a code reads the
// same whether sent as 45000001 or "45000001".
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

// Takes a JSON number or a string that is a number as a whole; other types give nothing.
std::optional<double> number_of(const json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (!v.is_string())
        return std::nullopt;
    std::string s = trim(std::string_view(v.get_ref<const json::string_t&>()));
    // from_chars accepts no leading plus, so "+1200" loses it. "+-5" keeps its plus and is refused
    // rather than read as -5.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.erase(0, 1);
    double d = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // Text left over refuses the value, so "12ms" is not read as 12. from_chars also accepts "inf"
    // and "nan", hence the finite test.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// A time field in seconds; absent gives `fallback`, an unusable value nothing.
std::optional<double> seconds_field(const json& obj, const char* key, double fallback) {
    const auto it = obj.find(key);
    // Only an absent member takes the fallback, which is already in seconds. A null is present but
    // no number, so it gives nothing and the caller skips the item.
    if (it == obj.end())
        return fallback;
    const auto ms = number_of(*it);
    if (!ms)
        return std::nullopt;
    // 1500 becomes 1.5.
    return *ms / 1000.0;
}

// The "result" object, or null when it is absent or empty.
const json* result_of(const json& obj) {
    if (!obj.is_object())
        throw AppError("豆包语音返回格式错误：响应不是 JSON 对象。");
    const auto it = obj.find("result");
    // A blank of any type, such as "" or [], passes as no result, while non-empty text or a
    // non-empty list is a format error. The pointer returned below points into `obj` and is valid
    // only as long as `obj` is.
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

// Appends to `out`, so the words of successive utterances gather in one list in the order of the
// answer. A word that cannot be used is dropped without affecting its neighbours.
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
        // Trimming serves only this test: the word keeps its own spaces, which may separate it
        // from the next one.
        if (trim(std::string_view(text)).empty())
            continue;
        // A word ending before its start is kept with no length: start 2.0 and end 1.5 give 2.0 to
        // 2.0. An utterance in that state is left out instead.
        out.push_back(WordItem{*start, std::max(*end, *start), std::move(text)});
    }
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
        // Without an end time the utterance ends where it starts, which still passes the order
        // test below.
        const auto end = seconds_field(u, "end_time", *start);
        if (!end)
            continue;
        std::string text = trim(std::string_view(text_field(u, "text")));
        if (!text.empty() && *end >= *start)
            items.push_back(TimedText{*start, *end, std::move(text)});
        if (const json* list = list_field(u, "words"))
            read_words(*list, words);
    }
}

// Earlier keys win, and a blank value counts as missing: with "code" 0 and "error_code" 7 the
// result is "7".
std::string first_given(const json& obj, std::initializer_list<const char*> keys,
                        const std::string& fallback) {
    for (const char* key : keys) {
        const auto it = obj.find(key);
        if (it != obj.end() && !is_blank(*it))
            return value_text(*it);
    }
    return fallback;
}

} // namespace

HttpHeaders _doubao_headers(const std::string& app_id, const std::string& access_token,
                            const std::string& resource_id, const std::string& request_id) {
    return {{"X-Api-App-Key", app_id},          {"X-Api-Access-Key", access_token},
            {"X-Api-Resource-Id", resource_id}, {"X-Api-Request-Id", request_id},
            {"X-Api-Sequence", "-1"},           {"Content-Type", "application/json"}};
}

// Works on the lower-cased extension, so "a.MP3" gives "mp3". A name without a dot, or whose only
// dot comes first like ".mp3", has no extension and gives "wav", as does an unknown one; "opus" is
// sent as "ogg".
std::string _guess_audio_format(const std::filesystem::path& media_path) {
    const std::string name = media_path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "wav";
    const std::string ext = to_lower_ascii(name.substr(dot + 1));
    for (const char* known : {"aac", "m4a", "mp3", "ogg", "pcm", "wav", "flac"})
        if (ext == known)
            return ext;
    return ext == "opus" ? "ogg" : "wav";
}

std::shared_ptr<HttpBodySource> doubao_flash_body(const std::string& app_id,
                                                  const std::filesystem::path& media_path,
                                                  const std::string& language) {
    const auto lang = sent_language(language);
    // The head stops just after the opening quote of "data" and the tail starts with the closing
    // one. The Base64 text between them needs no escaping, as its alphabet has neither quotes nor
    // backslashes.
    const std::string head = R"({"user":{"uid":)" + json_text(app_id) + R"(},"audio":{"data":")";
    // Here the language belongs to "request"; the submit body puts it in "audio". For "zh" the
    // tail ends in "model_name":"bigmodel","language":"zh"}}.
    const std::string tail = R"("},"request":{"model_name":"bigmodel")" +
                             (lang ? R"(,"language":)" + json_text(*lang) : std::string()) + "}}";
    return body_with_audio(head, media_path, tail);
}

std::shared_ptr<HttpBodySource> doubao_submit_body(const std::string& app_id,
                                                   const std::filesystem::path& media_path,
                                                   const std::string& language) {
    const auto lang = sent_language(language);
    const std::string head = R"({"user":{"uid":)" + json_text(app_id) + R"(},"audio":{"format":)" +
                             json_text(_guess_audio_format(media_path)) + R"(,"data":")";
    // "audio" is still open at this point, so the optional language must come before the brace
    // that closes it.
    const std::string tail = "\"" + (lang ? R"(,"language":)" + json_text(*lang) : std::string()) +
                             R"(},"request":{"model_name":"bigmodel","show_utterances":true}})";
    return body_with_audio(head, media_path, tail);
}

std::optional<json> parse_doubao_body(std::string_view text) {
    // The depth test has to come before the parse; text that is too deep throws, while text that
    // is merely not JSON gives nothing.
    if (exceeds_depth(text, MAX_JSON_DEPTH))
        throw AppError("豆包语音返回格式错误：JSON 嵌套过深。");
    // The false turns the parser's exceptions off, so malformed text comes back as a discarded
    // value.
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// Throws AppError, through result_of, when the answer or its "result" has the wrong type. True
// promises only a non-empty list, not that any entry in it is usable.
bool doubao_has_utterances(const json& obj) {
    const json* result = result_of(obj);
    return result != nullptr && list_field(*result, "utterances") != nullptr;
}

DoubaoResult _parse_doubao_result(const json& obj, const std::string& status_code,
                                  const std::string& status_msg) {
    DoubaoResult out;
    std::vector<WordItem> words;
    // This also rejects an answer that is not an object, which the member look-ups in the failure
    // branch below rely on.
    const json* result = result_of(obj);
    const json* utterances = result ? list_field(*result, "utterances") : nullptr;
    if (utterances != nullptr)
        read_utterances(*utterances, out.items, words);
    // Words alone are not enough: if no utterance has both text and ordered times, the words
    // collected are discarded and the answer is a failure.
    if (out.items.empty()) {
        // The code and message in the body take precedence over the status values passed in, which
        // fill in when the body gives none.
        const std::string code = first_given(obj, {"code", "error_code"}, status_code);
        const std::string msg =
            first_given(obj, {"message"}, status_msg.empty() ? "未返回有效识别段" : status_msg);
        throw AppError(trim(std::string_view("豆包语音未返回有效识别结果：" + code + " " + msg)));
    }
    // word_items is assigned only when there are words; otherwise it keeps its default value.
    if (!words.empty())
        out.word_items = std::move(words);
    return out;
}

} // namespace qiravox
