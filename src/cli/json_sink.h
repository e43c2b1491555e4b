// --json: what a job reports as one JSON object per line, for scripts. Each
// line has "event" (file_begin, progress, status, log, file_done,
// file_failed, file_partial, file_stopped, file_skipped, summary) and the
// fields of that event; texts are the log's own, secrets masked as there.
// A text that is not valid UTF-8 gets U+FFFD in place of the bad bytes, so
// every line parses. The text log goes to another sink (standard error).
// Safe on any thread.
#pragma once

#include "jobs/job_sink.h"
#include "jobs/pipeline.h"

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qiravox {

class JsonSink final : public JobSink {
  public:
    // `media` is the job's list (for the skipped files' lines); every event
    // is also posted to `text`.
    JsonSink(std::ostream& out, JobSink& text, std::vector<std::string> media)
        : m_out(out), m_text(text), m_media(std::move(media)) {}

    void post(const JobEvent& event) override;

    // The last line: the counts of the finished job, `shard` ("2/3") when
    // the worker took one share.
    void post_summary(const JobSummary& summary, const std::string& text,
                      const std::optional<std::string>& shard);

  private:
    template <typename Json> void write(const Json& line);
    std::string media_of(std::size_t index) const;

    std::mutex m_mutex;
    std::ostream& m_out;
    JobSink& m_text;
    const std::vector<std::string> m_media;
    std::size_t m_current = 0; // the file that progress events concern
};

} // namespace qiravox
