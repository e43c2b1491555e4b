#include "providers/segment_walk.h"

#include "audio/wav_reader.h"
#include "audio/wav_segment.h"
#include "common/stop.h"
#include "providers/in_flight_limit.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qiravox {

namespace {

// The shortest span read for a segment: the services refuse less audio.
constexpr double MIN_READ_S = 0.2;

std::string seconds_text(double s) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    return buf;
}

std::string failure_line(int index, const SpeechSegment& seg, const std::string& error) {
    return "[WARN] 第 " + std::to_string(index + 1) + " 段（" + seconds_text(seg.start) + "–" +
           seconds_text(seg.end) + "）识别失败：" + error;
}

// One worker's reader of the WAV and the format its segments are sent in.
struct WorkerWav {
    // The other members are filled from `reader`, so it has to stay declared first. A header value
    // of zero or less is replaced by mono, 2 bytes or 16000 Hz.
    explicit WorkerWav(const std::filesystem::path& path)
        : reader(path), channels(reader.channels() > 0 ? reader.channels() : 1),
          sample_width(reader.sample_width() > 0 ? reader.sample_width() : 2),
          frame_rate(reader.frame_rate() > 0 ? reader.frame_rate() : 16000) {}

    WavReader reader;
    int channels;
    int sample_width;
    int frame_rate;
};

// The workers of one walk and what they share: the next segment to take,
// the outcomes by index, the in-flight limit and the reporting, which is
// done under one lock so that each report (a segment's lines, its failure
// line, the progress) comes out whole.
class SegmentRunner {
  public:
    // m_limit is built last because its callback logs through say(), which needs m_report and
    // m_log to exist already.
    SegmentRunner(const std::vector<SpeechSegment>& segments, int workers,
                  const ProgressFn& progress_cb, const LogFn& log,
                  const SegmentRecogniser& recognise)
        : m_segments(segments), m_n(static_cast<int>(segments.size())),
          m_direct_lines(workers == 1), m_progress_cb(progress_cb), m_log(log),
          m_recognise(recognise), m_outcomes(segments.size()), m_limit(workers, [this](int limit) {
              say("[INFO] 并发请求数调整为 " + std::to_string(limit));
          }) {}

    Recognition run(std::vector<std::unique_ptr<WorkerWav>>& wavs, const std::stop_token& stop) {
        {
            const std::stop_callback forward(stop, [this] { m_abort.request_stop(); });
            std::vector<std::jthread> workers;
            for (auto& wav : wavs)
                workers.emplace_back([this, &wav] { work(*wav); });
        }
        if (m_error)
            std::rethrow_exception(m_error);
        Recognition out;
        bool stopped = false;
        for (std::optional<SegmentOutcome>& outcome : m_outcomes) {
            if (!outcome)
                stopped = true;
            else if (outcome->status == Outcome::failed)
                ++out.failed;
            else
                out.items.push_back(std::move(outcome->item));
        }
        if (stopped)
            out.outcome = Outcome::stopped;
        else if (out.failed > 0)
            out.outcome = Outcome::partial;
        return out;
    }

  private:
    void work(WorkerWav& wav) {
        const std::stop_token stop = m_abort.get_token();
        while (!stop.stop_requested()) {
            const int i = m_next.fetch_add(1);
            if (i >= m_n)
                return;
            std::vector<std::string> lines;
            const LogFn segment_log = [&](const std::string& line) {
                if (m_direct_lines)
                    say(line);
                else
                    lines.push_back(line);
            };
            std::optional<SegmentOutcome> outcome; // none: the segment was not handled
            try {
                outcome = recognise_one(wav, i, stop, segment_log);
            } catch (const JobStopped&) {
                // its request or wait ended unanswered
            } catch (...) {
                end_file(std::current_exception());
            }
            // The report calls the caller's log and progress: what they throw
            // ends the file like a failure of the segment, never the thread.
            try {
                report(i, std::move(outcome), lines);
            } catch (...) {
                end_file(std::current_exception());
            }
        }
    }

    SegmentOutcome recognise_one(WorkerWav& wav, int i, const std::stop_token& stop,
                                 const LogFn& segment_log) {
        const SpeechSegment& seg = m_segments[static_cast<std::size_t>(i)];
        // A segment from 3.00 to 3.05 s is read as 0.2 s from 3.00; the item below still carries
        // the segment's own times.
        SegmentAudio audio{_read_pcm_segment_from_wav(wav.reader, seg.start,
                                                      std::max(MIN_READ_S, seg.end - seg.start)),
                           wav.channels, wav.sample_width, wav.frame_rate};
        // A span without samples is not sent; it counts as answered with empty text and so still
        // moves the progress on.
        if (audio.pcm.empty())
            return SegmentOutcome::answered({seg.start, seg.end, ""});
        // The runner takes no slot itself; it hands the shared limit on, so pacing is up to the
        // recogniser.
        return m_recognise(SegmentTask{i, seg, audio, stop, segment_log, &m_limit});
    }

    // The first error ends the file: the other workers' requests and waits
    // end at once.
    void end_file(std::exception_ptr error) {
        {
            std::lock_guard lock(m_report);
            if (!m_error)
                m_error = std::move(error);
        }
        // Called after the lock is released, because stop callbacks run on this thread and one
        // that logs would wait for m_report forever.
        m_abort.request_stop();
    }

    void report(int i, std::optional<SegmentOutcome> outcome,
                const std::vector<std::string>& lines) {
        std::lock_guard lock(m_report);
        for (const std::string& line : lines)
            emit(line);
        const bool handled = outcome.has_value();
        if (handled && outcome->status == Outcome::failed)
            emit(failure_line(i, m_segments[static_cast<std::size_t>(i)], outcome->error));
        m_outcomes[static_cast<std::size_t>(i)] = std::move(outcome);
        if (handled && m_progress_cb)
            m_progress_cb(++m_handled, m_n);
    }

    // Also called by m_limit's callback, which holds the limit's mutex. The order is therefore
    // limit first, then m_report; calling m_limit while holding m_report could deadlock.
    void say(const std::string& line) {
        std::lock_guard lock(m_report);
        emit(line);
    }

    void emit(const std::string& line) const {
        if (m_log)
            m_log(line);
    }

    // This and the other references belong to the caller of the constructor and have to outlive
    // the runner.
    const std::vector<SpeechSegment>& m_segments;
    const int m_n;
    const bool m_direct_lines; // one worker: nothing to keep apart
    const ProgressFn& m_progress_cb;
    const LogFn& m_log;
    const SegmentRecogniser& m_recognise;

    std::atomic<int> m_next{0};
    std::stop_source m_abort;
    std::mutex m_report; // guards the members below and every call of m_log and m_progress_cb
    std::vector<std::optional<SegmentOutcome>> m_outcomes;
    int m_handled = 0;
    std::exception_ptr m_error;
    InFlightLimit m_limit;
};

} // namespace

Recognition walk_segments(const std::filesystem::path& wav_path,
                          const std::vector<SpeechSegment>& segments, int parallel,
                          const ProgressFn& progress_cb, const std::stop_token& stop,
                          const LogFn& log, const SegmentRecogniser& recognise) {
    const int workers = std::max(1, std::min(parallel, static_cast<int>(segments.size())));
    std::vector<std::unique_ptr<WorkerWav>> wavs;
    for (int w = 0; w < workers; ++w)
        wavs.push_back(std::make_unique<WorkerWav>(wav_path));
    if (segments.empty())
        return {};
    SegmentRunner runner(segments, workers, progress_cb, log, recognise);
    return runner.run(wavs, stop);
}

} // namespace qiravox
