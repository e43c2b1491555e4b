// The cloud configuration window: masked secrets and their clear buttons,
// defaults, the Doubao mode coupling, a save that changes only the window's
// keys, off the UI thread, and the connection test of the typed values.
#include "providers/test_baidu_service.h"
#include "settings/settings_keys.h"
#include "settings/unavailable_credential_store.h"
#include "support/env_guard.h"
#include "ui/asr_tab.h"
#include "ui/cloud_config_dialog.h"
#include "ui/connection_test_row.h"
#include "ui/read_only_combo.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

namespace {

// The order counts: a fresh settings file must list these keys exactly so, less the secret ones.
// The layout test also walks the list to check which keys have a clear button. A key newly saved
// by the window belongs here at the place where it is written.
const std::vector<std::string> SAVED_KEYS = {"baidu_appid",
                                             "baidu_apikey",
                                             "baidu_secret",
                                             "baidu_lm_id",
                                             "tencent_secretid",
                                             "tencent_secretkey",
                                             "tencent_region",
                                             "tencent_hotword_id",
                                             "hotwords",
                                             "aliyun_access_key_id",
                                             "aliyun_access_key_secret",
                                             "aliyun_region",
                                             "aliyun_appkey",
                                             "aliyun_token",
                                             "aliyun_vocabulary_id",
                                             "aliyun_customization_id",
                                             "doubao_app_id",
                                             "doubao_access_token",
                                             "doubao_api_key",
                                             "doubao_service_mode",
                                             "doubao_resource_id",
                                             "doubao_enable_punc",
                                             "doubao_enable_itn",
                                             "doubao_enable_ddc",
                                             "doubao_boosting_table_name",
                                             "max_parallel_requests",
                                             "upload_audio",
                                             "last_provider",
                                             "last_output_fmt",
                                             "last_language",
                                             "last_model",
                                             "txt_override_enabled",
                                             "txt_override_path"};

// Keeps the order of `keys`, so the result can be compared directly with the member order of the
// settings file, where secrets must not appear.
std::vector<std::string> without_secrets(const std::vector<std::string>& keys) {
    std::vector<std::string> kept;
    for (const std::string& k : keys) {
        if (!is_secret_key(k))
            kept.push_back(k);
    }
    return kept;
}

// Gives each secret its own value, such as "value of aliyun_token", so that a lost, emptied or
// swapped entry shows when the store is compared with the returned map.
std::map<std::string, std::string> all_secrets_stored(MemoryCredentialStore& store) {
    std::map<std::string, std::string> stored;
    for (const std::string_view key : SECRET_KEYS) {
        stored[std::string(key)] = "value of " + std::string(key);
        store.set(std::string(key), stored[std::string(key)]);
    }
    return stored;
}

// The menu entry opens the window without handing back a pointer, so it is searched for among the
// top-level widgets. Hidden ones are passed over. The result is null while none is visible, which
// lets callers poll.
CloudConfigDialog* find_open_window() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dlg = qobject_cast<CloudConfigDialog*>(w); dlg && dlg->isVisible())
            return dlg;
    }
    return nullptr;
}

} // namespace

class CloudConfigDialogTest : public QObject {
    Q_OBJECT

  private:
    // Made anew in init() and destroyed in cleanup(), so settings and secrets of one test or data
    // row do not reach the next.
    std::unique_ptr<UiTestEnv> m_env;
    // Shared with the windows and panels under test. It records the messages they show and
    // supplies the answer to their questions; a fresh one for each test starts with no recorded
    // calls.
    std::shared_ptr<FakeDialogs> m_dialogs;

    // The window has no parent and deletes itself once closed. The QPointer then turns null, which
    // is how the tests see that it has gone; a raw pointer would dangle.
    QPointer<CloudConfigDialog> open(const SettingsSnapshot& snapshot) {
        return new CloudConfigDialog(nullptr, snapshot, m_dialogs);
    }

    // Stores `cfg` through the settings file and opens a window on it.
    QPointer<CloudConfigDialog> open_stored(const SettingsMap& cfg) {
        save_cfg(cfg);
        return open(load_cfg_snapshot());
    }

