// Where the settings file is when no --config names one: the working
// directory's when it exists, else the user's configuration folder's.
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qiravox::test {
namespace {

TEST(SettingsLocation, WorkingDirectoryFileFirstElseTheUsersConfigurationFolder) {
    TempDir tmp;
    EnvGuard env;
    std::filesystem::create_directory(tmp.path() / "work");
    std::filesystem::current_path(tmp.path() / "work");
    env.set("XDG_CONFIG_HOME", (tmp.path() / "config").string());

    EXPECT_EQ(user_config_dir(), tmp.path() / "config" / "Qiravox");
    EXPECT_EQ(default_settings_path(), tmp.path() / "config" / "Qiravox" / CFG_FILE);
    use_default_settings_location();
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "config" / "Qiravox"));
    save_cfg(SettingsMap{{"last_provider", "腾讯云"}});
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "config" / "Qiravox" / CFG_FILE));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "work" / CFG_FILE));

    // A file in the working directory is used as before.
    std::ofstream(CFG_FILE) << "{}";
    EXPECT_EQ(default_settings_path(), std::filesystem::path(CFG_FILE));

    set_settings_path(CFG_FILE);
}

} // namespace
} // namespace qiravox::test
