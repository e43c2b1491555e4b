#include "settings/settings_keys.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

using test::text_lines;

class SettingsFile : public test::SettingsTest {};

TEST_F(SettingsFile, FirstStartReadsDefaultsAndWritesModelThenProvider) {
    const SettingsMap cfg = load_cfg();
    EXPECT_TRUE(cfg.is_object());
    EXPECT_TRUE(cfg.empty());
    EXPECT_FALSE(std::filesystem::exists(CFG_FILE));

    update_cfg([&](SettingsMap& c) { c["last_model"] = cfg_get(cfg, "last_model"); });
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
    save_cfg(map);
    EXPECT_EQ(read_raw(), text_lines("{\n  \"tencent_region\": \"ap-shanghai\"\n}"));

    save_cfg(SettingsMap::object());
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
    EXPECT_TRUE(errors().empty());
}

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
    save_cfg(SettingsMap::array({"a"}));
    EXPECT_EQ(read_raw(), "{\"last_model\": \"a\"}");
    EXPECT_EQ(errors().size(), 1u);
}

TEST_F(SettingsFile, SymlinkedSettingsFileIsWrittenThroughTheLink) {
    std::filesystem::create_directory("real");
    std::ofstream("real/settings.json") << "{}";
    std::filesystem::create_symlink("real/settings.json", CFG_FILE);
    update_cfg([](SettingsMap& c) { c["last_language"] = "英语"; });
    EXPECT_TRUE(std::filesystem::is_symlink(CFG_FILE));
    EXPECT_EQ(cfg_get(load_cfg(), "last_language"), "英语");
    EXPECT_TRUE(errors().empty());
}

} // namespace
} // namespace qiravox
