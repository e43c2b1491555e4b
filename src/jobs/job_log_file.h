// The log file of one job: every log line of the job, each after the local
// time it was written ("14:03:22 [INFO] …"), in a file of its own named by
// the job's start time ("2025-01-31_14-03-22.log"; "-2", "-3" … follow the
// time when that name is taken). Each line reaches the disk as it is
// written. The logs folder keeps the newest JOB_LOGS_KEPT such files.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace qiravox {

inline constexpr std::size_t JOB_LOGS_KEPT = 50;

// What the head of a job's log says about the job.
struct JobLogHeader {
    std::chrono::system_clock::time_point start;
    std::string version;
    std::string provider;
    std::string model;
    std::string language;
    std::string format;
    std::size_t files = 0;
    std::string out_dir; // empty: beside each media file
    int requests_in_flight = 0;
};

// The head's lines: "[INFO] 任务开始：{local time}", then one "[INFO] {名称}：{值}"
// line for the version, provider, model, language, format, number of
// files, output folder and requests in flight. Pure.
std::vector<std::string> job_log_header(const JobLogHeader& header);

class JobLogFile {
  public:
    // Creates `dir` when needed and the job's file in it, then removes the
    // oldest job logs beyond JOB_LOGS_KEPT. Throws AppError when the file
    // cannot be created. Any thread.
    JobLogFile(const std::filesystem::path& dir, std::chrono::system_clock::time_point start);

    // Safe on any thread; a line that cannot be written is dropped.
    void write_line(const std::string& line);

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::mutex m_mutex;
    std::ofstream m_out;
    std::filesystem::path m_path;
};

// Removes the oldest job logs of `dir` (by the time in their names) until at
// most `keep` remain; other files are left alone. Errors are ignored.
void prune_job_logs(const std::filesystem::path& dir, std::size_t keep);

} // namespace qiravox
