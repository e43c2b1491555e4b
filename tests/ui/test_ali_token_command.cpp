// The "尝试用阿里 AK/SK 获取 Token" menu command against a local token
// service: its boxes, and the token saved by a read-modify-write.
#include "support/local_server.h"
#include "ui/asr_tab.h"
#include "ui_test_support.h"

#include <QMenu>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

// Triggers the token command from the tab's settings menu and judges it by the dialogs it records,
// the settings it leaves and the requests a local HTTP server receives. The three cases are a
// missing key id, a reply carrying a token and a reply without one. In each, the service URL
// variable and the settings are in place before the tab is built and the command triggered. Fresh
// dialogs per test let the cases expect exactly one box.
class AliTokenCommandTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiTestEnv> m_env;
    std::shared_ptr<FakeDialogs> m_dialogs;

    // The timestamp and the language are bystanders: fetchedTokenIsSavedAlone checks that both are
    // unchanged after the command has saved its token.
    void store_keys() {
        SettingsMap cfg = SettingsMap::object();
        cfg["aliyun_access_key_id"] = "ak-id";
        cfg["aliyun_access_key_secret"] = "ak-secret";
        cfg["aliyun_token_fetched_at"] = "2024-05-01T08:30:00Z";
        cfg["last_language"] = "英文(en)";
        save_cfg(cfg);
    }

    // Picks the command by position, so a new entry placed above it would break these tests. The
    // callers check the boxes straight after trigger() without running the event loop, so the
    // command has to complete inside that call.
    void run_menu_command(ASRTab& tab) { tab.settings_menu()->actions()[1]->trigger(); }

  private slots:
    void init() {
        m_env = std::make_unique<UiTestEnv>();
        m_dialogs = std::make_shared<FakeDialogs>();
    }
    void cleanup() {
        // Environment variables outlive a test, and this one would still name a server that was
        // destroyed when the test function returned.
        qunsetenv("QIRAVOX_ALIYUN_TOKEN_URL");
        m_env.reset();
    }

    void missingAccessKeyAsksForItWithoutRequest() {
        // Atomic because the handler counts on a server thread while the test reads on its own.
        std::atomic_int requests{0};
        LocalServer server([&](httplib::Server& s) {
            s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
                requests++;
                res.status = 404;
            });
        });
        qputenv("QIRAVOX_ALIYUN_TOKEN_URL", server.base_url().c_str());
        SettingsMap cfg = SettingsMap::object();
        cfg["aliyun_access_key_secret"] = "only-secret";
        save_cfg(cfg);
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        run_menu_command(tab);
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].kind, QString("info"));
        QCOMPARE(m_dialogs->calls[0].title, QString("提示"));
        QCOMPARE(m_dialogs->calls[0].text, QString("请先在“设置→云配置…”里填写阿里云 AK/SK。"));
        QCOMPARE(requests.load(), 0);
    }

    void fetchedTokenIsSavedAlone() {
        LocalServer server([](httplib::Server& s) {
            s.Get("/", [](const httplib::Request& req, httplib::Response& res) {
                // The token is given only for the stored key id and anything else gets 403, so the
                // success box also proves that the id was sent.
                if (req.get_param_value("AccessKeyId") == "ak-id")
                    res.set_content(R"({"Token":{"Id":"fresh-token"}})", "application/json");
                else
                    res.status = 403;
            });
        });
        qputenv("QIRAVOX_ALIYUN_TOKEN_URL", server.base_url().c_str());
        store_keys();
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        run_menu_command(tab);

        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].kind, QString("info"));
        QCOMPARE(m_dialogs->calls[0].title, QString("成功"));
        QCOMPARE(m_dialogs->calls[0].text,
                 QString("已自动获取 Token 并保存。可以开始使用阿里云识别。"));
        const SettingsMap cfg = load_cfg();
        QCOMPARE(cfg["aliyun_token"].get<std::string>(), std::string("fresh-token"));
        // The token must be in the secret store as well as visible through load_cfg().
        QCOMPARE(m_env->secrets().entries().at("aliyun_token"), std::string("fresh-token"));
        QCOMPARE(cfg["aliyun_token_fetched_at"].get<std::string>(),
                 std::string("2024-05-01T08:30:00Z"));
        QCOMPARE(cfg["last_language"].get<std::string>(), std::string("英文(en)"));
    }

    void noTokenGivesWarning() {
        LocalServer server([](httplib::Server& s) {
            s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
                // The status stays at the default 200, so this covers a well-formed reply that
                // lacks a token, not a transport or HTTP error.
                res.set_content(R"({"Message":"denied"})", "application/json");
            });
        });
        qputenv("QIRAVOX_ALIYUN_TOKEN_URL", server.base_url().c_str());
        store_keys();
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        run_menu_command(tab);
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].kind, QString("warning"));
        QCOMPARE(m_dialogs->calls[0].title, QString("未获取到"));
        QCOMPARE(m_dialogs->calls[0].text,
                 QString("未能通过 AK/SK 自动获取 Token。你也可以在阿里云控制台 NLS 中创建 Token "
                         "后粘贴到设置界面。"));
        QVERIFY(!load_cfg().contains("aliyun_token"));
    }
};

QTEST_MAIN(AliTokenCommandTest)
#include "test_ali_token_command.moc"