    // Waits for the window to vanish because the save ends after the click has returned. For saves
    // expected to succeed only: a failed one keeps the window open and runs into the timeout. A
    // failing check here returns from this helper alone, so the calling test would still go on to
    // its next line.
    void save(QPointer<CloudConfigDialog>& dlg) {
        QTest::mouseClick(dlg->save_button(), Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
    }

  private slots:
    // Qt Test calls init() and cleanup() around each test function, and around each row of a
    // data-driven one.
    void init() {
        m_env = std::make_unique<UiTestEnv>();
        m_dialogs = std::make_shared<FakeDialogs>();
    }
    void cleanup() { m_env.reset(); }

    // 测试连接 tries the values typed in its tab before they are saved; the
    // button waits for the answer, 成功 or the service's own message.
    void connectionTestSaysSuccessOrTheServicesMessage() {
        BaiduService baidu;
        EnvGuard env;
        // Sends the token request to the local fake service; this must be in place before the
        // button is clicked.
        env.set("QIRAVOX_BAIDU_OAUTH_URL", baidu.base_url());
        auto dlg = open_stored({{"last_provider", "百度云"}});
        QTRY_VERIFY(dlg->isVisible());
        // Every tab has one, for its own provider.
        for (int i = 0; i < dlg->tabs()->count(); ++i) {
            ConnectionTestRow* own = dlg->test_row(dlg->tabs()->tabText(i));
            // Being found by the tab's title is not enough: the row must also lie inside that very
            // page.
            QVERIFY(own != nullptr && dlg->tabs()->widget(i)->isAncestorOf(own));
        }
        ConnectionTestRow* row = dlg->test_row("百度云");
        QVERIFY(row != nullptr);
        QCOMPARE(row->button()->text(), QString("测试连接"));
        dlg->entry("baidu_apikey")->setText(QString::fromStdString(API_KEY));
        dlg->entry("baidu_secret")->setText(QString::fromStdString(SECRET));
        QTest::mouseClick(row->button(), Qt::LeftButton);
        // No event loop has run since the click, so this sees the state set by the click itself.
        // While the button is disabled, a second click cannot start an overlapping test.
        QVERIFY(!row->button()->isEnabled());
        QTRY_COMPARE(row->result()->text(), QString("成功"));
        QVERIFY(row->button()->isEnabled());

        dlg->entry("baidu_secret")->setText("not-the-secret");
        QTest::mouseClick(row->button(), Qt::LeftButton);
        // The wait is on the button rather than the text: once it is enabled again the answer has
        // come, and the message can be compared in one go.
        QTRY_VERIFY(row->button()->isEnabled());
        QCOMPARE(
            row->result()->text(),
            QString("百度云鉴权失败，请检查 API Key 和 Secret Key：Client authentication failed"));
        // One request for each click: the second test really asked the service and did not reuse
        // the token of the first.
        QCOMPARE(baidu.token_requests(), 2);
        // Testing must not save. The typed keys are neither in the credential store nor in the
        // settings file.
        QVERIFY(m_env->secrets().entries().empty());
        QVERIFY(!read_cfg_file().contains("baidu_apikey"));
        // The typed keys were not saved, so closing asks about them. This answer lets the window
        // go.
        m_dialogs->next_answer = true; // drop what was typed
        dlg->close();
        QTRY_VERIFY(dlg.isNull());
    }

    // It opens on the panel's provider; Enter in a field saves; Esc with
    // typed changes asks, and 继续编辑 keeps the window and what was typed.
    void opensOnTheCurrentProviderAndAsksBeforeDroppingChanges() {
        auto dlg = open_stored({{"last_provider", "阿里云"}});
        QTRY_VERIFY(dlg->isVisible());
        QCOMPARE(dlg->tabs()->tabText(dlg->tabs()->currentIndex()), QString("阿里云"));
        // Being the dialog's default button is what makes Enter in a field save, as the end of
        // this test relies on.
        QVERIFY(dlg->save_button()->isDefault());

        QTest::keyClick(dlg.data(), Qt::Key_Escape); // nothing typed: closes at once
        QTRY_VERIFY(dlg.isNull());
        QVERIFY(m_dialogs->calls.empty());

        dlg = open(load_cfg_snapshot());
        QLineEdit* appkey = dlg->entry("aliyun_appkey");
        appkey->setFocus();
        QTest::keyClicks(appkey, "key-1");
        // Stands for 继续编辑: the question is answered with no, so the window must stay.
        m_dialogs->next_answer = false;
        // The key is sent to the field, not the window. A line edit leaves Escape unhandled, so it
        // travels up to the dialog, as it would for a user who is typing.
        QTest::keyClick(appkey, Qt::Key_Escape);
        QCOMPARE(m_dialogs->calls.back().kind, QString("ask"));
        QCOMPARE(m_dialogs->calls.back().title, QString("放弃更改？"));
        // Cancel must ask just as Escape does; a button that simply closed the window would lose
        // "key-1".
        QTest::mouseClick(dlg->cancel_button(), Qt::LeftButton);
        // Lets queued events run first, so that a close merely put off by the click would show in
        // the next check.
        QCoreApplication::processEvents();
        QVERIFY(!dlg.isNull() && dlg->isVisible());
        QCOMPARE(appkey->text(), QString("key-1"));

        QTest::keyClick(appkey, Qt::Key_Return);
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(read_cfg_file()["aliyun_appkey"].get<std::string>(), std::string("key-1"));
    }

    // Every tab shows its rows at their full width (the tabs scroll only in
    // height, on a low screen).
    void tabsKeepTheirRowsWhole() {
        auto dlg = open(SettingsSnapshot{});
        QTRY_VERIFY(dlg->isVisible());
        for (int i = 0; i < dlg->tabs()->count(); ++i) {
            // A page gets its real size only once it is shown, so each tab is made current and its
            // layout events are processed before it is measured.
            dlg->tabs()->setCurrentIndex(i);
            QCoreApplication::processEvents();
            auto* area = qobject_cast<QScrollArea*>(dlg->tabs()->widget(i));
            QVERIFY(area != nullptr);
            // The viewport is what remains beside a vertical scroll bar. If it were narrower than
            // the content's preferred width, the ends of the rows would be cut off.
            QVERIFY2(area->viewport()->width() >= area->widget()->sizeHint().width(),
                     qPrintable(dlg->tabs()->tabText(i)));
        }
        dlg->close();
    }

    void windowLayoutTabsAndInitialValues() {
        // An empty snapshot stands for a first start: what the fields show below are the window's
        // own defaults.
        auto dlg = open({});
        QCOMPARE(dlg->windowTitle(), QString("云配置（保存后自动隐藏密钥）"));
        QVERIFY(!dlg->isModal());
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->tabs()->count(), 4);
        const QStringList titles = {"百度云", "腾讯云", "阿里云", "豆包语音"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dlg->tabs()->tabText(i), titles[i]);
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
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
        for (const std::string& key : SAVED_KEYS) {
            QPushButton* clear = dlg->clear_button(key);
            // Works in both directions: a secret without a clear button fails, and so does a plain
            // key that has one. Keys without a field, such as last_model, are covered too.
            QCOMPARE(clear != nullptr, is_secret_key(key));
            if (clear) {
                QCOMPARE(clear->text(), QString("清除"));
                // With nothing stored there is nothing to clear, and no mask may suggest
                // otherwise.
                QVERIFY(!clear->isEnabled());
                QVERIFY(dlg->entry(key)->placeholderText().isEmpty());
            }
        }
        QVERIFY(dlg->store_notice()->isHidden());
        QTest::mouseClick(dlg->cancel_button(), Qt::LeftButton);
        QTRY_VERIFY(dlg.isNull());
        // Opening and cancelling must leave no trace, although the window has filled in defaults
        // such as "ap-beijing".
        QVERIFY(!std::filesystem::exists(CFG_FILE));
        QVERIFY(m_dialogs->calls.empty());
    }

