// A settings file that cannot be read as a JSON object is copied aside,
// once, before anything replaces it.
#include "common/atomic_file.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>
#include <regex>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace qiravox {
namespace {

namespace fs = std::filesystem;

class DamagedSettings : public test::SettingsTest {
  protected:
    // Finds finished copies only: the temporary file of a copy starts with a dot and does not
    // match the prefix. Directory order is unspecified, so the tests check that there is one copy
    // before using the first element.
    std::vector<fs::path> copies() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            if (entry.path().filename().string().starts_with("cloud_asr_config.json.damaged-"))
                found.push_back(entry.path());
        }
        return found;
    }

    static std::string bytes_of(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Each round takes one kind of damage through loads, writes and a simulated restart, then expects
// one copy with the original bytes and one notice. The array is valid JSON but not an object, and
// in the bad UTF-8 case 0xC3 opens a two-byte sequence that 0x28 cannot continue.
TEST_F(DamagedSettings, CopiedOnceWithItsBytesBeforeTheFirstWriteReplacesIt) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"trailing comma", "{\n  \"baidu_appid\": \"12345\",\n  \"tencent_region\": \"ap-x\",\n}"},
        {"array", "[\"baidu_appid\", \"12345\"]"},
        {"bad UTF-8", "{\"baidu_appid\": \"\xc3\x28\"}"},
        {"cut short", "{\"aliyun_appkey\": \"app\", \"last_model\": \"通用"},
        // Valid JSON, but nested far deeper than any settings file.
        {"nested 100000 deep", "{\"baidu_appid\": \"1\", \"x\": " + std::string(100000, '[') +
                                   std::string(100000, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies of the previous round would spoil the count of one. Notices cannot be cleared, so
        // their number is compared with the one taken here.
        for (const fs::path& p : copies())
            fs::remove(p);
        const size_t notices_before = damaged_notices().size();
        write_raw(c.bytes);

        // The first load already makes the copy; the calls after it must not add another.
        EXPECT_TRUE(load_cfg().empty());
        EXPECT_TRUE(load_cfg_without_secrets().empty());
        update_cfg([](SettingsMap& cfg) { cfg["last_model"] = "通用中文"; });
        update_cfg([](SettingsMap& cfg) { cfg["last_provider"] = "百度云"; });
        // The next start reads the file the writes left and writes again.
        load_cfg();
        update_cfg([](SettingsMap& cfg) { cfg["last_model"] = "通用中文"; });

        const std::vector<fs::path> kept = copies();
        ASSERT_EQ(kept.size(), 1u);
        const std::string name = kept[0].filename().string();
        EXPECT_TRUE(
            std::regex_match(name, std::regex(R"(cloud_asr_config\.json\.damaged-\d{8}-\d{6})")))
            << name;
        EXPECT_EQ(bytes_of(kept[0]), c.bytes);
        // The last update sets last_model again, and the member keeps its first place instead of
        // moving behind last_provider.
        EXPECT_EQ(read_raw(), test::text_lines("{\n  \"last_model\": \"通用中文\",\n"
                                               "  \"last_provider\": \"百度云\"\n}"));
        const std::vector<std::string> notices = damaged_notices();
        ASSERT_EQ(notices.size(), notices_before + 1);
        EXPECT_NE(notices.back().find(name), std::string::npos) << notices.back();
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(DamagedSettings, CopyIsReadableByItsOwnerOnlyFromItsFirstByte) {
    // The damaged file is world-readable; the copy may hold its secrets.
    write_raw("{\"baidu_secret\": \"sk-in-the-clear\",}");
    // With the source at 0644, a copy that took over its mode would fail the 0600 checks below.
    fs::permissions(CFG_FILE, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read);
    std::vector<std::pair<std::string, fs::perms>> created;
    // Records name and mode while each temporary file still exists, in order of creation, which
    // also shows that the copy comes before the new settings.
    set_temp_file_observer([&](const fs::path& tmp) {
        created.emplace_back(tmp.filename().string(), fs::status(tmp).permissions());
    });
    load_cfg();
    update_cfg([](SettingsMap& cfg) { cfg["last_model"] = "通用中文"; });
    set_temp_file_observer(nullptr);

    const fs::perms owner_rw = fs::perms::owner_read | fs::perms::owner_write;
    ASSERT_EQ(created.size(), 2u); // the copy, then the settings file
    EXPECT_TRUE(created[0].first.starts_with(".cloud_asr_config.json.damaged-"))
        << created[0].first;
    EXPECT_TRUE(created[1].first.starts_with(".cloud_asr_config.json.")) << created[1].first;
    for (const auto& [name, mode] : created)
        EXPECT_EQ(mode, owner_rw) << name;
    const std::vector<fs::path> kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    // The mode must also survive the move from the temporary name to the final one.
    EXPECT_EQ(fs::status(kept[0]).permissions(), owner_rw);
}

TEST_F(DamagedSettings, NothingToKeepOrAlreadyKeptMakesNoCopy) {
    const std::string damaged = "{\"baidu_appid\": \"1\",}";
    const std::string earlier_copy = "cloud_asr_config.json.damaged-20200101-000000";
    std::ofstream(earlier_copy, std::ios::binary) << damaged;
    // Empty and whitespace-only files hold nothing to keep. The third content equals the earlier
    // copy, which must be recognised by its bytes, since its name carries another time.
    for (const std::string& bytes : {std::string(), std::string(" \r\n\t"), damaged}) {
        write_raw(bytes);
        EXPECT_TRUE(load_cfg().empty());
    }
    // The file still holds the damaged bytes of the last round, so this write replaces them
    // relying on the earlier copy alone.
    update_cfg([](SettingsMap& cfg) { cfg["last_model"] = "英语"; });
    EXPECT_EQ(copies(), std::vector<fs::path>{m_dir.path() / earlier_copy});
    EXPECT_TRUE(damaged_notices().empty());
}

TEST_F(DamagedSettings, WithoutAHandlerTheUserIsToldInOneLineOnStandardError) {
    set_damaged_file_handler(nullptr);
    write_raw("{oops");
    testing::internal::CaptureStderr();
    load_cfg();
    // The second load meets the same damaged file, but its bytes are already kept, so no second
    // line may appear.
    load_cfg();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_NE(printed.find(copies()[0].filename().string()), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(printed.back(), '\n');
}

#ifndef _WIN32
// A full disk, simulated with the file-size limit: the copy of a long file
// fails while the short new settings would still fit, and the file is kept.
TEST_F(DamagedSettings, FileThatCannotBeCopiedIsNotReplaced) {
    const std::string damaged = "{\"txt_override_path\": \"" + std::string(4000, 'p') + "\",}";
    write_raw(damaged);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The damaged file is 4026 bytes and the new settings would be 28, so at 1000 only the copy
    // fails. If the write went ahead regardless, it would succeed and the only record of the old
    // bytes would be lost.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SaveResult result = update_cfg([](SettingsMap& cfg) { cfg["last_model"] = "英语"; });
    // Limit and handler are restored before the checks, because a failing ASSERT leaves the test
    // at once and later tests share the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, SaveResult::failed);
    EXPECT_EQ(read_raw(), damaged);
    // The failed copy counts as a save error; a damaged-file notice names a copy, and there is
    // none yet.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("无法备份"), std::string::npos) << errors()[0];
    EXPECT_TRUE(damaged_notices().empty());

    // With room again, the copy is made and the write goes through.
    update_cfg([](SettingsMap& cfg) { cfg["last_model"] = "英语"; });
    // The failed attempt leaves no mark that blocks a retry: the next update starts again from the
    // untouched file.
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(bytes_of(copies()[0]), damaged);
    EXPECT_EQ(damaged_notices().size(), 1u);
}
#endif

} // namespace
} // namespace qiravox
