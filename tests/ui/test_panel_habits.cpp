// What a daily user of the panel relies on: the list cannot change under a
// running job, a stop names the files never begun, the wheel leaves an
// unfocused drop-down alone, Enter presses the focused button, closing
// during a batch asks first, failed entries can be retried, results go
// beside their own media unless a folder was chosen, and a missing chosen
// folder is created on request.
#include "ui/asr_tab.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/work_list.h"
#include "ui_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

namespace {

QString q(const std::filesystem::path& p) {
    return to_qstring(utf8_of(p));
}

// Reads the state from the item's data, not from its visible text. The row must exist, as item()
// gives null for one out of range and the result is used unchecked.
QString state_of(const WorkList* list, int row) {
    return list->item(row)->data(WorkList::STATE_ROLE).toString();
}

// Sends one notch downwards (-120 in Qt's eighths of a degree is 15 degrees) to the middle of the
// widget. sendEvent delivers before it returns, so a caller can compare values on the next line
// without waiting.
void wheel_over(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// QtTest runs init() and cleanup() around each test slot. The slots steer the panel through the
// two shared fakes: they set next_answer or wait_for_stop before the step that needs it, and read
// calls, entered or created afterwards.
class PanelHabitsTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiTestEnv> m_env;
    std::shared_ptr<FakeDialogs> m_dialogs;
    std::shared_ptr<FakeProviderControl> m_control;

    // The window gets the same fakes the test holds, so a flag set after this call still reaches
    // the panel. The caller owns the window; as a local of the test slot it is gone before
    // cleanup() drops m_env.
    std::unique_ptr<MainWindow> shown_window() {
        return shown_main_window(m_dialogs, fake_provider_factory(m_control));
    }

  private slots:
    // New fakes for each test start the counts afresh, which checks such as calls.size() == 1 or
    // created == 0 depend on.
    void init() {
        m_env = std::make_unique<UiTestEnv>();
        m_env->give_baidu_keys();
        m_dialogs = std::make_shared<FakeDialogs>();
        m_control = std::make_shared<FakeProviderControl>();
    }
    void cleanup() { m_env.reset(); }

    void listRefusesChangesDuringARunAndAStopNamesWhatWasNotBegun() {
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            make_tone_wav(m_env->dir() / name);
        auto window = shown_window();
        ASRTab* tab = window->tab();
        tab->on_drop({utf8_of(m_env->dir())});
        const std::vector<std::string> listed = tab->media_paths();
        QCOMPARE(listed.size(), std::size_t{3});
        // Set before the start, so that the job is held from the moment it gets to the provider.
        // Waiting for entered then makes sure that the refusals below are tried against a job that
        // is really running.
        m_control->wait_for_stop = true;
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(m_control->entered.load(), 20000);

        WorkList* list = tab->drop_zone();
        // With a row selected, a disabled remove action can be put down to the running job and not
        // to an empty selection.
        list->item(1)->setSelected(true);
        QVERIFY(!list->remove_action()->isEnabled());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        tab->remove_media_rows({1});
        tab->clear_media();
        // Made only now, because the folder dropped at the start would have brought it into the
        // list.
        make_tone_wav(m_env->dir() / "late.wav");
        tab->on_drop({utf8_of(m_env->dir() / "late.wav")});
        QCOMPARE(tab->media_paths(), listed);
        QCOMPARE(list->count(), 3);
        QCOMPARE(log_lines(tab->log()->toPlainText()).last(),
                 QString("[INFO] 任务进行中，列表不能修改。"));
        for (const QString text : {"添加文件...", "添加文件夹...", "清空列表"}) {
            for (QPushButton* button : tab->findChildren<QPushButton*>()) {
                if (button->text() == text)
                    QVERIFY2(!button->isEnabled(), qPrintable(text));
            }
        }

        tab->stop_now();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        // Of the three files only the first was begun. Its partial result counts neither as done
        // nor as failed, so the numbers add up to 2 and not to 3.
        QCOMPARE(QString::fromStdString(tab->status()),
                 QString("已停止：成功 0，失败 0，未处理 2"));
        // Compares the first four characters only, since the name of the partial result may follow
        // the state.
        QCOMPARE(state_of(list, 0).left(4), QString("部分完成"));
        QCOMPARE(state_of(list, 1), QString("未处理"));
        QCOMPARE(state_of(list, 2), QString("未处理"));
        // Editable again; a change of the list retires the job's summary.
        tab->remove_media_rows({2});
        QCOMPARE(tab->media_paths().size(), std::size_t{2});
        QCOMPARE(QString::fromStdString(tab->status()), QString("就绪"));
    }

    void wheelChangesADropDownOnlyWhenItHasTheFocus() {
        auto window = shown_window();
        ASRTab* tab = window->tab();
        ReadOnlyCombo* fmt = tab->cmb_fmt();
        ReadOnlyCombo* provider = tab->cmb_provider();
        const QString fmt_before = fmt->value();
        const QString provider_before = provider->value();
        // Puts the focus on a widget that is neither of the drop-downs before the wheel is turned
        // over them.
        tab->btn_start()->setFocus();
        const std::string cfg_before = read_text(CFG_FILE);
        wheel_over(fmt);
        wheel_over(provider);
        // With the pointer over the text, the event goes to the inner line edit and not to the
        // combo itself, so this route needs its own check.
        wheel_over(fmt->lineEdit());
        QCOMPARE(fmt->value(), fmt_before);
        QCOMPARE(provider->value(), provider_before);
        QCOMPARE(read_text(CFG_FILE), cfg_before);

        // The counterpart with focus: without it, a drop-down that ignored the wheel altogether
        // would pass.
        fmt->setFocus();
        QTRY_VERIFY(fmt->hasFocus());
        wheel_over(fmt);
        QVERIFY(fmt->value() != fmt_before);
    }

    void enterPressesTheFocusedButtonAndTheShortcutsWork() {
        auto window = shown_window();
        ASRTab* tab = window->tab();
        QPushButton* folder = nullptr;
        for (QPushButton* button : tab->findChildren<QPushButton*>()) {
            if (button->text() == "添加文件夹...")
                folder = button;
        }
        QVERIFY(folder != nullptr);
        folder->setFocus();
        QTRY_VERIFY(folder->hasFocus());
        QTest::keyClick(folder, Qt::Key_Return);
        // The number of dialogs grows by one with each key press (1, 2, 3), so calls.back() is
        // known to belong to the key just sent.
        QTRY_COMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls.back().kind, QString("dir"));

        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(m_dialogs->calls.size(), std::size_t{2});
        QCOMPARE(m_dialogs->calls.back().kind, QString("files"));
        // Nothing has been added to the list, so the start shortcut shows itself by the message
        // that asks for a file.
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(m_dialogs->calls.size(), std::size_t{3});
        QCOMPARE(m_dialogs->calls.back().text, QString("请先选择音/视频文件"));
    }

