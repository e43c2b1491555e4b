/*
 * Checks what load_cfg, update_cfg and save_cfg make of the settings file, down to its exact
 * bytes. update_cfg reads the file, lets the callback change the map and writes it back, while
 * save_cfg replaces the content with the map it is given. The tests separate three states: a
 * missing file loads as empty, a damaged one loads as empty and may be replaced, and one that
 * exists but cannot be read must block every write. Errors and damaged-file notices arrive through
 * the fixture's handlers and add up over a test.
 */
#include "settings/settings_keys.h"
#include "settings_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

namespace qiravox {
namespace {

using test::text_lines;

class SettingsFile : public test::SettingsTest {};

TEST_F(SettingsFile, FirstStartReadsDefaultsAndWritesModelThenProvider) {
    const SettingsMap cfg = load_cfg();
    EXPECT_TRUE(cfg.is_object());
    EXPECT_TRUE(cfg.empty());
    // Loading alone must not create the file.
    EXPECT_FALSE(std::filesystem::exists(CFG_FILE));

    // cfg is empty, so the values written here are the defaults that cfg_get supplies for missing
    // keys.
    update_cfg([&](SettingsMap& c) { c["last_model"] = cfg_get(cfg, "last_model"); });
    // This callback sets the provider first, yet the file lists the model first: a member already
    // present keeps its place and a new one goes to the end.
    update_cfg([&](SettingsMap& c) {
        c["last_provider"] = cfg_get(cfg, "last_provider");
        c["last_model"] = cfg_get(cfg, "last_model");
    });

    EXPECT_EQ(read_raw(), text_lines("{\n"
                                     "  \"last_model\": \"通用中文\",\n"
                                     "  \"last_provider\": \"百度云\"\n"
                                     "}"));
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(stray_files().empty());
}

TEST_F(SettingsFile, ReadModifyWriteKeepsUntouchedMembersInPlace) {
    // hand_added is a number among strings; it must come through the rewrite with its type, value
    // and position intact.
    write_raw("{\n  \"baidu_appid\": \"123\",\n  \"tencent_region\": \"\",\n"
              "  \"hand_added\": 7,\n  \"last_model\": \"通用中文\"\n}");
    update_cfg([](SettingsMap& c) {
        c["last_model"] = "英语";
        c["last_provider"] = "腾讯云";
    });
    EXPECT_EQ(read_raw(), text_lines("{\n"
                                     "  \"baidu_appid\": \"123\",\n"
                                     "  \"tencent_region\": \"\",\n"
                                     "  \"hand_added\": 7,\n"
                                     "  \"last_model\": \"英语\",\n"
                                     "  \"last_provider\": \"腾讯云\"\n"
                                     "}"));
    const SettingsMap cfg = load_cfg();
    EXPECT_EQ(cfg_get(cfg, "tencent_region"), "");
}

TEST_F(SettingsFile, SaveReplacesTheWholeContent) {
    write_raw("{\"aliyun_token_fetched_at\": \"2024-01-02T03:04:05Z\", \"x\": \"y\"}");
    SettingsMap map = SettingsMap::object();
    map["tencent_region"] = "ap-shanghai";
    // Unlike update_cfg, this does not merge: both members of the old file disappear.
    save_cfg(map);
    EXPECT_EQ(read_raw(), text_lines("{\n  \"tencent_region\": \"ap-shanghai\"\n}"));

    save_cfg(SettingsMap::object());
    // An empty object is written without line breaks, so the expected bytes need no text_lines.
    EXPECT_EQ(read_raw(), "{}");
}

TEST_F(SettingsFile, UnreadableFileLoadsEmptyAndTheNextWriteReplacesIt) {
    const std::string contents[] = {
        "{\"baidu_appid\": \"1\"",
        "[\"baidu_appid\"]",
        "{\"baidu_appid\": \"\xc3\x28\"}",
    };
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(bytes);
        write_raw(bytes);
        EXPECT_TRUE(load_cfg().empty());
        update_cfg([](SettingsMap& c) { c["last_model"] = "通用中文"; });
        EXPECT_EQ(read_raw(), text_lines("{\n  \"last_model\": \"通用中文\"\n}"));
    }
    // Damage is reported through the damaged-file handler, so it must not show up among the save
    // errors.
    EXPECT_TRUE(errors().empty());
}

// Each case makes a path that exists but cannot be read, then expects the same problem text from
// settings_file_problem and at the start of both write errors. Treating such a file as empty would
// let the next update wipe settings that are still there.
TEST_F(SettingsFile, FileThatCannotBeReadIsAnErrorAndIsNeverOverwritten) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
        bool needs_permissions;
    };
    const Case cases[] = {
        {"a directory", [] { std::filesystem::create_directory(CFG_FILE); }, "Is a directory",
         false},
        {"no permission to read",
         [] {
             write_raw("{\"baidu_appid\": \"kept\"}");
             // Write permission stays on purpose: the file could be overwritten, so the refusal
             // has to come from the failed read.
             std::filesystem::permissions(CFG_FILE, std::filesystem::perms::owner_write);
         },
         "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && ::geteuid() == 0) {
            std::cout << "skipped as root, who may read any file: " << c.name << "\n";
            continue;
        }
        // The previous case may have left a directory, which write_raw could not open as a file.
        std::filesystem::remove_all(CFG_FILE);
        c.make();
        const std::size_t errors_before = errors().size();
        const std::optional<std::string> problem = settings_file_problem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(*problem, std::string("无法读取设置文件 ") + CFG_FILE + "：" + c.reason);
        EXPECT_TRUE(load_cfg().empty());

        EXPECT_EQ(update_cfg([](SettingsMap& cfg) { cfg["last_model"] = "通用中文"; }),
                  SaveResult::failed);
        EXPECT_EQ(save_cfg(SettingsMap{{"last_provider", "百度云"}}), SaveResult::failed);
        const std::vector<std::string> reported = errors();
        // Two errors, one from update_cfg and one from save_cfg; asking for the problem and
        // loading add none.
        ASSERT_EQ(reported.size(), errors_before + 2);
        for (std::size_t i = errors_before; i < reported.size(); ++i)
            EXPECT_EQ(reported[i].find(*problem), 0u) << reported[i];
        // Read permission has to return before read_raw can compare the content.
        std::filesystem::permissions(CFG_FILE, std::filesystem::perms::owner_all);
        if (std::filesystem::is_regular_file(CFG_FILE))
            EXPECT_EQ(read_raw(), "{\"baidu_appid\": \"kept\"}");
        else
            EXPECT_TRUE(std::filesystem::is_empty(CFG_FILE));
    }
    std::filesystem::remove_all(CFG_FILE);
    // A missing file is the normal first start and not a problem.
    EXPECT_EQ(settings_file_problem(), std::nullopt);
}

