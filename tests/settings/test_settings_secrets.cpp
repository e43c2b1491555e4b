/*
 * Checks how secrets are split from ordinary settings: a save sends them to the credential store
 * and the rest to the file, and a load joins both again. The tests seed the file or m_store, make
 * store access fail where needed, then inspect file, store entries, merged map and error messages
 * together. A value that cannot be stored is held in memory for the current run, so the order of
 * saves, failures and recoveries within a test matters.
 */
#include "common/app_error.h"
#include "settings/settings_keys.h"
#include "settings/unavailable_credential_store.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

using test::text_lines;

class SettingsSecrets : public test::SettingsTest {
  protected:
    // Returns the keys in iteration order, so a test can check where a secret was placed and not
    // just that it is there.
    std::vector<std::string> keys_of(const SettingsMap& map) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : map.items())
            keys.push_back(key);
        return keys;
    }
};

TEST_F(SettingsSecrets, SaveKeepsSecretsOutOfTheFileAndLoadAppendsThemInTableOrder) {
    // The Doubao token is assigned before the Baidu key, yet the load below returns them the other
    // way round: ordinary members keep file order, and stored secrets follow in table order.
    SettingsMap map = SettingsMap::object();
    map["doubao_access_token"] = "dbtok-秘密";
    map["baidu_appid"] = "123";
    map["baidu_apikey"] = "bd-key";
    map["last_model"] = "通用中文";
    save_cfg(map);

    EXPECT_EQ(read_raw(), text_lines("{\n  \"baidu_appid\": \"123\",\n"
                                     "  \"last_model\": \"通用中文\"\n}"));
    // A std::map sorts its keys, so this compares the stored content and says nothing about the
    // order of writing.
    EXPECT_EQ(m_store->entries(),
              (std::map<std::string, std::string>{{"baidu_apikey", "bd-key"},
                                                  {"doubao_access_token", "dbtok-秘密"}}));
    const SettingsMap cfg = load_cfg();
    EXPECT_EQ(keys_of(cfg), (std::vector<std::string>{"baidu_appid", "last_model", "baidu_apikey",
                                                      "doubao_access_token"}));
    EXPECT_EQ(cfg["doubao_access_token"], "dbtok-秘密");
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsSecrets, EmptySecretRemovesTheStoredEntry) {
    m_store->set("aliyun_token", "old-token");
    m_store->set("tencent_secretkey", "tk");
    // An assigned empty string means delete. The other stored secret was not changed by the lambda
    // and must survive.
    update_cfg([](SettingsMap& c) { c["aliyun_token"] = ""; });
    EXPECT_EQ(m_store->entries(),
              (std::map<std::string, std::string>{{"tencent_secretkey", "tk"}}));
    // The file is written even though the change concerned a secret only, and the empty value
    // leaves no member in it.
    EXPECT_EQ(read_raw(), "{}");
    EXPECT_FALSE(load_cfg().contains("aliyun_token"));
}

TEST_F(SettingsSecrets, PlainSecretIsUsedInPlaceAndMovedByTheNextSave) {
    write_raw("{\n  \"baidu_appid\": \"1\",\n  \"baidu_secret\": \"plain-secret\",\n"
              "  \"last_model\": \"通用中文\"\n}");
    // The plain secret sits between two ordinary members; loading must neither move it to the end
    // nor write anything.
    const SettingsMap cfg = load_cfg();
    EXPECT_EQ(keys_of(cfg),
              (std::vector<std::string>{"baidu_appid", "baidu_secret", "last_model"}));
    EXPECT_EQ(cfg_get(cfg, "baidu_secret"), "plain-secret");

    // Changing an unrelated key is enough to move the plain secret: it leaves the file and appears
    // in the store.
    update_cfg([](SettingsMap& c) { c["last_provider"] = "百度云"; });
    EXPECT_EQ(read_raw(), text_lines("{\n  \"baidu_appid\": \"1\",\n"
                                     "  \"last_model\": \"通用中文\",\n"
                                     "  \"last_provider\": \"百度云\"\n}"));
    EXPECT_EQ(m_store->get("baidu_secret"), "plain-secret");
    EXPECT_EQ(cfg_get(load_cfg(), "baidu_secret"), "plain-secret");
}

TEST_F(SettingsSecrets, StoredSecretWinsOverAPlainMemberAndTakesItsPlace) {
    write_raw("{\"aliyun_token\": \"stale\", \"last_model\": \"m\"}");
    m_store->set("aliyun_token", "fresh");
    const SettingsMap cfg = load_cfg();
    // The stored value takes over the position of the plain member, so aliyun_token stays first
    // and is not appended.
    EXPECT_EQ(keys_of(cfg), (std::vector<std::string>{"aliyun_token", "last_model"}));
    EXPECT_EQ(cfg["aliyun_token"], "fresh");
}