    void anEmptyCustomModelIdIsRefusedAtTheStart() {
        make_tone_wav(m_env->dir() / "a.wav");
        // Has to be in place before the window is made, so that the panel comes up with the custom
        // model chosen and no ID filled in.
        write_text(CFG_FILE, R"({"last_model":"自定义模型ID"})");
        auto window = shown_window();
        ASRTab* tab = window->tab();
        tab->on_drop({utf8_of(m_env->dir() / "a.wav")});
        tab->start_asr();
        // Read without waiting: the refusal comes within start_asr() itself, before a provider is
        // created.
        QCOMPARE(m_dialogs->calls.back().text, QString("请填写自定义模型ID。"));
        QVERIFY(tab->btn_start()->isEnabled());
        QCOMPARE(m_control->created.load(), 0);
    }

    void closingDuringABatchAsksAndStopsFirst() {
        make_tone_wav(m_env->dir() / "a.wav");
        auto window = shown_window();
        ASRTab* tab = window->tab();
        tab->on_drop({utf8_of(m_env->dir() / "a.wav")});
        m_control->wait_for_stop = true;
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(m_control->entered.load(), 20000);

        // Answering no must leave both the window and the job alone; the start button still being
        // disabled shows that the job goes on.
        m_dialogs->next_answer = false;
        window->close();
        QCOMPARE(m_dialogs->calls.back().kind, QString("ask"));
        QCOMPARE(m_dialogs->calls.back().text, QString("任务正在进行，停止并退出？"));
        QVERIFY(window->isVisible());
        QVERIFY(!tab->btn_start()->isEnabled());

        m_dialogs->next_answer = true;
        window->close();
        // Closing is not finished when close() returns: the window goes once the job has stopped,
        // hence the wait. The window object outlives its hiding, so its log can still be read
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
        QVERIFY(std::filesystem::exists(m_env->dir() / "a.partial.txt"));
        QVERIFY(log_lines(tab->log()->toPlainText())
                    .join('\n')
                    .contains("[INFO] 已停止，部分结果已写入"));
    }

