/*
 * Turns job events into JSON lines on one stream and passes each event on to a text sink. The text
 * sink gets an event first; then, under the mutex, the handler for its type builds an object and
 * hands it to write. FileBegun sets the index that later progress lines carry, so it has to come
 * before them. Event types without a handler leave no JSON line.
 */
#include "json_sink.h"

#include <nlohmann/json.hpp>

namespace qiravox {

namespace {

using Json = nlohmann::ordered_json;

// "[INFO] text" as its tag ("INFO") and its text; a line without a tag has
// an empty one.
std::pair<std::string, std::string> split_tag(const std::string& line) {
    // The first "] " ends the tag: in "[INFO] text" it is at 5, so the tag is the 4 characters
    // from 1 and the text starts at 7.
    const std::size_t close = line.find("] ");
    if (!line.starts_with("[") || close == std::string::npos)
        return {"", line};
    return {line.substr(1, close - 1), line.substr(close + 2)};
}

} // namespace

template <typename J> void JsonSink::write(const J& line) {
    // The indent of -1 keeps an object on one line, and line breaks inside a text are escaped, so
    // '\n' ends exactly one record. The default error handler would throw on bytes that are not
    // UTF-8.
    m_out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    // Flushed per line so that a script reading a pipe gets the event when it happens.
    m_out.flush();
}

std::string JsonSink::media_of(std::size_t index) const {
    // An index beyond the list gives an empty text instead of an out-of-range read.
    return index < m_media.size() ? m_media[index] : std::string();
}

void JsonSink::post(const JobEvent& event) {
    m_text.post(event);
    // Taken after the text sink has returned, so that sink runs without this mutex held. It guards
    // both m_current and the order of the lines.
    std::lock_guard lock(m_mutex);
    std::visit(overloaded{
                   [&](const FileBegun& e) {
                       m_current = e.index;
                       write(Json{{"event", "file_begin"},
                                  {"index", e.index},
                                  {"count", e.count},
                                  {"media", e.media}});
                   },
                   [&](const ProgressEvent& e) {
                       Json line{{"event", "progress"}, {"index", m_current}, {"value", e.value}};
                       // Without a maximum the key is still there, as null, so every progress line
                       // has the same fields.
                       line["maximum"] = e.maximum ? Json(*e.maximum) : Json(nullptr);
                       write(line);
                   },
                   [&](const StatusEvent& e) {
                       write(Json{{"event", "status"}, {"text", e.text}});
                   },
                   [&](const LogEvent& e) {
                       const auto [tag, text] = split_tag(e.line);
                       write(Json{{"event", "log"}, {"tag", tag}, {"text", text}});
                   },
                   [&](const FileDone& e) {
                       write(Json{{"event", "file_done"},
                                  {"index", e.index},
                                  {"media", media_of(e.index)},
                                  {"result", e.result_path}});
                   },
                   [&](const FileFailed& e) {
                       write(Json{{"event", "file_failed"},
                                  {"index", e.index},
                                  {"media", media_of(e.index)},
                                  {"reason", e.reason}});
                   },
                   [&](const FilePartial& e) {
                       write(Json{{"event", "file_partial"},
                                  {"index", e.index},
                                  {"media", media_of(e.index)},
                                  {"result", e.partial_path},
                                  {"reason", e.reason}});
                   },
                   [&](const FileStopped& e) {
                       write(Json{{"event", "file_stopped"},
                                  {"index", e.index},
                                  {"media", media_of(e.index)}});
                   },
                   [&](const FileSkipped& e) {
                       write(Json{{"event", "file_skipped"},
                                  {"index", e.index},
                                  {"media", media_of(e.index)},
                                  {"result", e.result_path}});
                   },
                   [](const auto&) {},
               },
               event);
}

// Writes to the JSON stream alone; unlike post, it passes nothing to the text sink.
void JsonSink::post_summary(const JobSummary& summary, const std::string& text,
                            const std::optional<std::string>& shard) {
    std::lock_guard lock(m_mutex);
    write(Json{{"event", "summary"},
               {"ok", summary.ok},
               {"failed", summary.fail},
               {"skipped", summary.skipped},
               {"stopped", summary.outcome == Outcome::stopped},
               {"shard", shard ? Json(*shard) : Json(nullptr)},
               {"text", text}});
}

} // namespace qiravox