// One lookup failing (a keyring that refuses one item) leaves that secret
// unknown: it is neither read as empty nor deleted by the saves that follow,
// and the other secrets are read as usual.
TEST_F(SettingsSecrets, UnreadableSecretStaysUnknownAndSavesLeaveItAlone) {
    // Holds the expected store content, with a distinct value per secret so that mixed-up entries
    // would be noticed.
    std::map<std::string, std::string> stored;
    for (const std::string_view key : SECRET_KEYS) {
        stored[std::string(key)] = "value of " + std::string(key);
        m_store->set(std::string(key), stored[std::string(key)]);
    }
    m_store->set_failing("baidu_secret", true);

    const SettingsSnapshot snapshot = load_cfg_snapshot();
    // The failed lookup is listed by name, which lets a caller tell an unknown secret from one
    // that was never set.
    EXPECT_EQ(snapshot.unreadable_secrets, std::vector<std::string>{"baidu_secret"});
    EXPECT_FALSE(snapshot.cfg.contains("baidu_secret"));
    EXPECT_EQ(cfg_get(snapshot.cfg, "doubao_access_token"), "value of doubao_access_token");

    // This copy lacks baidu_secret, so the full save must not take a missing unreadable secret for
    // a deletion. The update after it checks the same for a read-modify-write.
    SettingsMap whole = snapshot.cfg;
    whole["baidu_appid"] = "app";
    save_cfg(whole);
    update_cfg([](SettingsMap& c) { c["last_model"] = "英语"; });
    m_store->set_failing("baidu_secret", false);
    // Every entry must be unchanged, including the one whose lookup failed during both saves.
    EXPECT_EQ(m_store->entries(), stored);
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsSecrets, OnlyAnAssignedEmptyValueDeletesAndNoEntryIsNoError) {
    m_store->set("aliyun_token", "tok");
    // tencent_secretkey has no stored entry, so its empty value deletes nothing and is no error.
    // aliyun_token is not assigned here and must stay.
    update_cfg([](SettingsMap& c) {
        c["last_model"] = "英语";
        c["tencent_secretkey"] = "";
    });
    EXPECT_EQ(m_store->entries(), (std::map<std::string, std::string>{{"aliyun_token", "tok"}}));
    EXPECT_EQ(update_cfg([](SettingsMap& c) { c["aliyun_token"] = ""; }), SaveResult::saved);
    EXPECT_TRUE(m_store->entries().empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsSecrets, UnreachableStoreKeepsPlainSecretsAndKeepsNewOnesForThisRunOnly) {
    write_raw("{\n  \"tencent_secretkey\": \"legacy\",\n  \"baidu_secret\": \"legacy-b\",\n"
              "  \"last_model\": \"m\"\n}");
    m_store->set_failing(true);

    const SettingsMap cfg = load_cfg();
    EXPECT_EQ(cfg_get(cfg, "tencent_secretkey"), "legacy");

    // A read-modify-write of another key: the plain secrets stay untouched
    // and nothing is reported, since nothing was lost.
    EXPECT_EQ(update_cfg([](SettingsMap& c) { c["last_model"] = "n"; }), SaveResult::saved);
    // The plain secrets remain in the file because the store could not take them; dropping them
    // here would lose the only lasting copy.
    EXPECT_EQ(read_raw(),
              text_lines("{\n  \"tencent_secretkey\": \"legacy\",\n"
                         "  \"baidu_secret\": \"legacy-b\",\n  \"last_model\": \"n\"\n}"));
    EXPECT_TRUE(errors().empty());

    // New secrets cannot be stored: each is reported by name, never by
    // value, in the one message of the failed save, everything else is
    // still saved, and the values serve the rest of this run.
    EXPECT_EQ(update_cfg([](SettingsMap& c) {
                  // Three cases in one save: a secret with an older plain value in the file, a
                  // secret new to both places, and an ordinary setting.
                  c["tencent_secretkey"] = "typed-new";
                  c["doubao_access_token"] = "brand-new";
                  c["doubao_app_id"] = "app";
              }),
              SaveResult::secrets_kept_for_this_run);
    const std::string file = read_raw();
    // The file keeps "legacy" for tencent_secretkey: the typed value must not be written as plain
    // text, and the old one is not removed while its replacement is unsaved.
    EXPECT_EQ(file, text_lines("{\n  \"tencent_secretkey\": \"legacy\",\n"
                               "  \"baidu_secret\": \"legacy-b\",\n  \"last_model\": \"n\",\n"
                               "  \"doubao_app_id\": \"app\"\n}"));
    ASSERT_EQ(errors().size(), 1u);
    const std::string message = errors()[0];
    // The two names must stand on different lines, in this order. A missing name or line break
    // gives npos, the largest size_t, which fails one of the comparisons; `second` needs its own
    // check because nothing is compared above it.
    const size_t first = message.find("tencent_secretkey");
    const size_t line_break = message.find('\n');
    const size_t second = message.find("doubao_access_token");
    EXPECT_TRUE(first < line_break && line_break < second && second != std::string::npos)
        << message;
    EXPECT_NE(message.find("本次运行中仍会使用"), std::string::npos) << message;
    EXPECT_EQ(message.find("typed-new"), std::string::npos);
    EXPECT_EQ(message.find("brand-new"), std::string::npos);
    // The value typed in this run hides the older plain one that is still in the file.
    EXPECT_EQ(cfg_get(load_cfg(), "tencent_secretkey"), "typed-new");
    EXPECT_EQ(cfg_get(load_cfg(), "doubao_access_token"), "brand-new");

    // Once the store is back, the next save moves the plain secret that no
    // value of this run replaces; the one typed this run still wins.
    m_store->set_failing(false);
    // A change that does nothing still saves, and that is enough to move the plain secret.
    update_cfg([](SettingsMap&) {});
    EXPECT_EQ(m_store->get("baidu_secret"), "legacy-b");
    EXPECT_EQ(read_raw().find("legacy-b"), std::string::npos);
    EXPECT_EQ(cfg_get(load_cfg(), "tencent_secretkey"), "typed-new");
    // Still the one message from the failed save; the recovery adds none.
    EXPECT_EQ(errors().size(), 1u);
}

TEST_F(SettingsSecrets, FailedRemovalIsReportedAndTheSecretIsClearedForThisRun) {
    m_store->set("baidu_apikey", "keep-me");
    m_store->set_failing(true);
    SettingsMap map = SettingsMap::object();
    map["baidu_apikey"] = "";
    // A failed removal gives the same result as a failed store, since the deletion too holds for
    // this run only.
    EXPECT_EQ(save_cfg(map), SaveResult::secrets_kept_for_this_run);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("baidu_apikey"), std::string::npos);
    EXPECT_EQ(read_raw(), "{}");
    // With the store working again the old entry could be read, so its absence from the load shows
    // that the clearing is remembered in memory while the store still has "keep-me".
    m_store->set_failing(false);
    EXPECT_FALSE(load_cfg().contains("baidu_apikey"));
    EXPECT_EQ(m_store->get("baidu_apikey"), "keep-me");
}

