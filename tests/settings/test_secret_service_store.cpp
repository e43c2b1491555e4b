/*
 * Runs the credential store against a real Secret Service, first directly and then underneath the
 * settings functions. The fixture probes the service and skips its tests when none can be used,
 * and it removes the secrets they stored afterwards. Tests that go through the settings file must
 * first install the real store in place of the in-memory one. A final test without the fixture
 * checks that each store operation fails when no session bus can be found. Everything here is
 * built only with libsecret.
 */
#include "common/app_error.h"
#include "settings/settings_keys.h"
#include "settings_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <random>

#ifdef QIRAVOX_HAVE_LIBSECRET
#include "settings/secret_service_store.h"

namespace qiravox {
namespace {

// Each run uses its own service name, so it never meets the user's entries
// or those of a run in parallel.
std::string test_service_name() {
    return "Qiravox-test-" + std::to_string(std::random_device{}());
}

class SecretService : public test::SettingsTest {
  protected:
    void SetUp() override {
        // The base setup goes first, so the settings directory and handlers are in place even when
        // the probe below skips the test.
        test::SettingsTest::SetUp();
        m_real = std::make_shared<SecretServiceStore>(test_service_name());
        // A service that answers but has no unlocked keyring fails on the
        // first write, so the probe writes.
        try {
            m_real->set("probe", "probe");
            m_real->remove("probe");
        } catch (const AppError& e) {
            GTEST_SKIP() << "no Secret Service reachable (run the tests inside dbus-run-session "
                            "with an unlocked gnome-keyring): "
                         << e.what();
        }
    }

    // This also runs after a skipped setup, when each removal may throw. Errors are caught key by
    // key, so one failure does not keep the remaining keys from being removed.
    void TearDown() override {
        for (const std::string_view key : SECRET_KEYS) {
            try {
                m_real->remove(std::string(key));
            } catch (const AppError&) {
            }
        }
        test::SettingsTest::TearDown();
    }

    std::shared_ptr<SecretServiceStore> m_real;
};

TEST_F(SecretService, StoresReplacesAndRemovesOneEntryPerKey) {
    // A missing entry gives nullopt rather than an empty string or an error.
    EXPECT_EQ(m_real->get("baidu_apikey"), std::nullopt);
    m_real->set("baidu_apikey", "first 密钥");
    m_real->set("baidu_secret", "other");
    EXPECT_EQ(m_real->get("baidu_apikey"), "first 密钥");
    m_real->set("baidu_apikey", "second");
    EXPECT_EQ(m_real->get("baidu_apikey"), "second");
    EXPECT_EQ(m_real->get("baidu_secret"), "other");

    m_real->remove("baidu_apikey");
    EXPECT_EQ(m_real->get("baidu_apikey"), std::nullopt);
    // Removing an entry that is already gone counts as success.
    EXPECT_NO_THROW(m_real->remove("baidu_apikey"));
    EXPECT_EQ(m_real->get("baidu_secret"), "other");
}

TEST_F(SecretService, ServiceNamesKeepTheirEntriesApart) {
    // The second store draws its own random service name, so the same key leads to a different
    // entry.
    SecretServiceStore other(test_service_name());
    m_real->set("aliyun_token", "mine");
    EXPECT_EQ(other.get("aliyun_token"), std::nullopt);
}

TEST_F(SecretService, SettingsFileMovesAPlainSecretIntoTheKeyring) {
    set_credential_store(m_real);
    write_raw("{\"doubao_access_token\": \"plain-token\", \"doubao_app_id\": \"42\"}");
    // The update touches only an unrelated key, yet saving moves the plain token out of the file
    // and into the keyring.
    update_cfg([](SettingsMap& c) { c["last_provider"] = "豆包语音"; });
    EXPECT_EQ(read_raw().find("plain-token"), std::string::npos);
    EXPECT_EQ(m_real->get("doubao_access_token"), "plain-token");
    // Callers do not notice the move: loading merges the keyring's value back into the map.
    EXPECT_EQ(cfg_get(load_cfg(), "doubao_access_token"), "plain-token");
    EXPECT_TRUE(errors().empty());
}

TEST_F(SecretService, OnlyAnAssignedEmptyValueDeletesAKeyringItem) {
    set_credential_store(m_real);
    // The empty baidu_secret has no item to delete, and assigning it must not cause an error.
    update_cfg([](SettingsMap& c) {
        c["aliyun_token"] = "tok";
        c["baidu_secret"] = "";
    });
    // This update does not assign the token, so its item must survive; only the explicit empty
    // value below deletes it.
    update_cfg([](SettingsMap& c) { c["last_model"] = "英语"; });
    EXPECT_EQ(m_real->get("aliyun_token"), "tok");
    update_cfg([](SettingsMap& c) { c["aliyun_token"] = ""; });
    EXPECT_EQ(m_real->get("aliyun_token"), std::nullopt);
    // The key is absent from the loaded map, not present with an empty value.
    EXPECT_FALSE(load_cfg().contains("aliyun_token"));
    EXPECT_TRUE(errors().empty());
}

} // namespace
} // namespace qiravox

namespace qiravox {
namespace {

// Restores one environment variable when it goes out of scope.
class EnvOverride {
  public:
    // Keeps the pointer and not a copy of the name, so the name must outlive the object; the
    // string literals used below do.
    explicit EnvOverride(const char* name) : m_name(name) {
        // The value is copied before unsetenv, which may invalidate the pointer from getenv.
        if (const char* value = std::getenv(name))
            m_old = value;
        unsetenv(name);
    }
    ~EnvOverride() {
        // A variable that was not set before stays unset.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
    }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(SecretServiceWithoutBus, FailsAtOnceInsteadOfStartingABus) {
    // D-Bus looks for the session bus at this address and then for a socket in the runtime
    // directory. With both variables gone, a client might otherwise try to launch a bus of its
    // own.
    EnvOverride bus("DBUS_SESSION_BUS_ADDRESS");
    EnvOverride runtime("XDG_RUNTIME_DIR");
    SecretServiceStore store(test_service_name());
    EXPECT_THROW(store.get("baidu_apikey"), AppError);
    EXPECT_THROW(store.set("baidu_apikey", "v"), AppError);
    EXPECT_THROW(store.remove("baidu_apikey"), AppError);
}

} // namespace
} // namespace qiravox
#endif
