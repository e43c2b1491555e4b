// A job's log file: its name from the start time, a second job in the same
// second, time-stamped lines on disk as they are written, and the folder
// keeping the newest fifty.
#include "jobs/job_log_file.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace qiravox::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(JobLogFile, NamesTheFileByTheStartAndWritesStampedLinesAtOnce) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "share" / "Qiravox" / "logs";
    const system_clock::time_point start = system_clock::now();

    JobLogFile first(dir, start);
    JobLogFile second(dir, start);
    first.write_line("[INFO] 发现语音段 2 段。");
    first.write_line("[DONE] a.wav → a.srt");

    const std::string stem = first.path().stem().string();
    EXPECT_TRUE(std::regex_match(stem, std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})")))
        << stem;
    EXPECT_EQ(second.path().filename().string(), stem + "-2.log");
    // Read while the file is still open: every line is on disk already.
    const std::string text = read_bytes(first.path());
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(\d{2}:\d{2}:\d{2} \[INFO\] 发现语音段 2 段。\n)"
                                          R"(\d{2}:\d{2}:\d{2} \[DONE\] a\.wav → a\.srt\n)")))
        << text;
}

TEST(JobLogFile, TheFolderKeepsTheNewestFiftyJobLogsAndNothingElseGoes) {
    TempDir tmp;
    const fs::path dir = tmp.path();
    // 55 older logs over two days, two of them in one second, and files that
    // are no job logs.
    std::vector<std::string> old;
    for (int i = 0; i < 54; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "2020-01-%02d_10-%02d-00.log", 1 + i / 30, i % 30);
        old.push_back(name);
    }
    old.push_back("2020-01-01_10-00-00-2.log");
    for (const std::string& name : old)
        write_bytes(dir / name, "x");
    write_bytes(dir / "notes.txt", "keep");
    write_bytes(dir / "2019-12-31_23-59-59.log.bak", "keep");

    const JobLogFile job(dir, system_clock::now());

    const std::set<std::string> left = names_in(dir);
    EXPECT_EQ(left.size(), 52u); // 50 job logs and the two other files
    EXPECT_TRUE(left.count(job.path().filename().string()));
    EXPECT_TRUE(left.count("notes.txt"));
    EXPECT_TRUE(left.count("2019-12-31_23-59-59.log.bak"));
    // The oldest six went: the two of the first second (the counted one
    // second) and the next four.
    for (const char* gone : {"2020-01-01_10-00-00.log", "2020-01-01_10-00-00-2.log",
                             "2020-01-01_10-01-00.log", "2020-01-01_10-04-00.log"})
        EXPECT_FALSE(left.count(gone)) << gone;
    EXPECT_TRUE(left.count("2020-01-01_10-05-00.log"));
}

TEST(JobLogFile, AFolderThatCannotBeMadeIsAnError) {
    TempDir tmp;
    write_bytes(tmp.path() / "logs", "a file in the way");
    EXPECT_THROW(JobLogFile(tmp.path() / "logs", system_clock::now()), std::exception);
}

} // namespace
} // namespace qiravox::test