TEST_F(SettingsSecrets, PlatformWithoutAStoreKeepsTypedSecretsForThisRunNeverInTheFile) {
    // Replaces the fixture's store with one whose lookup throws, as the next line confirms.
    set_credential_store(std::make_shared<UnavailableCredentialStore>());
    EXPECT_THROW(credential_store()->get("baidu_apikey"), AppError);
    SettingsMap map = SettingsMap::object();
    map["aliyun_access_key_secret"] = "ak-secret";
    map["aliyun_region"] = "cn-beijing";
    save_cfg(map);
    EXPECT_EQ(read_raw(), text_lines("{\n  \"aliyun_region\": \"cn-beijing\"\n}"));
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("aliyun_access_key_secret"), std::string::npos);
    // The ordinary member comes from the file, and the secret kept in memory is appended after it.
    EXPECT_EQ(load_cfg().dump(),
              "{\"aliyun_region\":\"cn-beijing\",\"aliyun_access_key_secret\":\"ak-secret\"}");

    // Nothing is ever stored there, so clearing a secret is no error; a
    // read tells that the store cannot be used.
    EXPECT_EQ(update_cfg([](SettingsMap& c) { c["baidu_apikey"] = ""; }), SaveResult::saved);
    // The count is still the one from the first save.
    EXPECT_EQ(errors().size(), 1u);
    // Every secret is listed, even aliyun_access_key_secret, whose typed value is held for this
    // run: the list tells what the store could not answer.
    EXPECT_EQ(load_cfg_snapshot().unreadable_secrets.size(), SECRET_KEYS.size());

    // The next run of the program starts without them.
    set_credential_store(std::make_shared<UnavailableCredentialStore>());
    // Installing a store object drops the secrets held in memory, which is how the test imitates a
    // restart; only the file's member is left.
    EXPECT_EQ(load_cfg().dump(), "{\"aliyun_region\":\"cn-beijing\"}");
}

} // namespace
} // namespace qiravox