// The exception passes through update_cfg to the caller, and the value "b" set before it must not
// reach the disk. The file even keeps its compact form, which any rewrite would have changed to
// the indented one.
TEST_F(SettingsFile, FailedChangeSavesNothing) {
    write_raw("{\"last_model\": \"a\"}");
    EXPECT_THROW(update_cfg([](SettingsMap& c) {
                     c["last_model"] = "b";
                     throw std::runtime_error("changed my mind");
                 }),
                 std::runtime_error);
    EXPECT_EQ(read_raw(), "{\"last_model\": \"a\"}");
    EXPECT_EQ(cfg_get(load_cfg(), "last_model"), "a");
}

TEST_F(SettingsFile, NonObjectMapIsRefusedAndTheFileKept) {
    write_raw("{\"last_model\": \"a\"}");
    // Written out, an array would count as a damaged file at the next load, so the save is refused
    // with one error.
    save_cfg(SettingsMap::array({"a"}));
    EXPECT_EQ(read_raw(), "{\"last_model\": \"a\"}");
    EXPECT_EQ(errors().size(), 1u);
}

TEST_F(SettingsFile, SymlinkedSettingsFileIsWrittenThroughTheLink) {
    std::filesystem::create_directory("real");
    std::ofstream("real/settings.json") << "{}";
    std::filesystem::create_symlink("real/settings.json", CFG_FILE);
    update_cfg([](SettingsMap& c) { c["last_language"] = "英语"; });
    // Renaming a temporary file onto the link's own path would turn the link into a regular file
    // and leave real/settings.json stale.
    EXPECT_TRUE(std::filesystem::is_symlink(CFG_FILE));
    EXPECT_EQ(cfg_get(load_cfg(), "last_language"), "英语");
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsFile, ChosenPathIsReadWrittenAndKeepsItsDamagedCopyBesideIt) {
    std::filesystem::create_directory("elsewhere");
    const std::filesystem::path chosen = std::filesystem::path("elsewhere") / "server.json";
    std::ofstream(chosen) << R"({"last_provider": "腾讯云"})";
    // The default file names another provider, so reading or writing the wrong path shows up in
    // the checks below. TearDown sets the path back to CFG_FILE.
    write_raw(R"({"last_provider": "阿里云"})");
    set_settings_path(chosen);

    EXPECT_EQ(cfg_get(load_cfg(), "last_provider"), "腾讯云");
    update_cfg([](SettingsMap& c) { c["last_language"] = "英语"; });
    EXPECT_EQ(read_raw(), R"({"last_provider": "阿里云"})");
    std::ifstream in(chosen);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(written, text_lines("{\n  \"last_provider\": \"腾讯云\",\n"
                                  "  \"last_language\": \"英语\"\n}"));

    // The second half damages the chosen file. A load is enough to make the copy, whose name comes
    // from server.json and which lies in the same directory.
    std::ofstream(chosen, std::ios::trunc) << "{,}";
    EXPECT_TRUE(load_cfg().empty());
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator("elsewhere"))
        if (entry.path().filename().string().starts_with("server.json.damaged-"))
            copies.push_back(entry.path().filename().string());
    EXPECT_EQ(copies.size(), 1u);
    const std::vector<std::string> notices = damaged_notices();
    ASSERT_EQ(notices.size(), 1u);
    // The notice gives the path with its directory, not just the file name.
    EXPECT_NE(notices[0].find("elsewhere/server.json 已损坏"), std::string::npos) << notices[0];
    EXPECT_TRUE(errors().empty());
}

} // namespace
} // namespace qiravox