    void storedSecretIsMaskedAndKeptUnlessReplaced_data() {
        // `clear_first` clicks the clear button before typing. `typed` is entered key by key, and
        // an empty text means that the field is left alone.
        QTest::addColumn<bool>("clear_first");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored_after"); // "<none>": the entry is deleted
        QTest::newRow("untouched") << false << ""
                                   << "old-secret";
        // Spaces trim to nothing, and an empty field means "unchanged", not "delete". Deleting
        // takes the clear button.
        QTest::newRow("spaces") << false << "   "
                                << "old-secret";
        // The six stars are only the mark for a stored secret. Typed by hand they must not replace
        // the real value, or the credential would be lost.
        QTest::newRow("the placeholder typed") << false << "******"
                                               << "old-secret";
        QTest::newRow("replaced, trimmed") << false << "  new-secret "
                                           << "new-secret";
        QTest::newRow("cleared") << true << ""
                                 << "<none>";
        // Typing after the clear button wins over the pending deletion: the entry ends up with the
        // new value instead of disappearing.
        QTest::newRow("cleared, then typed") << true << "typed-after-clear"
                                             << "typed-after-clear";
    }

    void storedSecretIsMaskedAndKeptUnlessReplaced() {
        QFETCH(bool, clear_first);
        QFETCH(QString, typed);
        QFETCH(QString, stored_after);
        SettingsMap cfg = SettingsMap::object();
        cfg["tencent_secretkey"] = "old-secret";
        // A second secret that no row touches; it shows that saving one field leaves the others as
        // they were.
        cfg["baidu_secret"] = "other-secret";
        auto dlg = open_stored(cfg);
        QLineEdit* field = dlg->entry("tencent_secretkey");
        // The stored value is not put into the field at all, not even behind password dots. Only
        // the placeholder tells that one exists.
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->placeholderText(), QString("******"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(dlg->clear_button("tencent_secretkey")->isEnabled());
        if (clear_first) {
            QTest::mouseClick(dlg->clear_button("tencent_secretkey"), Qt::LeftButton);
            // The mask must go at once, since it would claim that a secret is still kept. The
            // button goes dead with it, there being nothing more to clear.
            QVERIFY(field->placeholderText() != QString("******"));
            QVERIFY(!dlg->clear_button("tencent_secretkey")->isEnabled());
        }
        QTest::keyClicks(field, typed);
        // displayText is what the screen shows, so in password mode it holds mask characters. The
        // row that types "  new-secret " would fail here if the echo were plain.
        QVERIFY(!field->displayText().contains("secret"));
        save(dlg);

        const auto secrets = m_env->secrets().entries();
        if (stored_after == "<none>")
            QVERIFY(!secrets.contains("tencent_secretkey"));
        else
            QCOMPARE(secrets.at("tencent_secretkey"), stored_after.toStdString());
        QCOMPARE(secrets.at("baidu_secret"), std::string("other-secret"));
        for (const auto& [key, value] : secrets)
            QVERIFY(value.find("******") == std::string::npos);
        const std::string file = read_text(CFG_FILE);
        // The closing quote makes this match names as well as values: both "baidu_secret" as a key
        // and "old-secret" as a value would be found in the file.
        QVERIFY(file.find("secret\"") == std::string::npos);
        QVERIFY(file.find("******") == std::string::npos);
        // Exactly one message, the confirmation: no question was asked and no error shown on the
        // way.
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].title, QString("已保存"));
        QCOMPARE(m_dialogs->calls[0].text, QString("云配置已保存（密钥已隐藏显示）。"));
    }

    // The new console's key sits below the Access Token, masked like every
    // secret, and goes to the credential store only.
    void doubaoApiKeyRowIsASecretBelowTheAccessToken() {
        // Put straight into the store, so the mask below can come only from there and not from the
        // settings file.
        m_env->secrets().set("doubao_api_key", "old-key");
        auto dlg = open(load_cfg_snapshot());
        QLineEdit* field = dlg->entry("doubao_api_key");
        QVERIFY(field != nullptr);
        auto* grid = qobject_cast<QGridLayout*>(field->parentWidget()->layout());
        QVERIFY(grid != nullptr);
        int row = -1, column = -1, span = 0;
        // The spans do not matter here, so one variable takes both; the call needs somewhere to
        // write them.
        grid->getItemPosition(grid->indexOf(field), &row, &column, &span, &span);
        // Grid rows count from 0, so this is the third row, between the Access Token in row 1 and
        // the service version in row 3.
        QCOMPARE(row, 2);
        // Column 0 holds the captions. The lambda expects a label in each row it is asked about,
        // as the cast is not checked.
        auto label_of = [&](int r) {
            return qobject_cast<QLabel*>(grid->itemAtPosition(r, 0)->widget())->text();
        };
        QCOMPARE(label_of(1), QString("Access Token（保存后隐藏）"));
        QCOMPARE(label_of(2), QString("API Key（新版控制台）"));
        QCOMPARE(label_of(3), QString("服务版本"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(field->placeholderText(), QString("******"));
        QVERIFY(dlg->clear_button("doubao_api_key")->isEnabled());

        // Typed with a space on either side: it is saved as "new-key", because pasted keys often
        // bring blanks with them.
        QTest::keyClicks(field, " new-key ");
        save(dlg);
        QCOMPARE(m_env->secrets().entries().at("doubao_api_key"), std::string("new-key"));
        // The two credentials are separate entries, and a secret field left empty creates none.
        QVERIFY(!m_env->secrets().entries().contains("doubao_access_token"));
        const std::string file = read_text(CFG_FILE);
        QVERIFY(file.find("doubao_api_key") == std::string::npos);
        QVERIFY(file.find("new-key") == std::string::npos);
        // Reading the settings joins the store's secrets to the file's members, so callers find
        // the key although the file does not hold it.
        QCOMPARE(cfg_get(load_cfg(), "doubao_api_key"), std::string("new-key"));
    }

    // Punctuation and digits are on unless switched off; the glossary and
    // the ids are shown as stored and saved trimmed.
    void recognitionOptionsShowTheStoredChoicesAndSaveWhatIsSet() {
        auto fresh = open({});
        QVERIFY(fresh->check("doubao_enable_punc")->isChecked());
        QVERIFY(fresh->check("doubao_enable_itn")->isChecked());
        QVERIFY(!fresh->check("doubao_enable_ddc")->isChecked());
        QVERIFY(fresh->hotwords_edit()->toPlainText().isEmpty());
        QVERIFY(fresh->entry("doubao_boosting_table_name")->text().isEmpty());
        // Nothing was changed in this window, so closing it raises no question.
        fresh->close();

        SettingsMap cfg = SettingsMap::object();
        // doubao_enable_itn is left out on purpose: the missing key must still show as on, while
        // the stored false for punctuation overrides the same default.
        cfg["doubao_enable_punc"] = false;
        cfg["doubao_enable_ddc"] = true;
        cfg["hotwords"] = "腾讯云|5\nASR";
        cfg["tencent_hotword_id"] = "vocab-1";
        cfg["baidu_lm_id"] = "8001";
        auto dlg = open_stored(cfg);
        QVERIFY(!dlg->check("doubao_enable_punc")->isChecked());
        QVERIFY(dlg->check("doubao_enable_itn")->isChecked());
        QVERIFY(dlg->check("doubao_enable_ddc")->isChecked());
        QCOMPARE(dlg->hotwords_edit()->toPlainText(), QString("腾讯云|5\nASR"));
        QCOMPARE(dlg->entry("tencent_hotword_id")->text(), QString("vocab-1"));
        QCOMPARE(dlg->entry("baidu_lm_id")->text(), QString("8001"));

        dlg->check("doubao_enable_itn")->setChecked(false);
        // Blank lines before and after the entry are dropped on saving, so "\n语音识别|11\n  " is
        // stored as "语音识别|11".
        dlg->hotwords_edit()->setPlainText("\n语音识别|11\n  ");
        dlg->entry("aliyun_vocabulary_id")->setText(" v-01 ");
        dlg->entry("aliyun_customization_id")->setText("c-02");
        dlg->entry("doubao_boosting_table_name")->setText(" 词表 ");
        // Emptied first, as the keys would otherwise be added to the stored "8001".
        dlg->entry("baidu_lm_id")->clear();
        // Typed key by key because setText would get past an input filter. The letters are refused
        // as they arrive, so "12ab3" leaves "123".
        QTest::keyClicks(dlg->entry("baidu_lm_id"), "12ab3");
        QCOMPARE(dlg->entry("baidu_lm_id")->text(), QString("123"));
        save(dlg);

        const SettingsMap stored = load_cfg();
        // Comparing with a boolean value also checks the stored type: the text "false" would not
        // be equal.
        QCOMPARE(stored["doubao_enable_punc"], SettingsMap(false));
        QCOMPARE(stored["doubao_enable_itn"], SettingsMap(false));
        QCOMPARE(stored["doubao_enable_ddc"], SettingsMap(true));
        QCOMPARE(stored["hotwords"].get<std::string>(), std::string("语音识别|11"));
        QCOMPARE(stored["aliyun_vocabulary_id"].get<std::string>(), std::string("v-01"));
        QCOMPARE(stored["aliyun_customization_id"].get<std::string>(), std::string("c-02"));
        QCOMPARE(stored["doubao_boosting_table_name"].get<std::string>(), std::string("词表"));
        QCOMPARE(stored["tencent_hotword_id"].get<std::string>(), std::string("vocab-1"));
        QCOMPARE(stored["baidu_lm_id"].get<std::string>(), std::string("123"));
    }

    void freshFileGetsTheWindowKeysInTheirOrder() {
        auto dlg = open({});
        save(dlg);
        // Saving an untouched window writes its defaults as well, in the order of the list above.
        // The secret keys are missing because the file must not name them.
        QCOMPARE(object_keys(read_cfg_file()), without_secrets(SAVED_KEYS));
        // Empty secret fields must not turn into empty entries in the store.
        QVERIFY(m_env->secrets().entries().empty());
    }

    void saveChangesOnlyItsKeysAndKeepsTheRest() {
        SettingsMap cfg = SettingsMap::object();
        cfg["baidu_appid"] = "app-1";
        // This key and aliyun_token are secrets, so they are expected in the store afterwards, not
        // among the members of the file. The time the token was fetched is no secret and stays in
        // the file.
        cfg["baidu_apikey"] = "bk";
        cfg["aliyun_token"] = "tok";
        cfg["aliyun_token_fetched_at"] = "2024-05-01T08:30:00Z";
        cfg["something_else"] = "x";
        cfg["last_provider"] = "阿里云";
        // A number where the window itself would write a boolean. It has to come back as 1, which
        // shows that an existing choice of the panel is not rewritten.
        cfg["txt_override_enabled"] = 1;
        auto dlg = open_stored(cfg);
        dlg->entry("baidu_appid")->setText("  app-2 ");
        dlg->entry("tencent_secretid")->setText(" sid ");
        // A region of blanks trims to nothing and falls back to the default "ap-beijing". The next
        // line tries the same with a field emptied outright, which becomes "cn-shanghai".
        dlg->entry("tencent_region")->setText("  ");
        dlg->entry("aliyun_region")->clear();
        save(dlg);

        // Members already in the file keep their places; the window's other
        // keys follow in its order, then the panel's absent last choices.
        const std::vector<std::string> expected_keys = {"baidu_appid",
                                                        "aliyun_token_fetched_at",
                                                        "something_else",
                                                        "last_provider",
                                                        "txt_override_enabled",
                                                        "baidu_lm_id",
                                                        "tencent_secretid",
                                                        "tencent_region",
                                                        "tencent_hotword_id",
                                                        "hotwords",
                                                        "aliyun_access_key_id",
                                                        "aliyun_region",
                                                        "aliyun_appkey",
                                                        "aliyun_vocabulary_id",
                                                        "aliyun_customization_id",
                                                        "doubao_app_id",
                                                        "doubao_service_mode",
                                                        "doubao_resource_id",
                                                        "doubao_enable_punc",
                                                        "doubao_enable_itn",
                                                        "doubao_enable_ddc",
                                                        "doubao_boosting_table_name",
                                                        "max_parallel_requests",
                                                        "upload_audio",
                                                        "last_output_fmt",
                                                        "last_language",
                                                        "last_model",
                                                        "txt_override_path"};
        // Compares order as well as content. For example, last_provider keeps its fourth place
        // from the old file, while the absent last_output_fmt is added near the end.
        QCOMPARE(object_keys(read_cfg_file()), expected_keys);
        const SettingsMap stored = load_cfg();
        QCOMPARE(stored["baidu_appid"].get<std::string>(), std::string("app-2"));
        QCOMPARE(stored["tencent_secretid"].get<std::string>(), std::string("sid"));
        QCOMPARE(stored["tencent_region"].get<std::string>(), std::string("ap-beijing"));
        QCOMPARE(stored["aliyun_region"].get<std::string>(), std::string("cn-shanghai"));
        QCOMPARE(stored["last_provider"].get<std::string>(), std::string("阿里云"));
        // The window has no field for the panel's choices; those missing from the file are filled
        // with their defaults, while the stored last_provider above is kept.
        QCOMPARE(stored["last_output_fmt"].get<std::string>(), std::string("TXT(不带时间轴)"));
        QCOMPARE(stored["last_language"].get<std::string>(), std::string("自动"));
        QCOMPARE(stored["last_model"].get<std::string>(), std::string("通用中文"));
        QCOMPARE(stored["txt_override_enabled"], SettingsMap(1));
        QCOMPARE(stored["txt_override_path"].get<std::string>(), std::string(""));
        QCOMPARE(stored["doubao_service_mode"].get<std::string>(), std::string("极速版"));
        QCOMPARE(stored["doubao_resource_id"].get<std::string>(),
                 std::string("volc.bigasr.auc_turbo"));
        QCOMPARE(stored["aliyun_token_fetched_at"].get<std::string>(),
                 std::string("2024-05-01T08:30:00Z"));
        QCOMPARE(stored["something_else"].get<std::string>(), std::string("x"));
        const auto secrets = m_env->secrets().entries();
        // The fields of both secrets were left empty, which must not be taken as a wish to delete
        // them.
        QCOMPARE(secrets.at("baidu_apikey"), std::string("bk"));
        QCOMPARE(secrets.at("aliyun_token"), std::string("tok"));
    }

    // The row above the tabs shows the stored number as the requests will
    // use it, and saves what the spin box holds.
    void parallelRequestsRowShowsAndSavesTheNumber() {
        // A missing or unreadable number gives 4. The text "99" is read as a number and then held
        // to the upper limit, giving 16.
        const std::vector<std::pair<const char*, int>> cases = {
            {"{}", 4},
            {R"({"max_parallel_requests":8})", 8},
            {R"({"max_parallel_requests":"99"})", 16},
            {R"({"max_parallel_requests":"x"})", 4}};
        for (const auto& [json, shown] : cases) {
            // Written as raw text, so that values of the wrong type reach the reader just as a
            // hand-edited file would bring them.
            write_text(CFG_FILE, json);
            auto dlg = open(load_cfg_snapshot());
            QSpinBox* spin = dlg->parallel_spin();
            QCOMPARE(spin->value(), shown);
            QCOMPARE(spin->minimum(), 1);
            QCOMPARE(spin->maximum(), 16);
            QTest::mouseClick(dlg->cancel_button(), Qt::LeftButton);
            QTRY_VERIFY(dlg.isNull());
        }
        // The file still holds the last case, "x", so this window opens showing 4 and the save has
        // to replace an unreadable value.
        auto dlg = open(load_cfg_snapshot());
        QLabel* label = nullptr;
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            // The label is found through its buddy, which also proves that the caption is tied to
            // this very spin box and not just placed near it.
            if (l->buddy() == dlg->parallel_spin())
                label = l;
        }
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QString("并发请求数"));
        dlg->parallel_spin()->setFocus();
        // Selecting the old number makes the typed digits replace it; otherwise they would be
        // combined with the 4 already there.
        dlg->parallel_spin()->selectAll();
        QTest::keyClicks(dlg->parallel_spin(), "12");
        save(dlg);
        // The file must hold a number, not text. The next line reads it again through the function
        // that applies the limits.
        QCOMPARE(read_cfg_file()["max_parallel_requests"], SettingsMap(12));
        QCOMPARE(max_parallel_requests(load_cfg()), 12);
    }

    // "上传音频格式" shows the stored choice (compressed unless it says wav)
    // and saves the chosen item's value.
    void uploadAudioRowShowsAndSavesTheChoice() {
        // A value that is not known, such as "flac", is treated like a missing one and shows the
        // compressed choice.
        const std::vector<std::pair<const char*, QString>> cases = {
            {"{}", "compressed"},
            {R"({"upload_audio":"wav"})", "wav"},
            {R"({"upload_audio":"flac"})", "compressed"}};
        for (const auto& [json, shown] : cases) {
            write_text(CFG_FILE, json);
            auto dlg = open(load_cfg_snapshot());
            // The stored value sits in the item's data, apart from the wording the user sees.
            QCOMPARE(dlg->upload_combo()->currentData().toString(), shown);
            QCOMPARE(dlg->upload_combo()->count(), 2);
            QTest::mouseClick(dlg->cancel_button(), Qt::LeftButton);
            QTRY_VERIFY(dlg.isNull());
        }
        // The file left by the last case says "flac", which shows as compressed, so choosing wav
        // below is a real change.
        auto dlg = open(load_cfg_snapshot());
        QLabel* label = nullptr;
        for (QLabel* l : dlg->findChildren<QLabel*>()) {
            if (l->buddy() == dlg->upload_combo())
                label = l;
        }
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QString("上传音频格式"));
        // Looked up by value, so the test does not depend on the item's wording.
        dlg->upload_combo()->setCurrentIndex(dlg->upload_combo()->findData("wav"));
        save(dlg);
        QCOMPARE(read_cfg_file()["upload_audio"], SettingsMap("wav"));
        QCOMPARE(upload_audio(load_cfg()), UPLOAD_WAV);
    }

    void modeSwitchReplacesResourceId_data() {
        // In the rows below, an empty `typed_id` leaves the id as opened, and an empty `switch_to`
        // means that no mode is chosen. The mode expected in the file is then the one the window
        // opened with.
        QTest::addColumn<QString>("stored_mode");
        QTest::addColumn<QString>("stored_id");
        QTest::addColumn<QString>("opens_as");
        QTest::addColumn<QString>("typed_id");
        QTest::addColumn<QString>("switch_to");
        QTest::addColumn<QString>("saved_id");
        // The turbo id does not belong to the standard mode, so the switch puts that mode's first
        // preset, "volc.bigasr.auc", in its place.
        QTest::newRow("preset follows the mode") << "极速版"
                                                 << "volc.bigasr.auc_turbo"
                                                 << "极速版"
                                                 << ""
                                                 << "标准版"
                                                 << "volc.bigasr.auc";
        // An id typed by hand fares the same: "my.custom" is no preset of the new mode and gives
        // way to its first one.
        QTest::newRow("custom id replaced too") << "极速版"
                                                << ""
                                                << "极速版"
                                                << "my.custom"
                                                << "标准版"
                                                << "volc.bigasr.auc";
        // The typed id is already a preset of the mode being switched to, so it stays, although it
        // is not that mode's first, "volc.bigasr.auc_turbo".
        QTest::newRow("id of the new mode kept") << "标准版"
                                                 << ""
                                                 << "标准版"
                                                 << "volc.seedasr.auc_turbo"
                                                 << "极速版"
                                                 << "volc.seedasr.auc_turbo";
        // An unknown mode is shown and saved as 极速版. The id "x.id" survives because opening the
        // window is not a switch.
        QTest::newRow("unknown mode opens as flash") << "turbo"
                                                     << "x.id"
                                                     << "极速版"
                                                     << ""
                                                     << ""
                                                     << "x.id";
        // The blank trims to nothing. The save then falls back to the mode's first preset and not
        // to the id stored before, "volc.seedasr.auc".
        QTest::newRow("emptied id saved as the mode's first preset") << "标准版"
                                                                     << "volc.seedasr.auc"
                                                                     << "标准版"
                                                                     << " "
                                                                     << ""
                                                                     << "volc.bigasr.auc";
        // Choosing the mode that is already set changes no index but still counts as a choice, so
        // "my.custom" is replaced.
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
            // setCurrentIndex does not emit activated, which Qt reserves for choices made by the
            // user, so the test sends it itself. It also stands for choosing the same mode again.
            emit dlg->mode_combo()->activated(idx);
            // Two presets for the chosen mode: the list was exchanged, not added to.
            QCOMPARE(dlg->resource_combo()->count(), 2);
        }
        save(dlg);
        const SettingsMap stored = load_cfg();
        QCOMPARE(QString::fromStdString(stored["doubao_resource_id"].get<std::string>()), saved_id);
        QCOMPARE(QString::fromStdString(stored["doubao_service_mode"].get<std::string>()),
                 switch_to.isEmpty() ? opens_as : switch_to);
    }

    // What the panel and a job write while the window is open survives its
    // save; of two windows, the last save wins for the window's own keys.
    void panelChoicesAndARefreshedTokenSurviveTheSave() {
        SettingsMap cfg = SettingsMap::object();
        cfg["aliyun_token"] = "old-token";
        cfg["aliyun_access_key_secret"] = "aks";
        save_cfg(cfg);
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        // Both snapshots are taken before the job and the panel write, so each window holds
        // outdated values. A save that wrote its whole snapshot back would undo the changes made
        // below.
        auto first = open(load_cfg_snapshot());
        auto second = open(load_cfg_snapshot());

        // Writes from another thread, as a running job does. The join right after fixes the order:
        // the new token is stored before the panel or a window saves.
        std::thread job([] {
            update_cfg([](SettingsMap& c) {
                c["aliyun_token"] = "refreshed-token";
                c["aliyun_token_fetched_at"] = "2024-05-01T08:30:00Z";
            });
        });
        job.join();
        const int provider = tab.cmb_provider()->findText("腾讯云");
        tab.cmb_provider()->setCurrentIndex(provider);
        emit tab.cmb_provider()->activated(provider);
        const int model = tab.cmb_model()->findText("16k_en");
        // findText gives -1 for a missing item, which would clear the selection below. The
        // provider is chosen first because this is one of its models.
        QVERIFY(model >= 0);
        tab.cmb_model()->setCurrentIndex(model);
        emit tab.cmb_model()->activated(model);

        second->entry("baidu_appid")->setText("from-second");
        first->entry("baidu_appid")->setText("from-first");
        // The second window is saved first, so "from-first" is the later value and must be the one
        // that stays.
        save(second);
        save(first);
        const SettingsMap stored = load_cfg();
        QCOMPARE(stored["baidu_appid"].get<std::string>(), std::string("from-first"));
        QCOMPARE(stored["last_provider"].get<std::string>(), std::string("腾讯云"));
        QCOMPARE(stored["last_model"].get<std::string>(), std::string("16k_en"));
        // Neither window had its token field touched, so the job's value stands and not the
        // "old-token" both were opened with.
        QCOMPARE(stored["aliyun_token"].get<std::string>(), std::string("refreshed-token"));
        QCOMPARE(stored["aliyun_token_fetched_at"].get<std::string>(),
                 std::string("2024-05-01T08:30:00Z"));
        QCOMPARE(stored["aliyun_access_key_secret"].get<std::string>(), std::string("aks"));
    }

    // A secret the keyring would not give when the window opened is not
    // known to be empty: saving leaves it, and every other one, alone.
    void secretUnreadableAtOpenIsLeftUntouched() {
        const auto stored = all_secrets_stored(m_env->secrets());
        // Only this one entry refuses to be read; the others load normally and show their masks,
        // as checked below.
        m_env->secrets().set_failing("aliyun_token", true);
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        // The first entry of the settings menu opens the window, so the settings are read the way
        // the panel does it and not by this test.
        tab.settings_menu()->actions()[0]->trigger();
        QTRY_VERIFY(find_open_window() != nullptr);
        QPointer<CloudConfigDialog> dlg = find_open_window();
        QVERIFY(dlg->store_notice()->isVisible());
        // No mask, since it is not known whether a value exists. The clear button still works, so
        // that an unreadable secret can be removed on purpose.
        QVERIFY(dlg->entry("aliyun_token")->placeholderText().isEmpty());
        QVERIFY(dlg->clear_button("aliyun_token")->isEnabled());
        QCOMPARE(dlg->entry("baidu_apikey")->placeholderText(), QString("******"));
        // A plain value is changed so that the save can be seen to have happened, while every
        // secret has to stay as it was.
        dlg->entry("aliyun_appkey")->setText("nls-app");

        // The store works again before the save. A mistaken write or deletion would therefore
        // succeed and show in the comparison, instead of being hidden by the failure.
        m_env->secrets().set_failing("aliyun_token", false);
        save(dlg);
        QCOMPARE(m_env->secrets().entries(), stored);
        QCOMPARE(cfg_get(load_cfg(), "aliyun_appkey"), std::string("nls-app"));
    }

    void failedSaveKeepsTheWindowOpenWithWhatWasTyped() {
        // A folder in the place of the settings file makes writing it fail.
        std::filesystem::create_directory(CFG_FILE);
        std::vector<std::string> reported;
        set_save_error_handler([&](const std::string& m) { reported.push_back(m); });
        auto dlg = open({});
        dlg->entry("baidu_appid")->setText("typed-id");
        dlg->entry("baidu_apikey")->setText("typed-key");
        // Clicked directly, because the save() helper waits for a window that closes, and this one
        // must stay.
        QTest::mouseClick(dlg->save_button(), Qt::LeftButton);
        // The button becoming usable again marks the end of the failed attempt, and it is what
        // lets the user try once more.
        QTRY_VERIFY(dlg->save_button()->isEnabled());
        // The handler refers to the local `reported`, so it is taken out before that vector goes
        // away.
        set_save_error_handler(nullptr);
        QVERIFY(!dlg.isNull());
        QCOMPARE(reported.size(), std::size_t{1});
        QVERIFY(m_dialogs->calls.empty());
        QCOMPARE(dlg->entry("baidu_appid")->text(), QString("typed-id"));

        // Removes the obstacle, an empty folder. The second save then has to work with what is
        // still in the fields, as nothing is typed again.
        std::filesystem::remove(CFG_FILE);
        save(dlg);
        QCOMPARE(cfg_get(load_cfg(), "baidu_appid"), std::string("typed-id"));
        // The secret survived the failed attempt as well, although its field shows only dots.
        QCOMPARE(cfg_get(load_cfg(), "baidu_apikey"), std::string("typed-key"));
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].title, QString("已保存"));
    }

    // Without any credential store, typed secrets serve this run: the jobs
    // read them, the file never holds them, and the window says so.
    void withoutAStoreTypedSecretsLastForThisRun() {
        // Takes the place of the test environment's own store, and must happen before the snapshot
        // is loaded.
        set_credential_store(std::make_shared<UnavailableCredentialStore>());
        std::vector<std::string> reported;
        set_save_error_handler([&](const std::string& m) { reported.push_back(m); });
        auto dlg = open(load_cfg_snapshot());
        QVERIFY(dlg->store_notice()->isVisible());
        QVERIFY(dlg->store_notice()->text().contains("关闭程序后不会保留"));
        dlg->entry("doubao_access_token")->setText("typed-token");
        QTest::mouseClick(dlg->clear_button("baidu_apikey"), Qt::LeftButton);
        // The window closes although the secret could not be stored for good: the value counts as
        // accepted for this run.
        save(dlg);
        set_save_error_handler(nullptr);

        // The value comes from memory here, as the next check shows that the file does not have
        // it.
        QCOMPARE(cfg_get(load_cfg(), "doubao_access_token"), std::string("typed-token"));
        QVERIFY(read_text(CFG_FILE).find("typed-token") == std::string::npos);
        // One report for the whole save. It names the typed token, which will be lost, but not
        // baidu_apikey, where clearing leaves no typed value to lose.
        QCOMPARE(reported.size(), std::size_t{1});
        QVERIFY(reported[0].find("doubao_access_token") != std::string::npos);
        QVERIFY(reported[0].find("baidu_apikey") == std::string::npos);
        // No 已保存 message here: it would contradict the report that a secret was not kept.
        QVERIFY(m_dialogs->calls.empty());
    }

    // The keyring takes 3 s (an unlock prompt): while the window's save
    // waits on it, the panel goes on writing its choices.
    void panelWritesGoOnWhileTheSaveWaitsOnTheStore() {
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        auto dlg = open(load_cfg_snapshot());
        dlg->entry("baidu_apikey")->setText("slow-key");
        // Set only after the window has opened, so that just the save is slowed down and not the
        // loading.
        m_env->secrets().set_delay(std::chrono::seconds(3));
        // Counted before the click, so the wait below ends only when the save has really entered
        // the store.
        const int calls_before = m_env->secrets().calls_started();
        QTest::mouseClick(dlg->save_button(), Qt::LeftButton);
        QTRY_VERIFY(m_env->secrets().calls_started() > calls_before);

        const int model = tab.cmb_model()->findText("英语");
        tab.cmb_model()->setCurrentIndex(model);
        // Runs on the UI thread while the save is held up in the store. If the save kept the
        // settings file locked during that time, this write would have to wait for it.
        emit tab.cmb_model()->activated(model);
        QCOMPARE(read_cfg_file()["last_model"].get<std::string>(), std::string("英语"));
        QVERIFY(!dlg.isNull());
        // The secret has not arrived yet, which proves that the panel's write went through during
        // the store call and not after it.
        QVERIFY(!m_env->secrets().entries().contains("baidu_apikey"));

        // Given more time than the usual five seconds, because each store call takes three and a
        // save may need more than one. That is also why save() is not used.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isNull(), 10000);
        // Ends the delay before the settings are read again, which asks the store too.
        m_env->secrets().set_delay(std::chrono::milliseconds(0));
        QCOMPARE(m_env->secrets().entries().at("baidu_apikey"), std::string("slow-key"));
        // The panel's choice is newer than the window's snapshot and must not be overwritten by
        // the save that finished later.
        QCOMPARE(cfg_get(load_cfg(), "last_model"), std::string("英语"));
    }

    void menuEntryOpensIndependentWindows() {
        ASRTab tab(nullptr, m_dialogs, ProviderFactory());
        // Triggered twice in a row: the second must open another window, neither raising the first
        // nor being blocked by it.
        tab.settings_menu()->actions()[0]->trigger();
        tab.settings_menu()->actions()[0]->trigger();
        auto open_windows = [] {
            int n = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                n += qobject_cast<CloudConfigDialog*>(w) != nullptr && w->isVisible();
            return n;
        };
        // Polled, so the windows may also appear a moment after the menu entries were triggered.
        QTRY_COMPARE(open_windows(), 2);
        // topLevelWidgets returns a list of its own, so closing windows does not disturb the loop.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<CloudConfigDialog*>(w))
                w->close();
        }
        // Nothing was typed in either window, so both close without a question.
        QVERIFY(m_dialogs->calls.empty());
    }
};

QTEST_MAIN(CloudConfigDialogTest)
#include "test_cloud_config_dialog.moc"