    void failedEntriesCanBeRetriedAndTheirReasonCopied() {
        make_tone_wav(m_env->dir() / "a.wav");
        // Plain text under a media name, which makes this entry fail while a.wav succeeds. The
        // rows used below rely on a.wav being listed first.
        write_text(m_env->dir() / "b.mp4", "this is not a media file\n");
        auto window = shown_window();
        ASRTab* tab = window->tab();
        tab->on_drop({utf8_of(m_env->dir())});
        QCOMPARE(tab->media_paths().size(), std::size_t{2});
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        WorkList* list = tab->drop_zone();
        QCOMPARE(state_of(list, 1), QString("失败"));
        const QString reason = list->item(1)->data(WorkList::REASON_ROLE).toString();
        QVERIFY2(reason.startsWith("不是可识别的音视频文件，或文件已损坏："), qPrintable(reason));
        QVERIFY(list->item(1)->toolTip().startsWith(reason));

        list->item(1)->setSelected(true);
        QVERIFY(list->copy_reason_action()->isEnabled());
        list->copy_reason_action()->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), list->item(1)->text() + "：" + reason);
        // The selection is cleared first, so that the actions are judged for the finished entry
        // alone.
        list->clearSelection();
        list->item(0)->setSelected(true);
        QVERIFY(list->open_action()->isEnabled());
        QVERIFY(!list->copy_reason_action()->isEnabled());
        list->reveal_action()->trigger();
        QCOMPARE(m_dialogs->calls.back().kind, QString("open"));
        QCOMPARE(m_dialogs->calls.back().text, q(m_env->dir()));

        // Only the failed entry runs again.
        const int created = m_control->created.load();
        QVERIFY(list->retry_action()->isEnabled());
        list->retry_action()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        // The broken file fails before a provider is created, so the count stays as it was;
        // running a.wav again would have raised it. The summary likewise counts one file, not two.
        QCOMPARE(m_control->created.load(), created);
        QCOMPARE(QString::fromStdString(tab->status()), QString("完成：成功 0，失败 1"));
    }

    void resultsGoBesideTheirOwnMediaUnlessAFolderIsChosen() {
        for (const char* season : {"season1", "season2"}) {
            std::filesystem::create_directory(m_env->dir() / season);
            make_tone_wav(m_env->dir() / season / "ep01.wav");
        }
        auto window = shown_window();
        ASRTab* tab = window->tab();
        // Otherwise the second drop would replace the first instead of adding to it.
        tab->chk_clear_on_drop()->setChecked(false);
        tab->on_drop({utf8_of(m_env->dir() / "season2")});
        tab->on_drop({utf8_of(m_env->dir() / "season1")});
        QVERIFY(tab->ent_outdir()->text().isEmpty());
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QVERIFY(std::filesystem::exists(m_env->dir() / "season1" / "ep01.txt"));
        QVERIFY(std::filesystem::exists(m_env->dir() / "season2" / "ep01.txt"));
        // season2 was dropped first. If all results went to the folder of the first file, the
        // second ep01 would have ended up here under a numbered name.
        QVERIFY(!std::filesystem::exists(m_env->dir() / "season2" / "ep01 (2).txt"));

        // A chosen folder that is missing: 取消 starts nothing, 创建 makes it.
        const auto chosen = m_env->dir() / "out" / "subs";
        // Neither "out" nor "subs" exists yet, so agreeing has to create both levels.
        tab->ent_outdir()->setText(q(chosen));
        const int created = m_control->created.load();
        m_dialogs->next_answer = false;
        tab->start_asr();
        QCOMPARE(m_dialogs->calls.back().kind, QString("ask"));
        QCOMPARE(m_dialogs->calls.back().text, "输出目录不存在：" + q(chosen) + "。是否创建？");
        QVERIFY(tab->btn_start()->isEnabled());
        QCOMPARE(m_control->created.load(), created);
        m_dialogs->next_answer = true;
        tab->start_asr();
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QVERIFY(std::filesystem::exists(chosen / "ep01.txt"));
        // In one shared folder the two ep01 results collide, and the second gets a number instead
        // of overwriting the first.
        QVERIFY(std::filesystem::exists(chosen / "ep01 (2).txt"));
        QCOMPARE(tab->ent_outdir()->text(), q(chosen));
    }
};

QTEST_MAIN(PanelHabitsTest)
#include "test_panel_habits.moc"
