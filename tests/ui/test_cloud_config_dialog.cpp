// The cloud configuration window: masked secrets, defaults, the Doubao mode
// coupling and the 21 keys written on save.
#include "settings/settings_keys.h"
#include "ui/asr_tab.h"
#include "ui/cloud_config_dialog.h"
#include "ui/read_only_combo.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

namespace {

const std::vector<std::string> SAVED_KEYS = {"baidu_appid",          "baidu_apikey",
                                             "baidu_secret",         "tencent_secretid",
                                             "tencent_secretkey",    "tencent_region",
                                             "aliyun_access_key_id", "aliyun_access_key_secret",
                                             "aliyun_region",        "aliyun_appkey",
                                             "aliyun_token",         "doubao_app_id",
                                             "doubao_access_token",  "doubao_service_mode",
                                             "doubao_resource_id",   "last_provider",
                                             "last_output_fmt",      "last_language",
                                             "last_model",           "txt_override_enabled",
                                             "txt_override_path"};

} // namespace

class CloudConfigDialogTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiTestEnv> m_env;
    std::shared_ptr<FakeDialogs> m_dialogs;

    QPointer<CloudConfigDialog> open(const SettingsMap& snapshot) {
        return new CloudConfigDialog(nullptr, snapshot, m_dialogs);
    }

    // Stores `cfg` through the settings file and opens a window on it.
    QPointer<CloudConfigDialog> open_stored(const SettingsMap& cfg) {
        save_cfg(cfg);
        return open(load_cfg());
    }

    void save(QPointer<CloudConfigDialog>& dlg) {
        QTest::mouseClick(dlg->save_button(), Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
    }

  private slots:
    void init() {
        m_env = std::make_unique<UiTestEnv>();
        m_dialogs = std::make_shared<FakeDialogs>();
    }
    void cleanup() { m_env.reset(); }

    void windowLayoutTabsAndInitialValues() {
        auto dlg = open(SettingsMap::object());
        QCOMPARE(dlg->windowTitle(), QString("云配置（保存后自动隐藏密钥）"));
        QVERIFY(!dlg->isModal());
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->tabs()->count(), 4);
        const QStringList titles = {"百度云", "腾讯云", "阿里云", "豆包语音"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dlg->tabs()->tabText(i), titles[i]);
        QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
        QCOMPARE(dlg->entry("tencent_region")->text(), QString("ap-beijing"));
        QCOMPARE(dlg->entry("aliyun_region")->text(), QString("cn-shanghai"));
        QVERIFY(dlg->entry("baidu_apikey")->text().isEmpty());
        QCOMPARE(dlg->entry("baidu_apikey")->echoMode(), QLineEdit::Password);
        QCOMPARE(dlg->entry("baidu_appid")->echoMode(), QLineEdit::Normal);
        QCOMPARE(dlg->mode_combo()->currentText(), QString("极速版"));
        QVERIFY(!dlg->mode_combo()->isEditable());
        QVERIFY(dlg->resource_combo()->isEditable());
        QCOMPARE(dlg->resource_combo()->currentText(), QString("volc.bigasr.auc_turbo"));
        QTest::mouseClick(dlg->cancel_button(), Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        QVERIFY(!std::filesystem::exists(CFG_FILE));
        QVERIFY(m_dialogs->calls.empty());
    }

    void storedSecretIsMaskedAndKeptUnlessReplaced_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("untouched") << "******"
                                   << "old-secret";
        QTest::newRow("emptied") << ""
                                 << "old-secret";
        QTest::newRow("spaces") << "   "
                                << "old-secret";
        QTest::newRow("typed after the mask") << "******abc"
                                              << "******abc";
        QTest::newRow("replaced, trimmed") << "  new-secret "
                                           << "new-secret";
    }

    void storedSecretIsMaskedAndKeptUnlessReplaced() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        SettingsMap cfg = SettingsMap::object();
        cfg["tencent_secretkey"] = "old-secret";
        auto dlg = open_stored(cfg);
        QLineEdit* field = dlg->entry("tencent_secretkey");
        QCOMPARE(field->text(), QString("******"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->displayText(), QString("******"));
        field->setText(typed);
        QVERIFY(!field->displayText().contains("secret"));
        save(dlg);

        QCOMPARE(m_env->secrets().entries()["tencent_secretkey"], saved.toStdString());
        QVERIFY(!read_cfg_file().contains("tencent_secretkey"));
        QVERIFY(read_text(CFG_FILE).find(saved.toStdString()) == std::string::npos);
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].title, QString("已保存"));
        QCOMPARE(m_dialogs->calls[0].text, QString("云配置已保存（密钥已隐藏显示）。"));
    }

    void saveWritesExactlyTheKnownKeysInOrder() {
        SettingsMap cfg = SettingsMap::object();
        cfg["baidu_appid"] = "app-1";
        cfg["baidu_apikey"] = "bk";
        cfg["aliyun_token"] = "tok";
        cfg["aliyun_token_fetched_at"] = "2024-05-01T08:30:00Z";
        cfg["something_else"] = "x";
        cfg["last_provider"] = "阿里云";
        cfg["txt_override_enabled"] = 1;
        auto dlg = open_stored(cfg);
        dlg->entry("baidu_appid")->setText("  app-2 ");
        dlg->entry("tencent_secretid")->setText(" sid ");
        dlg->entry("tencent_region")->setText("  ");
        dlg->entry("aliyun_region")->clear();
        save(dlg);

        const SettingsMap stored = load_cfg();
        std::vector<std::string> keys = object_keys(read_cfg_file());
        std::vector<std::string> expected_file_keys;
        for (const std::string& k : SAVED_KEYS) {
            const bool secret = std::any_of(SECRET_KEYS.begin(), SECRET_KEYS.end(),
                                            [&](std::string_view s) { return s == k; });
            if (!secret)
                expected_file_keys.push_back(k);
        }
        QCOMPARE(keys, expected_file_keys);
        QCOMPARE(stored["baidu_appid"].get<std::string>(), std::string("app-2"));
        QCOMPARE(stored["tencent_secretid"].get<std::string>(), std::string("sid"));
        QCOMPARE(stored["tencent_region"].get<std::string>(), std::string("ap-beijing"));
        QCOMPARE(stored["aliyun_region"].get<std::string>(), std::string("cn-shanghai"));
        QCOMPARE(stored["last_provider"].get<std::string>(), std::string("阿里云"));
        QCOMPARE(stored["last_output_fmt"].get<std::string>(), std::string("TXT(不带时间轴)"));
        QCOMPARE(stored["last_language"].get<std::string>(), std::string("自动"));
        QCOMPARE(stored["last_model"].get<std::string>(), std::string("通用中文"));
        QCOMPARE(stored["txt_override_enabled"], SettingsMap(1));
        QCOMPARE(stored["txt_override_path"].get<std::string>(), std::string(""));
        QCOMPARE(stored["doubao_service_mode"].get<std::string>(), std::string("极速版"));
        QCOMPARE(stored["doubao_resource_id"].get<std::string>(),
                 std::string("volc.bigasr.auc_turbo"));
        QVERIFY(!stored.contains("aliyun_token_fetched_at"));
        QVERIFY(!stored.contains("something_else"));
        const auto secrets = m_env->secrets().entries();
        QCOMPARE(secrets.at("baidu_apikey"), std::string("bk"));
        QCOMPARE(secrets.at("aliyun_token"), std::string("tok"));
    }

    void modeSwitchReplacesResourceId_data() {
        QTest::addColumn<QString>("stored_mode");
        QTest::addColumn<QString>("stored_id");
        QTest::addColumn<QString>("opens_as");
        QTest::addColumn<QString>("typed_id");
        QTest::addColumn<QString>("switch_to");
        QTest::addColumn<QString>("saved_id");
        QTest::newRow("preset follows the mode") << "极速版"
                                                 << "volc.bigasr.auc_turbo"
                                                 << "极速版"
                                                 << ""
                                                 << "标准版"
                                                 << "volc.bigasr.auc";
        QTest::newRow("custom id replaced too") << "极速版"
                                                << ""
                                                << "极速版"
                                                << "my.custom"
                                                << "标准版"
                                                << "volc.bigasr.auc";
        QTest::newRow("id of the new mode kept") << "标准版"
                                                 << ""
                                                 << "标准版"
                                                 << "volc.seedasr.auc_turbo"
                                                 << "极速版"
                                                 << "volc.seedasr.auc_turbo";
        QTest::newRow("unknown mode opens as flash") << "turbo"
                                                     << "x.id"
                                                     << "极速版"
                                                     << ""
                                                     << ""
                                                     << "x.id";
        QTest::newRow("emptied id saved as the mode's first preset") << "标准版"
                                                                     << "volc.seedasr.auc"
                                                                     << "标准版"
                                                                     << " "
                                                                     << ""
                                                                     << "volc.bigasr.auc";
        QTest::newRow("same mode chosen again replaces a custom id") << "标准版"
                                                                     << ""
                                                                     << "标准版"
                                                                     << "my.custom"
                                                                     << "标准版"
                                                                     << "volc.bigasr.auc";
    }

    void modeSwitchReplacesResourceId() {
        QFETCH(QString, stored_mode);
        QFETCH(QString, stored_id);
        QFETCH(QString, opens_as);
        QFETCH(QString, typed_id);
        QFETCH(QString, switch_to);
        QFETCH(QString, saved_id);
        SettingsMap cfg = SettingsMap::object();
        cfg["doubao_service_mode"] = stored_mode.toStdString();
        cfg["doubao_resource_id"] = stored_id.toStdString();
        auto dlg = open_stored(cfg);
        QCOMPARE(dlg->mode_combo()->currentText(), opens_as);
        if (!typed_id.isEmpty())
            dlg->resource_combo()->setEditText(typed_id);
        if (!switch_to.isEmpty()) {
            const int idx = dlg->mode_combo()->findText(switch_to);
            dlg->mode_combo()->setCurrentIndex(idx);
            emit dlg->mode_combo()->activated(idx);
            QCOMPARE(dlg->resource_combo()->count(), 2);
        }
        save(dlg);
        const SettingsMap stored = load_cfg();
        QCOMPARE(QString::fromStdString(stored["doubao_resource_id"].get<std::string>()), saved_id);
        QCOMPARE(QString::fromStdString(stored["doubao_service_mode"].get<std::string>()),
                 switch_to.isEmpty() ? opens_as : switch_to);
    }

    void snapshotProviderWrittenBackAndLastSaveWins() {
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        auto first = open(load_cfg());
        auto second = open(load_cfg());
        const int idx = tab.cmb_provider()->findText("腾讯云");
        tab.cmb_provider()->setCurrentIndex(idx);
        emit tab.cmb_provider()->activated(idx);
        QCOMPARE(read_cfg_file()["last_provider"].get<std::string>(), std::string("腾讯云"));

        second->entry("baidu_appid")->setText("from-second");
        first->entry("baidu_appid")->setText("from-first");
        save(second);
        save(first);
        const SettingsMap stored = load_cfg();
        QCOMPARE(stored["baidu_appid"].get<std::string>(), std::string("from-first"));
        QCOMPARE(stored["last_provider"].get<std::string>(), std::string("百度云"));
    }

    void menuEntryOpensIndependentWindows() {
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        tab.settings_menu()->actions()[0]->trigger();
        tab.settings_menu()->actions()[0]->trigger();
        int open_windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            open_windows += qobject_cast<CloudConfigDialog*>(w) != nullptr && w->isVisible();
        QCOMPARE(open_windows, 2);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<CloudConfigDialog*>(w))
                w->close();
        }
        QVERIFY(m_dialogs->calls.empty());
    }
};

QTEST_MAIN(CloudConfigDialogTest)
#include "test_cloud_config_dialog.moc"
