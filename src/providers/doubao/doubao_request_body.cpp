#include "providers/doubao/doubao_request_body.h"

#include "common/app_error.h"
#include "common/text_util.h"
#include "net/crypto.h"
#include "providers/doubao/doubao_protocol.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

namespace qiravox {

namespace {

using nlohmann::json;

// Read size of the Base64 pass: a multiple of 3, so the pieces' Base64 texts
// join into the Base64 text of the whole file.
constexpr std::size_t READ_CHUNK = 3 * 64 * 1024;

// How the audio of both routes names Ogg Opus ("format": "raw / wav / mp3 /
// ogg", "codec": "raw / opus").
constexpr const char* OGG_OPUS_MEMBERS = R"("format":"ogg","codec":"opus",)";

// Gives a quoted and escaped JSON string. Invalid UTF-8 is replaced, since the default handler of
// dump would throw on it.
std::string json_text(const std::string& s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Nothing for an empty code or "auto"; the builders then leave the "language" field out
// altogether.
std::optional<std::string> sent_language(const std::string& language) {
    std::string code = trim(std::string_view(language));
    if (code.empty() || code == "auto")
        return std::nullopt;
    return code;
}

// The members of "request" after "model_name" that the options ask for, in
// the order the service documents them; `show_utterances` before the corpus
// on the standard route.
std::string request_options(const DoubaoRequestOptions& options, bool show_utterances) {
    std::string out;
    const auto flag = [&](bool on, const char* name) {
        if (on)
            out += std::string(",\"") + name + "\":true";
    };
    flag(options.enable_itn, "enable_itn");
    flag(options.enable_punc, "enable_punc");
    flag(options.enable_ddc, "enable_ddc");
    flag(options.enable_speaker_info, "enable_speaker_info");
    flag(show_utterances, "show_utterances");
    const std::string table = trim(std::string_view(options.boosting_table_name));
    if (!table.empty())
        out += R"(,"corpus":{"boosting_table_name":)" + json_text(table) + "}";
    return out;
}

// The JSON text `head`, the Base64 text of the audio, then `tail`, made
// while the request is sent: a long recording is never held in memory as
// Base64 text, nor as bytes unless it was encoded.
class Base64AudioBody {
  public:
    Base64AudioBody(std::string head, const DoubaoAudio& audio, std::string tail)
        : m_audio(open_doubao_audio(audio)), m_head(std::move(head)), m_tail(std::move(tail)) {
        m_left = m_audio.size;
        m_size = m_head.size() + 4 * ((m_left + 2) / 3) + m_tail.size();
    }

    // The exact byte count of the whole body.
    std::uint64_t size() const { return m_size; }

    // Fills dest up to max across stage borders, so one call may return the end of the head and
    // the first audio. Less than max, down to 0, comes back only when the body is finished.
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

    bool refill() {
        m_pos = 0;
        switch (m_stage) {
        case Stage::Head:
            m_pending = std::move(m_head);
            m_stage = Stage::Data;
            return true;
        case Stage::Data:
            if (m_left > 0) {
                const auto n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, m_left));
                const std::string chunk = m_audio.read(n);
                if (chunk.size() != n)
                    throw AppError("音频数据在发送过程中变短");
                m_left -= n;
                m_pending = base64_encode(chunk);
                return true;
            }
            m_pending = std::move(m_tail);
            m_stage = Stage::Tail;
            return true;
        case Stage::Tail:
            m_pending.clear();
            m_stage = Stage::Done;
            return false;
        case Stage::Done:
            return false;
        }
        return false;
    }

    DoubaoAudioBytes m_audio;
    std::uint64_t m_left = 0; // audio bytes not read yet
    std::uint64_t m_size = 0;
    std::string m_head;
    std::string m_tail;
    std::string m_pending;
    std::size_t m_pos = 0;
    Stage m_stage = Stage::Head;
};

std::shared_ptr<HttpBodySource> body_with_audio(std::string head, const DoubaoAudio& audio,
                                                std::string tail) {
    auto body = std::make_shared<Base64AudioBody>(std::move(head), audio, std::move(tail));
    auto source = std::make_shared<HttpBodySource>();
    source->size = body->size();
    source->read = [body](char* dest, std::size_t max) { return body->read(dest, max); };
    return source;
}

} // namespace

std::shared_ptr<HttpBodySource> doubao_flash_body(const std::string& app_id,
                                                  const DoubaoAudio& audio,
                                                  const std::string& language,
                                                  const DoubaoRequestOptions& options) {
    const auto lang = sent_language(language);
    const std::string head = R"({"user":{"uid":)" + json_text(app_id) + R"(},"audio":{)" +
                             (audio.compressed() ? OGG_OPUS_MEMBERS : "") + R"("data":")";
    const std::string tail = R"("},"request":{"model_name":"bigmodel")" +
                             request_options(options, false) +
                             (lang ? R"(,"language":)" + json_text(*lang) : std::string()) + "}}";
    return body_with_audio(head, audio, tail);
}

std::shared_ptr<HttpBodySource> doubao_submit_body(const std::string& app_id,
                                                   const DoubaoAudio& audio,
                                                   const std::string& language,
                                                   const DoubaoRequestOptions& options) {
    const auto lang = sent_language(language);
    const std::string format =
        audio.compressed() ? std::string(OGG_OPUS_MEMBERS)
                           : R"("format":)" + json_text(_guess_audio_format(audio.path)) + ",";
    const std::string head =
        R"({"user":{"uid":)" + json_text(app_id) + R"(},"audio":{)" + format + R"("data":")";
    const std::string tail = "\"" + (lang ? R"(,"language":)" + json_text(*lang) : std::string()) +
                             R"(},"request":{"model_name":"bigmodel")" +
                             request_options(options, true) + "}}";
    return body_with_audio(head, audio, tail);
}

} // namespace qiravox
