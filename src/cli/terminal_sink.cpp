/*
 * Shows a job on a terminal as scrolling text above one progress line that is redrawn in place.
 * post picks a handler by event type; each handler takes the mutex, updates the current file's
 * state and redraws or erases the line. A ticker thread redraws under the same mutex so that the
 * times move between events. The state exists from FileBegun to FileEnded; without it progress is
 * dropped and no line is drawn in place.
 */
#include "terminal_sink.h"

#include "common/text_util.h"

#include <algorithm>
#include <cstdio>

namespace qiravox {

namespace {

constexpr char kEraseLine[] = "\r\x1b[K";

// Columns a code point takes on a terminal: 2 for East Asian wide and full-
// width characters, 1 otherwise.
int columns_of(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

int columns_of(const std::u32string& text) {
    int n = 0;
    for (const char32_t c : text)
        n += columns_of(c);
    return n;
}

// The end of `text` that fits in `columns`, with "..." in front when cut.
std::u32string keep_end(const std::u32string& text, int columns) {
    if (columns_of(text) <= columns)
        return text;
    std::u32string kept;
    // 3 columns are set aside for the "...": with 8 columns "abcdefghij" becomes "...fghij". A
    // wide character that does not fit is left out whole, so the result can be a column short.
    int used = 3;
    for (auto it = text.rbegin(); it != text.rend() && used + columns_of(*it) <= columns; ++it) {
        kept.insert(kept.begin(), *it);
        used += columns_of(*it);
    }
    return U"..." + kept;
}

// The start of `text` that fits in `columns`.
std::u32string keep_start(const std::u32string& text, int columns) {
    std::u32string kept;
    int used = 0;
    for (const char32_t c : text) {
        if (used + columns_of(c) > columns)
            break;
        kept += c;
        used += columns_of(c);
    }
    return kept;
}

// "mm:ss", or "h:mm:ss" from an hour on.
std::string clock_text(std::chrono::steady_clock::duration d) {
    const long long total = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    // A negative time, as the estimate gives when more segments are done than the total, shows as
    // 00:00.
    const long long s = total < 0 ? 0 : total;
    char buf[32];
    // 3599 s gives 59:59 and 3725 s gives 1:02:05.
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", s / 60, s % 60);
    return buf;
}

std::string file_name_of(const std::string& path) {
    const std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

} // namespace

TerminalSink::TerminalSink(std::ostream& out, int width, std::chrono::milliseconds tick,
                           Clock clock)
    : m_out(out), m_width(width), m_clock(std::move(clock)) {
    // Started in the body, when all the members that the thread uses have been initialised.
    if (tick.count() > 0)
        m_ticker =
            std::jthread([this, tick](std::stop_token stop) { tick_until_stopped(stop, tick); });
}

TerminalSink::~TerminalSink() {
    // Joined before the mutex is taken: the ticker needs the mutex to leave its wait, so joining
    // with it held would never end.
    if (m_ticker.joinable()) {
        m_ticker.request_stop();
        m_ticker.join();
    }
    std::lock_guard lock(m_mutex);
    erase_locked();
    m_out.flush();
}

void TerminalSink::tick_until_stopped(std::stop_token stop, std::chrono::milliseconds tick) {
    std::unique_lock lock(m_mutex);
    // The predicate is always false, so wait_for returns false both after a tick and on a stop
    // request, and the test inside tells them apart. The mutex is free during the wait and held
    // while drawing.
    while (!m_wake.wait_for(lock, stop, tick, [] { return false; })) {
        if (stop.stop_requested())
            return;
        if (m_file)
            draw_locked();
    }
}

std::string TerminalSink::progress_line(const FileState& file) const {
    const auto now = m_clock();
    std::string numbers;
    if (file.total > 0)
        numbers += "  " + std::to_string(file.done) + "/" + std::to_string(file.total) + " 段";
    numbers += "  已用 " + clock_text(now - file.began);
    if (file.total > 0 && file.done > 0) {
        // The average time per segment so far, times the segments left: 8 of 20 done in 40 s is 5
        // s each, so 01:00 remains.
        const auto per_segment = (now - file.counting_since) / file.done;
        numbers += "  剩余约 " + clock_text(per_segment * (file.total - file.done));
    } else if (file.total > 0) {
        numbers += "  剩余 --:--";
    }
    const std::u32string head =
        utf8_decode("[" + std::to_string(file.index + 1) + "/" + std::to_string(file.count) + "] ");
    const std::u32string counts = utf8_decode(numbers);
    std::u32string name = utf8_decode(file.name);
    std::u32string status = file.status.empty() ? U"" : utf8_decode("  " + file.status);

    // Too wide: the status goes first, then the name gives way (its end is
    // kept), and last the end of the line.
    const int room = m_width - 1;
    // With 60 columns room is 59; a head of 6 and counts of 33 leave 20 for the name. The name may
    // take 10 even if less is left, and keep_start then cuts the end of the line.
    const int fixed = columns_of(head) + columns_of(counts);
    if (fixed + columns_of(name) + columns_of(status) > room) {
        status.clear();
        constexpr int kLeastName = 10;
        name = keep_end(name, std::max(kLeastName, room - fixed));
    }
    return utf8_encode(keep_start(head + name + status + counts, room));
}

// Needs m_mutex held and m_file set, since it reads the file's state unchecked.
void TerminalSink::draw_locked() {
    m_out << kEraseLine << progress_line(*m_file);
    m_out.flush();
    m_line_shown = true;
}

// Needs m_mutex held. Writes no escape sequence when no progress line is on screen, and leaves the
// flush to the caller.
void TerminalSink::erase_locked() {
    if (!m_line_shown)
        return;
    m_out << kEraseLine;
    m_line_shown = false;
}

void TerminalSink::post(const JobEvent& event) {
    std::visit(overloaded{
                   [this](const StatusEvent& e) { show_status(e.text); },
                   [this](const LogEvent& e) { show_log_line(e.line); },
                   [this](const ProgressEvent& e) { show_progress(e); },
                   [this](const FileBegun& e) { begin_file(e); },
                   [this](const FileEnded&) { end_file(); },
                   [](const auto&) {},
               },
               event);
}

void TerminalSink::show_status(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (!m_file) {
        erase_locked();
        m_out << text << '\n';
        m_out.flush();
        return;
    }
    m_file->status = text;
    draw_locked();
}

void TerminalSink::show_log_line(const std::string& line) {
    std::lock_guard lock(m_mutex);
    // Erasing puts the cursor back in the first column, so the log line takes the progress line's
    // row and the redraw uses the next one.
    erase_locked();
    m_out << line << '\n';
    if (m_file)
        draw_locked();
    m_out.flush();
}

// A new maximum, or a count from 0, restarts the estimate's clock.
void TerminalSink::show_progress(const ProgressEvent& progress) {
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    if (progress.maximum) {
        // Has to compare before total is overwritten below. Without the restart, time spent before
        // this count would enter the average per segment.
        if (*progress.maximum != m_file->total || progress.value == 0)
            m_file->counting_since = m_clock();
        m_file->total = *progress.maximum;
    }
    m_file->done = progress.value;
    draw_locked();
}

void TerminalSink::begin_file(const FileBegun& file) {
    std::lock_guard lock(m_mutex);
    const auto now = m_clock();
    // A fresh state drops the last file's status and counts.
    m_file = FileState{};
    m_file->index = file.index;
    m_file->count = file.count;
    m_file->name = file_name_of(file.media);
    m_file->began = now;
    m_file->counting_since = now;
    draw_locked();
}

void TerminalSink::end_file() {
    std::lock_guard lock(m_mutex);
    erase_locked();
    m_out.flush();
    // Without a state the ticker draws nothing until the next file begins.
    m_file.reset();
}

} // namespace qiravox
