/*
 * Keeps one job's log on disk. Construction makes the folder, picks a free name from the start
 * time, opens the file and prunes the folder; later lines are appended under one mutex and flushed
 * one by one. The name carries the order of the logs: the time format that creates it, the pattern
 * that recognises it and the key that sorts it must change together. job_log_header only builds
 * text and writes nothing itself.
 */
#include "jobs/job_log_file.h"

#include "common/app_error.h"

#include <algorithm>
#include <ctime>
#include <regex>
#include <system_error>
#include <vector>

namespace qiravox {

namespace fs = std::filesystem;

namespace {

// Uses the variants that fill a caller's buffer, because std::localtime shares one static buffer
// between threads. The two platforms take their arguments in opposite order.
std::tm local_time(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &secs);
#else
    localtime_r(&secs, &local);
#endif
    return local;
}

std::string format_time(std::chrono::system_clock::time_point t, const char* format) {
    const std::tm local = local_time(t);
    // The longest format used here gives 19 characters plus the terminator. If a format overran
    // the array, strftime would leave its contents unspecified.
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// "2025-01-31_14-03-22.log" or "2025-01-31_14-03-22-2.log": names compare
// in the order of their times, the counter within one second.
bool is_job_log_name(const std::string& name) {
    static const std::regex pattern(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(-\d+)?\.log)");
    return std::regex_match(name, pattern);
}

// The stem and counter of a job log's name, for ordering.
std::pair<std::string, long> order_key(const std::string& name) {
    // Expects a name that is_job_log_name accepts: the time fills the first 19 characters.
    // "2025-01-31_14-03-22-10.log" gives counter 10, as stol stops at the dot; compared as a
    // number it sorts after 2, which plain text order would not do.
    const std::string stem = name.substr(0, 19);
    const std::size_t dash = name.find('-', 19);
    const long counter = dash == std::string::npos ? 1 : std::stol(name.substr(dash + 1));
    return {stem, counter};
}

fs::path free_log_name(const fs::path& dir, const std::string& stem) {
    fs::path candidate = dir / (stem + ".log");
    // With an error code, exists gives false on failure, so the loop ends there and the
    // constructor's open decides whether the name works.
    std::error_code ec;
    for (int n = 2; fs::exists(candidate, ec); ++n)
        candidate = dir / (stem + "-" + std::to_string(n) + ".log");
    return candidate;
}

} // namespace

JobLogFile::JobLogFile(const fs::path& dir, std::chrono::system_clock::time_point start) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        throw AppError("无法创建日志目录：" + ec.message());
    m_path = free_log_name(dir, format_time(start, "%Y-%m-%d_%H-%M-%S"));
    m_out.open(m_path, std::ios::binary | std::ios::app);
    if (!m_out)
        throw AppError("无法创建日志文件 " + m_path.filename().string());
    // Pruned after the open, so the new file counts among those kept.
    prune_job_logs(dir, JOB_LOGS_KEPT);
}

void JobLogFile::write_line(const std::string& line) {
    const std::string stamped =
        format_time(std::chrono::system_clock::now(), "%H:%M:%S") + " " + line + "\n";
    // The line is stamped and joined before the lock, which then covers just the write and flush
    // and keeps lines from mixing.
    std::lock_guard lock(m_mutex);
    m_out << stamped;
    m_out.flush();
    // A stream in a failed state ignores further output; clearing it lets the next line be tried.
    if (!m_out)
        m_out.clear();
}

std::vector<std::string> job_log_header(const JobLogHeader& h) {
    const std::string out_dir = h.out_dir.empty() ? "与源文件相同" : h.out_dir;
    return {"[INFO] 任务开始：" + format_time(h.start, "%Y-%m-%d %H:%M:%S"),
            "[INFO] 程序版本：Qiravox " + h.version,
            "[INFO] 云厂商：" + h.provider,
            "[INFO] 模型：" + h.model,
            "[INFO] 语言：" + h.language,
            "[INFO] 导出格式：" + h.format,
            "[INFO] 文件数：" + std::to_string(h.files),
            "[INFO] 输出目录：" + out_dir,
            "[INFO] 并发请求数：" + std::to_string(h.requests_in_flight)};
}

void prune_job_logs(const fs::path& dir, std::size_t keep) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (is_job_log_name(name) && it->is_regular_file(ec))
            names.push_back(name);
    }
    if (names.size() <= keep)
        return;
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return order_key(a) < order_key(b);
    });
    // Oldest first: with 53 names and keep 50, indexes 0 to 2 go. One failed removal does not stop
    // the others.
    for (std::size_t i = 0; i + keep < names.size(); ++i)
        fs::remove(dir / names[i], ec);
}

} // namespace qiravox
