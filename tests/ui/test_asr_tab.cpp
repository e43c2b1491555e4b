// The job panel: start-up state and its settings writes, the model list,
// the custom model id, the line on missing keys, the start checks, whole
// jobs and the stop command.
#include "providers/provider_factory.h"
#include "support/env_guard.h"
#include "support/tmp_wav_names.h"
#include "ui/asr_tab.h"
#include "ui/cloud_config_dialog.h"
#include "ui/keys_hint.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/option_rows.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/work_list.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

namespace {

// Operates the job panel through its widgets and checks what it shows, which boxes it records and
// what it writes to the settings file. Settings, keys and environment must be prepared before the
// tab is built, because construction already reads the file and may write to it. Jobs run in the
// background against a fake provider: start_asr() returns with the start button disabled, and the
// tests wait, with the event loop running, until it is enabled again before they read status, log
// and output. The control object shared with that provider counts creations and can hold a
// recognition until it is stopped.
QStringList combo_items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Chooses `text` in a drop-down list as the user does.
void user_select(ReadOnlyCombo* combo, const QString& text) {
    const int idx = combo->findText(text);
    // A failed check returns from this helper alone; the calling test is marked as failed but
    // carries on.
    QVERIFY2(idx >= 0, qPrintable(text));
    combo->setCurrentIndex(idx);
    // Qt emits activated() for a choice made by the user, not for setCurrentIndex(), so it is sent
    // by hand to run the reactions that depend on it.
    emit combo->activated(idx);
}

} // namespace

class AsrTabTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiTestEnv> m_env;
    std::shared_ptr<FakeDialogs> m_dialogs;
    // Shared with the fake providers, so switches are set before a start and counters read after
    // it. last_cfg is read under the control's mutex.
    std::shared_ptr<FakeProviderControl> m_control;

    std::unique_ptr<ASRTab> make_tab() {
        return std::make_unique<ASRTab>(nullptr, m_dialogs, fake_provider_factory(m_control));
    }

  private slots:
    void init() {
        m_env = std::make_unique<UiTestEnv>();
        // Baidu is the provider of a first start, so with its keys present a test that picks no
        // provider gets past the credentials check.
        m_env->give_baidu_keys();
        m_dialogs = std::make_shared<FakeDialogs>();
        m_control = std::make_shared<FakeProviderControl>();
    }
    // A tab local to a test is destroyed when the test function returns, before this runs, so the
    // environment outlives it.
    void cleanup() { m_env.reset(); }

    void firstStartShowsDefaultsAndWritesModelThenProvider() {
        auto tab = make_tab();
        QCOMPARE(tab->cmb_provider()->value(), QString("百度云"));
        QCOMPARE(tab->cmb_model()->value(), QString("通用中文"));
        QCOMPARE(tab->cmb_lang()->value(), QString("自动"));
        QCOMPARE(tab->cmb_fmt()->value(), QString("TXT(不带时间轴)"));
        QVERIFY(!tab->chk_txt_override()->isChecked());
        QVERIFY(tab->ent_txt_path()->text().isEmpty());
        QVERIFY(tab->chk_clear_on_drop()->isChecked());
        QCOMPARE(tab->lbl_media()->text(), QString("未选择"));
        QCOMPARE(QString::fromStdString(tab->status()), QString("就绪"));
        QVERIFY(tab->btn_start()->isEnabled());
        QVERIFY(!tab->btn_stop()->isEnabled());
        QCOMPARE(tab->pb()->maximum(), 100);
        QCOMPARE(tab->pb()->value(), 0);
        // The field for a custom id stays hidden until the model list stands on 自定义模型ID.
        QVERIFY(tab->ent_custom()->isHidden());
        QCOMPARE(combo_items(tab->cmb_provider()),
                 QStringList({"百度云", "腾讯云", "阿里云", "豆包语音"}));
        QCOMPARE(combo_items(tab->cmb_model()),
                 QStringList({"通用中文", "远场中文", "英语", "粤语", "自定义模型ID"}));
        QCOMPARE(combo_items(tab->cmb_fmt()), QStringList({"TXT(带时间轴)", "TXT(不带时间轴)",
                                                           "SRT", "EXCEL", "VTT", "ASS", "JSON"}));
        QCOMPARE(combo_items(tab->cmb_max_chars()),
                 QStringList({"0", "16", "20", "25", "30", "42"}));
        QCOMPARE(tab->cmb_max_chars()->value(), QString("0"));
        QCOMPARE(tab->chk_strip_punct()->text(), QString("去除句末标点"));
        QVERIFY(!tab->chk_strip_punct()->isChecked());
        QCOMPARE(combo_items(tab->cmb_lang()).size(), 9);

        const SettingsMap cfg = read_cfg_file();
        // The whole key list is compared, so start-up may save the model and the provider but
        // nothing else; format, language and the options wait for the start of a job.
        QCOMPARE(object_keys(cfg), (std::vector<std::string>{"last_model", "last_provider"}));
        QCOMPARE(cfg["last_model"].get<std::string>(), std::string("通用中文"));
        QCOMPARE(cfg["last_provider"].get<std::string>(), std::string("百度云"));
        QVERIFY(m_dialogs->calls.empty());
    }

    void storedChoicesAreShownUnvalidated() {
        // None of the provider, format and language is in its list. The stored model does fit the
        // one-entry list that an unknown provider gets, so it is not replaced. The override flag
        // is the number 1, which has to count as true.
        write_text(CFG_FILE, R"({"last_provider":"某云","last_output_fmt":"PDF",
            "last_language":"火星语","last_model":"录音文件识别",
            "txt_override_enabled":1,"txt_override_path":"/x/y.txt"})");
        auto tab = make_tab();
        QCOMPARE(tab->cmb_provider()->value(), QString("某云"));
        QCOMPARE(combo_items(tab->cmb_model()), QStringList({"录音文件识别"}));
        QCOMPARE(tab->cmb_fmt()->value(), QString("PDF"));
        QCOMPARE(tab->cmb_lang()->value(), QString("火星语"));
        QVERIFY(tab->chk_txt_override()->isChecked());
        QCOMPARE(tab->ent_txt_path()->text(), QString("/x/y.txt"));
        // Construction does not run the override reaction: the format stays.
        QCOMPARE(read_cfg_file()["last_output_fmt"].get<std::string>(), std::string("PDF"));
    }

    void storedModelOutsideProviderListIsReplacedAndSaved() {
        // 通用中文 is in Baidu's model list but not in Tencent's, so the pair cannot stand. The tab
        // falls back to 16k_zh and writes it during construction, without waiting for a start.
        write_text(CFG_FILE, R"({"last_provider":"腾讯云","last_model":"通用中文"})");
        auto tab = make_tab();
        QCOMPARE(tab->cmb_model()->value(), QString("16k_zh"));
        QCOMPARE(read_cfg_file()["last_model"].get<std::string>(), std::string("16k_zh"));
    }

    void customModelIdShowsBesideTheModelListAndSurvivesProviderSwitch() {
        write_text(CFG_FILE, R"({"last_provider":"百度云","last_model":"自定义模型ID"})");
        auto tab = make_tab();
        tab->resize(900, 640);
        tab->show();
        // The positions below mean something only once the window is up and its layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        QVERIFY(tab->ent_custom()->isVisible());
        QVERIFY(tab->ent_custom()->text().isEmpty());
        // In the row of the model list, right after it.
        const QRect model(tab->cmb_model()->mapTo(tab.get(), QPoint(0, 0)),
                          tab->cmb_model()->size());
        const QRect custom(tab->ent_custom()->mapTo(tab.get(), QPoint(0, 0)),
                           tab->ent_custom()->size());
        // QRect::right() is left + width - 1: a list at x = 100 that is 80 wide ends at 179, and a
        // field touching it starts at 180.
        QVERIFY(custom.left() >= model.right());
        // The gap is measured against the font height, so the limit scales with the font instead
        // of being a fixed number of pixels.
        QVERIFY(custom.left() - model.right() < 2 * tab->fontMetrics().height());
        QVERIFY(qAbs(custom.center().y() - model.center().y()) <= 2);
        QVERIFY(tab->ent_custom()->width() >= tab->ent_custom()->minimumSizeHint().width());

        tab->ent_custom()->setText("my-model");
        user_select(tab->cmb_provider(), "阿里云");
        // Aliyun offers a custom id too, so the selection is kept, unlike the switch to Doubao
        // below, whose single model replaces it and hides the field.
        QCOMPARE(tab->cmb_model()->value(), QString("自定义模型ID"));
        QVERIFY(tab->ent_custom()->isVisible());

        user_select(tab->cmb_provider(), "豆包语音");
        QCOMPARE(combo_items(tab->cmb_model()), QStringList({"录音文件识别"}));
        QVERIFY(!tab->ent_custom()->isVisible());
        const SettingsMap cfg = read_cfg_file();
        QCOMPARE(cfg["last_provider"].get<std::string>(), std::string("豆包语音"));
        QCOMPARE(cfg["last_model"].get<std::string>(), std::string("录音文件识别"));

        user_select(tab->cmb_provider(), "百度云");
        user_select(tab->cmb_model(), "自定义模型ID");
        QVERIFY(tab->ent_custom()->isVisible());
        // The typed id was kept in the field while it was hidden, although the selection itself
        // had been replaced and saved over.
        QCOMPARE(tab->ent_custom()->text(), QString("my-model"));
        QCOMPARE(read_cfg_file()["last_model"].get<std::string>(), std::string("自定义模型ID"));
    }

    void languageAndFormatSelectionsWriteNothing() {
        auto tab = make_tab();
        // Read after construction, which writes to the file itself; the later comparison covers
        // the whole text.
        const std::string before = read_text(CFG_FILE);
        user_select(tab->cmb_lang(), "英文(en)");
        user_select(tab->cmb_fmt(), "SRT");
        QCOMPARE(read_text(CFG_FILE), before);
    }

    // The rows reach the checks one after another: media files, then the TXT file, then
    // credentials. A row fails its own check and, where it can, later ones too, so the message
    // shows which check came first. Doubao has no credentials in any of them.
    void startChecksRefuseInOrder_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("override_on");
        QTest::addColumn<bool>("with_media");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("fmt_after");
        QTest::addColumn<QString>("saved_fmt"); // "" = not written

        // The override is on with EXCEL, yet the format stays EXCEL and nothing is saved: the
        // empty list is refused before the format is forced.
        QTest::newRow("empty list") << "豆包语音"
                                    << "EXCEL" << true << false << "请先选择音/视频文件"
                                    << "EXCEL"
                                    << "";
        // The format change is shown and saved even though the start is then refused for the
        // missing TXT file.
        QTest::newRow("Doubao forces SRT before the TXT check")
            << "豆包语音"
            << "EXCEL" << true << true << "请先选择有效的 TXT 文件。"
            << "SRT"
            << "SRT";
        QTest::newRow("Doubao keeps VTT for the transcript")
            << "豆包语音"
            << "VTT" << true << true << "请先选择有效的 TXT 文件。"
            << "VTT"
            << "";
        // With media present and the override off, the credentials are the one thing left to
        // refuse.
        QTest::newRow("Doubao without credentials")
            << "豆包语音"
            << "SRT" << false << true
            << "豆包语音需要 API Key（新版控制台），或 APP ID 与 Access Token（旧版控制台）。"
               "可在“设置→云配置…”中设置。"
            << "SRT"
            << "";
    }

    void startChecksRefuseInOrder() {
        QFETCH(QString, provider);
        QFETCH(QString, fmt);
        QFETCH(bool, override_on);
        QFETCH(bool, with_media);
        QFETCH(QString, message);
        QFETCH(QString, fmt_after);
        QFETCH(QString, saved_fmt);

        auto tab = make_tab();
        if (with_media) {
            make_tone_wav(m_env->dir() / "a.wav");
            tab->on_drop({utf8_of(m_env->dir() / "a.wav")});
        }
        user_select(tab->cmb_provider(), provider);
        // Comes after the provider is chosen, so that the row's format is what start_asr() finds.
        tab->cmb_fmt()->set_value(fmt);
        // Set the flag without its reaction, as a stored choice would be.
        tab->chk_txt_override()->blockSignals(true);
        tab->chk_txt_override()->setChecked(override_on);
        tab->chk_txt_override()->blockSignals(false);
        // Taken after the provider switch, which has already saved a provider and a model; the
        // comparison below then shows what the refused start wrote.
        const SettingsMap before = read_cfg_file();

        tab->start_asr();

        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].kind, QString("info"));
        QCOMPARE(m_dialogs->calls[0].title, QString("提示"));
        QCOMPARE(m_dialogs->calls[0].text, message);
        QCOMPARE(tab->cmb_fmt()->value(), fmt_after);
        SettingsMap expected = before;
        // A refused start may change this one key at most; the other choices are saved when a job
        // really begins.
        if (!saved_fmt.isEmpty())
            expected["last_output_fmt"] = saved_fmt.toStdString();
        QCOMPARE(read_cfg_file().dump(), expected.dump());
        QVERIFY(tab->btn_start()->isEnabled());
        QVERIFY(!tab->btn_stop()->isEnabled());
        // The refusal has to come before a provider is created.
        QCOMPARE(m_control->created.load(), 0);
    }

    // A provider that cannot serve an option greys it, saying why; the tick
    // stays for the next provider that can.
    void optionsFollowTheProvider() {
        write_text(CFG_FILE, R"({"last_provider":"豆包语音","speaker_labels":true,)"
                             R"("txt_override_enabled":true})");
        auto tab = make_tab();
        QCheckBox* speakers = tab->options()->chk_speakers();
        QCheckBox* txt = tab->chk_txt_override();
        QCOMPARE(speakers->text(), QString("区分说话人"));
        QVERIFY(speakers->isEnabled() && speakers->isChecked());
        QVERIFY(txt->isEnabled() && txt->isChecked());
        // These two report what a job would use, that is ticked and enabled, while the boxes keep
        // what the user chose. With Aliyun both boxes stay ticked but both calls give false.
        QVERIFY(tab->options()->speaker_labels());
        QVERIFY(tab->options()->txt_override_on());

        user_select(tab->cmb_provider(), "阿里云");
        QVERIFY(!speakers->isEnabled() && speakers->isChecked());
        QVERIFY(!txt->isEnabled() && txt->isChecked());
        QVERIFY(!tab->options()->speaker_labels());
        QVERIFY(!tab->options()->txt_override_on());
        QVERIFY(speakers->toolTip().contains("只有豆包语音可以区分说话人"));
        QVERIFY(txt->toolTip().contains("不能用 TXT 文稿生成字幕"));

        user_select(tab->cmb_provider(), "腾讯云");
        // The two options follow different provider sets: Doubao has both, Tencent the transcript
        // only, Aliyun neither.
        QVERIFY(!speakers->isEnabled() && txt->isEnabled());
        QCOMPARE(txt->text(), QString("使用TXT生成SRT（豆包、腾讯）"));

        user_select(tab->cmb_provider(), "豆包语音");
        QVERIFY(speakers->isEnabled() && txt->isEnabled());
    }

    // A greyed transcript option is no reason to refuse the start, and the
    // job runs without it; the speaker tick is stored as shown but reaches
    // the job only where the provider has speakers.
    void greyedOptionsNeitherRefuseNorReachTheJob() {
        // No provider is stored, so the tab starts with Baidu, which has its keys but supports
        // neither option. The override is on without a TXT path, which would refuse the start if
        // the greyed tick counted.
        write_text(CFG_FILE, R"({"speaker_labels":true,"txt_override_enabled":true})");
        make_tone_wav(m_env->dir() / "talk.wav");
        auto tab = make_tab();
        tab->on_drop({utf8_of(m_env->dir() / "talk.wav")});
        user_select(tab->cmb_fmt(), "SRT");
        tab->start_asr();
        // The start button comes back when the job is over. The wait keeps the event loop running,
        // which lets the job's reports reach the window.
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QVERIFY(m_dialogs->calls.empty());
        QCOMPARE(QString::fromStdString(tab->status()), QString("完成：成功 1，失败 0"));
        QVERIFY(read_text(m_env->dir() / "talk.srt").find("第0段") != std::string::npos);
        {
            // The provider's copy of the settings is filled in during the job, so it is read under
            // the lock.
            const std::lock_guard lock(m_control->mutex);
            // The job gets false while the file below keeps true: the stored tick is the user's
            // wish, not the value used with this provider.
            QCOMPARE(m_control->last_cfg["speaker_labels"], SettingsMap(false));
        }
        QCOMPARE(read_cfg_file()["speaker_labels"], SettingsMap(true));
    }

    void oneTxtFileForSeveralMediaFilesIsRefused() {
        make_tone_wav(m_env->dir() / "a.wav");
        make_tone_wav(m_env->dir() / "b.wav");
        // The TXT file exists, so the refusal comes from pairing one file with two recordings and
        // not from a bad path.
        write_text(m_env->dir() / "a.txt", "第一句\n");
        auto tab = make_tab();
        tab->on_drop({utf8_of(m_env->dir() / "a.wav"), utf8_of(m_env->dir() / "b.wav")});
        user_select(tab->cmb_provider(), "豆包语音");
        tab->ent_txt_path()->setText(to_qstring(utf8_of(m_env->dir() / "a.txt")));
        // The box's signals are not blocked here, so its reaction runs as it would after a click.
        tab->chk_txt_override()->setChecked(true);
        // Doubao's keys are missing as well, but a single box about the TXT file appears: that
        // check precedes the credentials check.
        tab->start_asr();
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(
            m_dialogs->calls[0].text,
            QString("多个文件时请选择存放同名 TXT 文稿的文件夹（每个文件用与之同名的 .txt）。"));
        QCOMPARE(m_control->created.load(), 0);
    }

    // The line under the provider row names the provider while it lacks its
    // keys by the start checks' judgement (the store, the file, the
    // environment); its link opens the configuration window on that tab, and
    // a save that gives the keys takes the line away.
    void keysHintShowsUntilTheProviderHasItsKeys() {
        EnvGuard env;
        env.set("QIRAVOX_ALIYUN_TOKEN", "token-from-the-environment");
        // Aliyun's credentials are split between two sources, the app key in the file and the
        // token in the environment, so the hint stays hidden only if both are consulted.
        write_text(CFG_FILE, R"({"aliyun_appkey":"app-1"})");
        auto tab = make_tab();
        KeysHint* hint = tab->keys_hint();
        // Baidu's keys are in the store.
        QTRY_VERIFY(!hint->text().isEmpty());
        // Being hidden proves nothing until the provider has been judged. The text is filled in by
        // that judgement even when the keys are complete, which is why the wait above is on the
        // text.
        QVERIFY(hint->isHidden());

        user_select(tab->cmb_provider(), "腾讯云");
        // The tab is never shown in this test, so isVisible() would be false regardless;
        // isVisibleTo() tells whether the hint would show along with the tab.
        QTRY_VERIFY(hint->isVisibleTo(tab.get()));
        QCOMPARE(QTextDocumentFragment::fromHtml(hint->text()).toPlainText(),
                 QString("尚未填写腾讯云的密钥：设置 → 云配置…"));

        user_select(tab->cmb_provider(), "阿里云");
        // Checked before the event loop runs again: the line about Tencent must go at once and not
        // linger until Aliyun has been judged. It is checked again after the judgement.
        QVERIFY(hint->isHidden());
        QTRY_VERIFY(hint->text().contains("阿里云"));
        QVERIFY(hint->isHidden());

        user_select(tab->cmb_provider(), "腾讯云");
        QTRY_VERIFY(hint->isVisibleTo(tab.get()));
        emit hint->linkActivated("cloud-config");
        CloudConfigDialog* dlg = nullptr;
        // The window appears through the event loop, so the search is repeated until it succeeds.
        // The extra parentheses make the assignment a value that can be compared.
        QTRY_VERIFY((dlg = tab->findChild<CloudConfigDialog*>()) != nullptr);
        QCOMPARE(dlg->tabs()->tabText(dlg->tabs()->currentIndex()), QString("腾讯云"));
        dlg->entry("tencent_secretid")->setText("AKIDtyped");
        dlg->entry("tencent_secretkey")->setText("typed-secret-key");
        dlg->on_save();
        // Saving leads to a new judgement that arrives later, hence the wait.
        QTRY_VERIFY(hint->isHidden());
        // The typed key must have reached the secret store and not just the dialog.
        QCOMPARE(m_env->secrets().entries()["tencent_secretkey"], std::string("typed-secret-key"));
    }

    // Either way of the Doubao console lets a job start. Without either, a
    // keyring that would not give the key is named in the refusal.
    void doubaoStartNeedsEitherCredentials_data() {
        QTest::addColumn<QString>("app_id"); // in the file
        QTest::addColumn<QString>("stored_token");
        QTest::addColumn<QString>("stored_key");
        QTest::addColumn<bool>("key_unreadable");
        QTest::addColumn<QString>("refusal"); // "": the job starts
        const QString missing = "豆包语音需要 API Key（新版控制台），或 APP ID 与 Access Token"
                                "（旧版控制台）。";
        const QString hint = "可在“设置→云配置…”中设置。";
        QTest::newRow("new console key") << ""
                                         << ""
                                         << "key-1" << false << "";
        QTest::newRow("old console pair") << "app-1"
                                          << "tok-1"
                                          << "" << false << "";
        QTest::newRow("token without APP ID") << ""
                                              << "tok-1"
                                              << "" << false << missing + hint;
        QTest::newRow("key unreadable")
            << "app-1"
            << ""
            << "" << true
            << missing + "系统凭据存储当前无法读取，保存在其中的密钥暂时用不了。" + hint;
    }

    void doubaoStartNeedsEitherCredentials() {
        QFETCH(QString, app_id);
        QFETCH(QString, stored_token);
        QFETCH(QString, stored_key);
        QFETCH(bool, key_unreadable);
        QFETCH(QString, refusal);
        SettingsMap cfg = SettingsMap::object();
        cfg["doubao_app_id"] = app_id.toStdString();
        save_cfg(cfg);
        // An empty column leaves the entry out of the store altogether instead of storing an empty
        // string.
        if (!stored_token.isEmpty())
            m_env->secrets().set("doubao_access_token", stored_token.toStdString());
        if (!stored_key.isEmpty())
            m_env->secrets().set("doubao_api_key", stored_key.toStdString());
        // Set before the tab exists, so its first look at the keys already meets the failure; the
        // other rows pass false.
        m_env->secrets().set_failing("doubao_api_key", key_unreadable);
        make_tone_wav(m_env->dir() / "a.wav");
        auto tab = make_tab();
        tab->on_drop({utf8_of(m_env->dir() / "a.wav")});
        user_select(tab->cmb_provider(), "豆包语音");

        tab->start_asr();
        if (!refusal.isEmpty()) {
            QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
            QCOMPARE(m_dialogs->calls[0].title, QString("提示"));
            QCOMPARE(m_dialogs->calls[0].text, refusal);
            QVERIFY(tab->btn_start()->isEnabled());
            QCOMPARE(m_control->created.load(), 0);
            return;
        }
        // An accepted start disables the button before start_asr() returns. Without this check the
        // wait below could succeed on a button that had never been disabled.
        QVERIFY(!tab->btn_start()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QVERIFY(m_dialogs->calls.empty());
        QCOMPARE(m_control->created.load(), 1);
    }

    void wholeJobRunsThroughTheWindow() {
        make_tone_wav(m_env->dir() / "talk.wav");
        auto tab = make_tab();
        tab->on_drop({utf8_of(m_env->dir() / "talk.wav")});
        user_select(tab->cmb_fmt(), "SRT");
        user_select(tab->cmb_lang(), "中文(zh)");
        tab->start_asr();
        QVERIFY(!tab->btn_start()->isEnabled());
        QVERIFY(tab->btn_stop()->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QVERIFY(!tab->btn_stop()->isEnabled());
        QCOMPARE(QString::fromStdString(tab->status()), QString("完成：成功 1，失败 0"));

        const QString media = to_qstring(utf8_of(m_env->dir() / "talk.wav"));
        const QString srt = to_qstring(utf8_of(m_env->dir() / "talk.srt"));
        // The whole log is compared, so an extra or missing line fails the test: one line for the
        // drop, one for the speech segments and one for the finished file.
        QCOMPARE(log_lines(tab->log()->toPlainText()),
                 QStringList({"[DND] 已添加 1 个文件；当前共 1 个。", "[INFO] 发现语音段 2 段。",
                              "[DONE] " + media + " → " + srt}));
        // The maximum of 2 comes from the two speech segments and stays after the job, while the
        // value goes back to 0.
        QCOMPARE(tab->pb()->value(), 0);
        QCOMPARE(tab->pb()->maximum(), 2);
        QVERIFY(m_dialogs->calls.empty());
        const std::string out = read_text(m_env->dir() / "talk.srt");
        QVERIFY(out.find("第0段") != std::string::npos);
        QVERIFY(out.find("第1段") != std::string::npos);
        // The temporary WAV made for the job must not be left beside the recording.
        QVERIFY(!has_tmp_wav_of(m_env->dir(), "talk"));

        // The start saves the full set of choices, including ones never touched here, such as the
        // override and the two subtitle options with their defaults.
        const SettingsMap cfg = read_cfg_file();
        QCOMPARE(cfg["last_output_fmt"].get<std::string>(), std::string("SRT"));
        QCOMPARE(cfg["last_language"].get<std::string>(), std::string("中文(zh)"));
        QCOMPARE(cfg["txt_override_enabled"], SettingsMap(false));
        QCOMPARE(cfg["txt_override_path"].get<std::string>(), std::string(""));
        QCOMPARE(cfg["subtitle_max_chars"], SettingsMap(0));
        QCOMPARE(cfg["subtitle_strip_punct"], SettingsMap(false));
    }

    void skipExistingChoiceIsStoredAndSkipsFinishedFiles() {
        make_tone_wav(m_env->dir() / "talk.wav");
        make_tone_wav(m_env->dir() / "new.wav");
        auto tab = make_tab();
        QVERIFY(!tab->chk_skip_existing()->isChecked());
        QCOMPARE(tab->chk_skip_existing()->text(), QString("跳过已完成的文件"));
        // talk.wav was done by an earlier run.
        tab->on_drop({utf8_of(m_env->dir() / "talk.wav")});
        user_select(tab->cmb_fmt(), "SRT");
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        // Kept so that the second run can be shown to have left the skipped file's output
        // unchanged.
        const std::string earlier = read_text(m_env->dir() / "talk.srt");
        tab->on_drop({utf8_of(m_env->dir() / "talk.wav"), utf8_of(m_env->dir() / "new.wav")});
        tab->chk_skip_existing()->setChecked(true);
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);

        // The counts add up to two files, so talk.wav, dropped a second time, is counted once and
        // as skipped, not as a success.
        QCOMPARE(QString::fromStdString(tab->status()), QString("完成：成功 1，失败 0，跳过 1"));
        QVERIFY(log_lines(tab->log()->toPlainText())
                    .contains("[SKIP] " + to_qstring(utf8_of(m_env->dir() / "talk.wav")) + " → " +
                              to_qstring(utf8_of(m_env->dir() / "talk.srt"))));
        QCOMPARE(read_text(m_env->dir() / "talk.srt"), earlier);
        // One provider for the first run and one for the second; the skipped file adds none.
        QCOMPARE(m_control->created.load(), 2);
        QCOMPARE(read_cfg_file()["skip_existing"], SettingsMap(true));
        // The first tab is gone before the next is made, so the tick seen there can only come from
        // the settings file.
        tab.reset();
        QVERIFY(make_tab()->chk_skip_existing()->isChecked());
    }

    void readableCueChoicesAreStoredAndReachTheJob() {
        // A width outside the list (written by hand) is shown and used as it is.
        write_text(CFG_FILE, R"({"subtitle_max_chars":2,"subtitle_strip_punct":true})");
        make_tone_wav(m_env->dir() / "talk.wav");
        auto tab = make_tab();
        QCOMPARE(tab->cmb_max_chars()->value(), QString("2"));
        QVERIFY(tab->chk_strip_punct()->isChecked());

        tab->on_drop({utf8_of(m_env->dir() / "talk.wav")});
        user_select(tab->cmb_fmt(), "VTT");
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);

        // "第0段" is wider than 2 characters: each segment gives two cues.
        const std::string vtt = read_text(m_env->dir() / "talk.vtt");
        // The blank line after the text closes the cue, so 第0 has to be the cue's entire text and
        // not the start of a longer line.
        QVERIFY(vtt.find("\n第0\n\n") != std::string::npos);
        QVERIFY(vtt.find("\n段\n\n") != std::string::npos);
        // Two segments of two cues each are numbered 1 to 4, so a cue 4 exists only if both were
        // split.
        QVERIFY(vtt.find("\n4\n") != std::string::npos);
        const SettingsMap cfg = read_cfg_file();
        QCOMPARE(cfg["last_output_fmt"].get<std::string>(), std::string("VTT"));
        QCOMPARE(cfg["subtitle_max_chars"], SettingsMap(2));
        QCOMPARE(cfg["subtitle_strip_punct"], SettingsMap(true));

        // Like the other choices, they are saved when a job starts.
        const std::string before = read_text(CFG_FILE);
        user_select(tab->cmb_max_chars(), "20");
        tab->chk_strip_punct()->setChecked(false);
        QCOMPARE(read_text(CFG_FILE), before);
    }

    void stopDuringJobShowsStoppingThenSummary() {
        make_tone_wav(m_env->dir() / "a.wav");
        make_tone_wav(m_env->dir() / "b.wav");
        auto tab = make_tab();
        // The folder itself is dropped. It is expanded into its two recordings, and the settings
        // file beside them is not taken as media.
        tab->on_drop({utf8_of(m_env->dir())});
        QCOMPARE(tab->media_paths().size(), std::size_t{2});
        // Has to be set before the start, since the job may reach the provider at any moment
        // afterwards.
        m_control->wait_for_stop = true;
        tab->start_asr();
        // Waits until a recognition is under way; a stop that came sooner would find no file in
        // progress and no partial result to keep.
        QTRY_VERIFY_WITH_TIMEOUT(m_control->entered.load(), 20000);

        tab->stop_now();
        QCOMPARE(QString::fromStdString(tab->status()), QString("停止中…"));
        QVERIFY(!tab->btn_stop()->isEnabled());
        // The start button stays disabled while the old job winds down, so a second one cannot
        // begin beside it.
        QVERIFY(!tab->btn_start()->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QVERIFY(!tab->btn_stop()->isEnabled());
        // The file in recognition keeps what it has as a partial result and
        // counts neither way; the next is not begun.
        QCOMPARE(QString::fromStdString(tab->status()),
                 QString("已停止：成功 0，失败 0，未处理 1"));
        QVERIFY(log_lines(tab->log()->toPlainText())
                    .last()
                    .startsWith("[INFO] 已停止，部分结果已写入 "));
        QCOMPARE(m_control->created.load(), 1);
    }

    void failedFileIsLoggedAndCounted() {
        // The extension gets the file into the list; its content then fails when the job tries to
        // decode it.
        write_text(m_env->dir() / "broken.mp3", "not audio");
        auto tab = make_tab();
        tab->on_drop({utf8_of(m_env->dir() / "broken.mp3")});
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QCOMPARE(QString::fromStdString(tab->status()), QString("完成：成功 0，失败 1"));
        const QStringList lines = log_lines(tab->log()->toPlainText());
        // lines[0] is the drop; ffmpeg's message may span several lines.
        QVERIFY(lines.size() >= 2);
        // The path and the full-width colon come first, so the test does not depend on the wording
        // of the error that follows.
        const QString prefix = "[FAIL] " + to_qstring(utf8_of(m_env->dir() / "broken.mp3")) + "：";
        QVERIFY2(lines[1].startsWith(prefix), qPrintable(lines[1]));
    }

    void reportingFromAnotherThreadKeepsOrder() {
        auto tab = make_tab();
        std::thread worker([&] {
            // Lines and statuses are sent off the GUI thread, which must not touch the widgets
            // directly.
            for (int i = 0; i < 200; ++i)
                tab->log_print("[INFO] " + std::to_string(i));
            tab->set_status("甲");
            tab->set_status("乙");
        });
        worker.join();
        // The worker has finished, yet nothing shows: its lines wait for this thread's event loop,
        // which has not run since. The wait below lets them through.
        QVERIFY(tab->log()->toPlainText().isEmpty());
        QTRY_COMPARE(log_lines(tab->log()->toPlainText()).size(), 200);
        const QStringList lines = log_lines(tab->log()->toPlainText());
        // The count alone would miss swapped lines, so each is compared with its own number.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(lines[i], QString("[INFO] %1").arg(i));
        QCOMPARE(QString::fromStdString(tab->status()), QString("乙"));
    }

    // A settings path that cannot be read: one box with the reason once
    // the window is up, and every save refused with it.
    void unreadableSettingsFileIsShownAndEverySaveRefused() {
        // A directory in the file's place makes reading fail whatever the user's permissions are,
        // so the test also holds when run as root.
        std::filesystem::create_directory(CFG_FILE);
        auto tab = make_tab();
        // Boxes about refused saves may come before this one, so it is searched for by title and
        // not by position.
        QTRY_VERIFY(std::any_of(m_dialogs->calls.begin(), m_dialogs->calls.end(),
                                [](const DialogCall& c) { return c.title == "设置文件无法读取"; }));
        const QString reason = QString("无法读取设置文件 %1：Is a directory").arg(CFG_FILE);
        int unreadable_boxes = 0;
        int save_boxes = 0;
        for (const DialogCall& call : m_dialogs->calls) {
            QCOMPARE(call.kind, QString("error"));
            QVERIFY2(call.text.startsWith(reason), qPrintable(call.text));
            // A comparison adds 0 or 1. The box on reading must appear exactly once, while the
            // number of refused saves is left open.
            unreadable_boxes += call.title == "设置文件无法读取";
            save_boxes += call.title == "保存失败";
        }
        QCOMPARE(unreadable_boxes, 1);
        QVERIFY(save_boxes > 0);
        // The directory must still be there with nothing written into it.
        QVERIFY(std::filesystem::is_empty(CFG_FILE));
    }

    // A settings file with one hand-edit mistake: the start keeps a copy of
    // it before its writes replace it, and says so once in a box.
    void damagedSettingsFileIsKeptAndTheUserTold() {
        const std::string damaged = "{\n  \"baidu_appid\": \"12345\",\n}";
        write_text(CFG_FILE, damaged);
        auto tab = make_tab();
        // Set after construction but still in time, because the question is asked only once the
        // event loop runs. Answering yes leads to the second recorded call, the opening of the
        // folder.
        m_dialogs->next_answer = true;
        QTRY_COMPARE(m_dialogs->calls.size(), std::size_t{2});
        QCOMPARE(m_dialogs->calls[0].kind, QString("ask"));
        QCOMPARE(m_dialogs->calls[0].title, QString("设置文件已损坏"));
        QVERIFY2(m_dialogs->calls[0].text.contains("第 3 行第 1 列不是有效的 JSON"),
                 qPrintable(m_dialogs->calls[0].text));
        // 打开所在文件夹 opens the folder of the file and its copy.
        QCOMPARE(m_dialogs->calls[1].kind, QString("open"));
        QCOMPARE(m_dialogs->calls[1].text, to_qstring(utf8_of(std::filesystem::current_path())));

        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(m_env->dir())) {
            // The end of the copy's name is not known beforehand, so the folder is searched by
            // prefix.
            if (entry.path().filename().string().starts_with("cloud_asr_config.json.damaged-"))
                copies.push_back(entry.path());
        }
        QCOMPARE(copies.size(), std::size_t{1});
        QCOMPARE(read_text(copies[0]), damaged);
        // The box must name the very copy that was found, so that the user can locate it.
        QVERIFY(m_dialogs->calls[0].text.contains(to_qstring(copies[0].filename().string())));
        // The new file holds just the start-up writes; the old baidu_appid is not carried over and
        // survives in the copy.
        QCOMPARE(object_keys(read_cfg_file()),
                 (std::vector<std::string>{"last_model", "last_provider"}));

        // The next start finds a good file: no second copy, no second box.
        tab.reset();
        tab = make_tab();
        // The absence of a box cannot be waited for, so the event loop gets a moment in which a
        // late one would show up. The recorded calls are shared by both tabs, so the count stays
        // at two.
        QTest::qWait(150);
        QCOMPARE(m_dialogs->calls.size(), std::size_t{2});
    }

    void mainWindowHasTitleTabAndSettingsMenu() {
        // Takes the real provider factory, since no job is started here.
        MainWindow window(m_dialogs, make_provider);
        QCOMPARE(window.windowTitle(), QString("Qiravox ") + QIRAVOX_VERSION);
        QCOMPARE(window.size(), QSize(900, 640));
        auto* tabs = qobject_cast<QTabWidget*>(window.centralWidget());
        QVERIFY(tabs != nullptr);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QString("生成字幕"));
        QMenu* menu = window.tab()->settings_menu();
        QCOMPARE(window.menuBar()->actions().size(), 1);
        QCOMPARE(window.menuBar()->actions()[0]->text(), QString("设置"));
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions()[0]->text(), QString("云配置…"));
        // The order matters beyond this window: the token command's tests trigger it by its index,
        // 1.
        QCOMPARE(menu->actions()[1]->text(), QString("尝试用阿里 AK/SK 获取 Token"));
        QCOMPARE(menu->actions()[2]->text(), QString("打开日志目录"));
        QVERIFY(!menu->isTearOffEnabled());
    }
};

QTEST_MAIN(AsrTabTest)
#include "test_asr_tab.moc"
