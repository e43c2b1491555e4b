// Secrets from the environment (QIRAVOX_<KEY>): they win over the credential
// store and the file, and no save ever writes them anywhere.
#include "settings/secret_values.h"
#include "settings/settings_keys.h"
#include "settings_fixture.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

// Starts each test with the variables of all secret keys unset, so that a test sees only those it
// sets itself.
class EnvironmentSecrets : public test::SettingsTest {
  protected:
    void SetUp() override {
        test::SettingsTest::SetUp();
        // The machine running the tests may have some set.
        for (const std::string_view key : SECRET_KEYS)
            m_env.unset(secret_env_name(key));
    }

    test::EnvGuard m_env;
};

TEST_F(EnvironmentSecrets, EverySecretKeyHasItsVariable) {
    // The names are written out by hand, because users rely on them: a change in how
    // secret_env_name builds them must fail here. For example, baidu_apikey gets the prefix and
    // upper case.
    const std::map<std::string, std::string> documented = {
        {"baidu_apikey", "QIRAVOX_BAIDU_APIKEY"},
        {"baidu_secret", "QIRAVOX_BAIDU_SECRET"},
        {"tencent_secretkey", "QIRAVOX_TENCENT_SECRETKEY"},
        {"aliyun_access_key_secret", "QIRAVOX_ALIYUN_ACCESS_KEY_SECRET"},
        {"aliyun_token", "QIRAVOX_ALIYUN_TOKEN"},
        {"doubao_access_token", "QIRAVOX_DOUBAO_ACCESS_TOKEN"},
    };
    for (const auto& [key, name] : documented)
        EXPECT_EQ(secret_env_name(key), name);

    // Every key of the table, including any added later, is read from its variable.
    for (const std::string_view key : SECRET_KEYS)
        m_env.set(secret_env_name(key), "env-" + std::string(key));
    const SettingsMap cfg = load_cfg();
    for (const std::string_view key : SECRET_KEYS)
        EXPECT_EQ(cfg_get(cfg, key), "env-" + std::string(key)) << key;
    // A store lookup can wait on a keyring prompt, so it is skipped when the environment already
    // supplies the value.
    EXPECT_EQ(m_store->calls_started(), 0) << "the store is not asked for a supplied secret";
}

TEST_F(EnvironmentSecrets, VariableWinsAndNoSaveWritesIt) {
    // One secret lies in the store and the other in plain text in the file, and each is covered by
    // a variable with a different value. That shows whether a save disturbs either place.
    m_store->set("baidu_apikey", "stored-key");
    write_raw("{\n  \"baidu_appid\": \"1\",\n  \"baidu_secret\": \"plain-secret\"\n}");
    m_env.set("QIRAVOX_BAIDU_APIKEY", "env-key");
    m_env.set("QIRAVOX_BAIDU_SECRET", "env-secret");

    SettingsMap cfg = load_cfg();
    EXPECT_EQ(cfg_get(cfg, "baidu_apikey"), "env-key");
    EXPECT_EQ(cfg_get(cfg, "baidu_secret"), "env-secret");

    // A whole-map save of what was loaded, and writers assigning the same values.
    cfg["last_model"] = "通用中文";
    // The map now carries the environment's values under both secret keys. The save must recognise
    // them as supplied and leave the store and the file as they were.
    EXPECT_EQ(save_cfg(cfg), SaveResult::saved);
    update_cfg([](SettingsMap& c) {
        c["baidu_apikey"] = "env-key";
        c["baidu_secret"] = "env-secret";
        c["last_provider"] = "百度云";
    });

    // The store keeps its own value, and the file's baidu_secret has not been moved here while its
    // variable covers it.
    EXPECT_EQ(m_store->entries(),
              (std::map<std::string, std::string>{{"baidu_apikey", "stored-key"}}));
    const std::string file = read_raw();
    // Both supplied values begin with env-, so one search covers them.
    EXPECT_EQ(file.find("env-"), std::string::npos) << file;
    EXPECT_NE(file.find("\"baidu_secret\": \"plain-secret\""), std::string::npos) << file;
    EXPECT_TRUE(errors().empty());

    // Without the variables the store's and the file's values are back.
    m_env.unset("QIRAVOX_BAIDU_APIKEY");
    m_env.unset("QIRAVOX_BAIDU_SECRET");
    cfg = load_cfg();
    EXPECT_EQ(cfg_get(cfg, "baidu_apikey"), "stored-key");
    EXPECT_EQ(cfg_get(cfg, "baidu_secret"), "plain-secret");
}

TEST_F(EnvironmentSecrets, NewValueTypedOverASuppliedSecretIsStored) {
    m_env.set("QIRAVOX_ALIYUN_TOKEN", "env-token");
    // The value differs from the variable's, so it counts as a real change and is stored.
    // Assigning env-token would have been taken as no change, as in the test above.
    update_cfg([](SettingsMap& c) { c["aliyun_token"] = "refreshed-token"; });
    EXPECT_EQ(m_store->entries(),
              (std::map<std::string, std::string>{{"aliyun_token", "refreshed-token"}}));
    // The variable still wins while it is set; the stored value shows only once it is gone.
    EXPECT_EQ(cfg_get(load_cfg(), "aliyun_token"), "env-token");
}

TEST_F(EnvironmentSecrets, EmptyVariableCountsAsUnsetAndAFailingStoreLeavesSuppliedKeysKnown) {
    m_store->set("tencent_secretkey", "stored-tk");
    m_env.set("QIRAVOX_TENCENT_SECRETKEY", "");
    EXPECT_EQ(cfg_get(load_cfg(), "tencent_secretkey"), "stored-tk");

    // With the store failing, the load still returns a snapshot and lists the secrets it could not
    // look up.
    m_store->set_failing(true);
    m_env.set("QIRAVOX_DOUBAO_ACCESS_TOKEN", "env-db");
    const SettingsSnapshot snapshot = load_cfg_snapshot();
    EXPECT_EQ(cfg_get(snapshot.cfg, "doubao_access_token"), "env-db");
    const auto& unreadable = snapshot.unreadable_secrets;
    EXPECT_EQ(std::count(unreadable.begin(), unreadable.end(), "doubao_access_token"), 0);
    // Every key but the one supplied is listed, including tencent_secretkey, whose empty variable
    // does not count as a value.
    EXPECT_EQ(unreadable.size(), SECRET_KEYS.size() - 1);
}

} // namespace
} // namespace qiravox
