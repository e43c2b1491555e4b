// The folder's record of the results it holds: what counts as recorded, a
// damaged record, and writers side by side losing no record.
#include "job_test_env.h"
#include "jobs/result_manifest.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qiravox::test {
namespace {

namespace fs = std::filesystem;

// Identity is taken relative to the folder, and the service options are the same fixed set on each
// call. A failed lookup is reported by a non-fatal EXPECT and an empty identity stands in, so the
// caller's test runs on.
ResultOrigin origin_of(const fs::path& media, const fs::path& folder) {
    const std::optional<MediaIdentity> identity = media_identity(u8(media), u8(folder));
    EXPECT_TRUE(identity.has_value());
    return {
        identity.value_or(MediaIdentity{}),
        {.provider = "百度云", .model = "通用中文", .language = "中文普通话(zh)", .format = "SRT"}};
}

TEST(ResultManifest, RecordsCompleteResultsAndSurvivesADamagedFile) {
    TempDir dir;
    write_bytes(dir / "talk.wav", "media");
    write_bytes(dir / "talk.srt", "1\n");
    const ResultOrigin origin = origin_of(dir / "talk.wav", dir.path());
    EXPECT_EQ(origin.media.path, "talk.wav") << "seen from the folder";
    const std::string result = u8(dir / "talk.srt");
    EXPECT_FALSE(recorded_complete(result, origin));

    record_complete(result, u8(dir / "talk.partial.srt"), origin);
    EXPECT_TRUE(recorded_complete(result, origin));
    ResultOrigin other = origin;
    // The transcript is part of the origin, so a result recorded without one does not count for
    // the same media with one.
    other.options.transcript = u8(dir / "lines.txt");
    write_bytes(dir / "lines.txt", "一\n");
    EXPECT_FALSE(recorded_complete(result, other));

    // The JSON stops inside its array, so the earlier record can't be read back. It must count as
    // not recorded, and the next record_complete must still succeed over the damaged file.
    write_bytes(dir / ".qiravox-results.json", "{\"version\": 1, \"results\": [");
    EXPECT_FALSE(recorded_complete(result, origin));
    record_complete(result, u8(dir / "talk.partial.srt"), other);
    EXPECT_TRUE(recorded_complete(result, other));
    // The transcript was edited since.
    write_bytes(dir / "lines.txt", "一\n二\n");
    // The path is unchanged and only the file behind it grew from one line to two, so comparing
    // paths alone would fail here.
    EXPECT_FALSE(recorded_complete(result, other));
}

TEST(ResultManifest, WritersSideBySideLoseNoRecord) {
    TempDir dir;
    write_bytes(dir / "m.wav", "media");
    const ResultOrigin origin = origin_of(dir / "m.wav", dir.path());
    constexpr int kWriters = 4;
    constexpr int kEach = 8;
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            // Result names differ by writer and index, for example r2_5.srt, so the threads
            // compete only for the folder's shared record.
            for (int i = 0; i < kEach; ++i) {
                const fs::path result =
                    dir / ("r" + std::to_string(w) + "_" + std::to_string(i) + ".srt");
                write_bytes(result, "x");
                record_complete(u8(result), "", origin);
            }
        });
    // Destroying a jthread joins it, so all records are written before the checks below begin.
    writers.clear();
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kEach; ++i) {
            SCOPED_TRACE(std::to_string(w) + "_" + std::to_string(i));
            EXPECT_TRUE(recorded_complete(
                u8(dir / ("r" + std::to_string(w) + "_" + std::to_string(i) + ".srt")), origin));
        }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(u8(e.path().filename()));
    // One media file, one record file and 4 * 8 = 32 results make 34 entries.
    EXPECT_EQ(names.size(), 1u + 1u + kWriters * kEach) << "no temporary file is left";
}

} // namespace
} // namespace qiravox::test
