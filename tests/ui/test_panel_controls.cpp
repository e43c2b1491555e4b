// Using the window by mouse and keyboard: the drop-down lists open from a
// click on their text and stay open, Tab walks the controls in the order
// they are seen, the log takes no typing, and Qt's own texts are Chinese.
#include "ui/asr_tab.h"
#include "ui/cloud_config_dialog.h"
#include "ui/keys_hint.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/qt_translations.h"
#include "ui/read_only_combo.h"
#include "ui/work_list.h"
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

namespace {

// A press and a release on `target` at `pos`, sent to its window the way
// the window system delivers them, so an open popup receives the release.
void window_click(QWidget* target, QPoint pos) {
    // The window must have been shown before, since windowHandle() is null until the native window
    // exists.
    QWindow* window = target->window()->windowHandle();
    const QPoint at = target->mapTo(target->window(), pos);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // The release comes 60 ms after the press, which leaves time for a popup to open in between.
    QTest::mouseRelease(window, Qt::LeftButton, {}, at, 60);
}

// Clicks the entry `text` of the open list of `combo`.
void click_entry(QComboBox* combo, const QString& text) {
    QAbstractItemView* view = combo->view();
    const int row = combo->findText(text);
    // A failed check leaves only this helper; the calling test is marked as failed but runs on.
    QVERIFY2(row >= 0, qPrintable(text));
    // visualRect() is in viewport coordinates, and the open list is a window of its own. The point
    // is therefore mapped to that window, not to the one holding the combo.
    const QRect rect = view->visualRect(combo->model()->index(row, 0));
    QWidget* viewport = view->viewport();
    const QPoint at = viewport->mapTo(viewport->window(), rect.center());
    QTest::mouseClick(viewport->window()->windowHandle(), Qt::LeftButton, {}, at);
}

// What a focused control is, as a person would name it.
QString name_of(QWidget* w, ASRTab* tab) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* button = qobject_cast<QAbstractButton*>(p))
            return button->text();
        if (qobject_cast<QTabBar*>(p))
            return "tab bar";
        if (qobject_cast<QSpinBox*>(p))
            return "spin box";
        if (tab) {
            const std::vector<std::pair<QWidget*, QString>> known = {
                {tab->cmb_provider(), "云厂商"},
                {tab->cmb_model(), "模型"},
                {tab->cmb_lang(), "语言"},
                {tab->cmb_fmt(), "导出格式"},
                {tab->cmb_max_chars(), "最多字数"},
                {tab->drop_zone(), "文件列表"},
                {tab->ent_outdir(), "输出目录"},
                {tab->ent_txt_path(), "TXT文件"},
                {tab->log(), "日志"},
                {tab->ent_custom(), "自定义模型ID"},
                {tab->keys_hint(), "密钥提示"}};
            for (const auto& [widget, name] : known) {
                if (p == widget)
                    return name;
            }
        }
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return "entry:" + edit->objectName();
    return w->metaObject()->className();
}

// The controls Tab visits from `first` until it comes back to it.
QStringList tab_walk(QWidget* first, ASRTab* tab) {
    first->setFocus(Qt::TabFocusReason);
    QStringList names;
    // The cap ends the walk when focus never returns to the start, for instance because a control
    // keeps Tab for itself. The repeated names then fail the comparison.
    for (int i = 0; i < 60; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        const QString name = name_of(focused, tab);
        // The round is closed by name, not by widget, so the first control needs a name no other
        // one shares. Later duplicates are kept, as with the three "entry:" of the configuration
        // window.
        if (!names.isEmpty() && name == names.first())
            break;
        names << name;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return names;
}

} // namespace

class PanelControlsTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiTestEnv> m_env;
    std::shared_ptr<FakeDialogs> m_dialogs;

    std::unique_ptr<MainWindow> shown_window() {
        return shown_main_window(m_dialogs, ProviderFactory());
    }

  private slots:
    void init() {
        m_env = std::make_unique<UiTestEnv>();
        m_dialogs = std::make_shared<FakeDialogs>();
    }
    // Runs after failed tests too, so one test's settings do not reach the next.
    void cleanup() { m_env.reset(); }

    void dropDownListsOpenFromAClickOnTheirText() {
        auto window = shown_window();
        ASRTab* tab = window->tab();
        // The order counts: the model is picked while 阿里云 is already the provider.
        const std::vector<std::pair<ReadOnlyCombo*, QString>> lists = {
            {tab->cmb_provider(), "阿里云"},
            {tab->cmb_model(), "英文通用"},
            {tab->cmb_lang(), "日文(ja)"},
            {tab->cmb_fmt(), "SRT"},
            {tab->cmb_max_chars(), "20"}};
        for (const auto& [combo, choice] : lists) {
            QLineEdit* text = combo->lineEdit();
            window_click(text, text->rect().center());
            // Waiting past the double-click interval catches a list that opens and then closes
            // again, and keeps the next click from being taken as the second half of a double
            // click.
            QTest::qWait(QApplication::doubleClickInterval() + 100);
            QVERIFY2(combo->view()->isVisible(), qPrintable(choice));

            click_entry(combo, choice);
            QTRY_VERIFY(!combo->view()->isVisible());
            // Checked right after its own pick, before the next list is touched.
            QCOMPARE(combo->value(), choice);
        }
        // The choice of a provider went through its usual reaction.
        QCOMPARE(read_cfg_file()["last_provider"].get<std::string>(), std::string("阿里云"));
    }

    void spaceOpensADropDownList() {
        auto window = shown_window();
        ReadOnlyCombo* combo = window->tab()->cmb_lang();
        combo->setFocus();
        // The key goes to whatever holds the focus, which may be a widget inside the combo.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(combo->view()->isVisible());
        combo->hidePopup();
    }

    // On this 800 px screen the custom model id beside the model list makes
    // the options take their narrow arrangement; without it, the usual one.
    void tabWalksThePanelInTheOrderItIsSeen() {
        write_text(CFG_FILE, R"({"last_model":"自定义模型ID"})");
        auto window = shown_window();
        ASRTab* tab = window->tab();
        // No keys yet: the line on them shows, and its link takes Tab too.
        QTRY_VERIFY(tab->keys_hint()->isVisible());
        const QStringList head = {"tab bar",        "添加文件...", "添加文件夹...", "清空列表",
                                  "拖入时清空已选", "文件列表",    "输出目录",      "选择..."};
        const QStringList narrow = {
            "云厂商",           "模型",      "自定义模型ID", "语言",     "密钥提示",
            "跳过已完成的文件", "导出格式",  "去除句末标点", "最多字数", "TXT文件",
            "选择TXT...",       "文件夹...", "开始识别",     "日志"};
        auto* tabs = qobject_cast<QTabWidget*>(window->centralWidget());
        QCOMPARE(tab_walk(tabs->tabBar(), tab), head + narrow);

        tab->cmb_model()->setCurrentIndex(0);
        emit tab->cmb_model()->activated(0);
        QTRY_VERIFY(tab->ent_custom()->isHidden());
        const QStringList usual = {
            "云厂商",   "模型",       "语言",      "导出格式",         "密钥提示",
            "TXT文件",  "选择TXT...", "文件夹...", "跳过已完成的文件", "去除句末标点",
            "最多字数", "开始识别",   "日志"};
        QTRY_COMPARE(tab_walk(tabs->tabBar(), tab), head + usual);

        // The log takes no typing and hands Tab on.
        tab->log_print("[INFO] 一行");
        tab->log()->setFocus();
        QTest::keyClicks(tab->log(), "abc");
        QTest::keyClick(tab->log(), Qt::Key_Tab);
        QCOMPARE(tab->log()->toPlainText(), QString("[INFO] 一行\n"));
        QCOMPARE(QApplication::focusWidget(), tabs->tabBar());

        // Enter on the focused link opens the configuration window.
        tab->keys_hint()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tab->keys_hint(), Qt::Key_Return);
        QTRY_VERIFY(window->findChild<CloudConfigDialog*>() != nullptr);
        window->findChild<CloudConfigDialog*>()->close();
    }

    void tabWalksTheConfigurationWindowInTheOrderItIsSeen() {
        QPointer<CloudConfigDialog> dlg =
            new CloudConfigDialog(nullptr, SettingsSnapshot{}, m_dialogs);
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        const QStringList expected = {"spin box", "QComboBox", "tab bar",  "entry:", "entry:",
                                      "entry:",   "entry:",    "测试连接", "取消",   "保存"};
        QCOMPARE(tab_walk(dlg->parallel_spin(), nullptr), expected);
        dlg->close();
    }

    // The test below runs once for each row. An English system falls back to zh_CN, while zh_TW
    // keeps its own translation.
    void qtOwnTextsAreChinese_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("English system") << "en_US"
                                        << "zh_CN"
                                        << "取消";
        QTest::newRow("simplified Chinese") << "zh_CN"
                                            << "zh_CN"
                                            << "取消";
        QTest::newRow("traditional Chinese") << "zh_TW"
                                             << "zh_TW"
                                             << "取消";
    }

    void qtOwnTextsAreChinese() {
        QFETCH(QString, system);
        QFETCH(QString, loaded);
        QFETCH(QString, cancel);
        const QLocale used =
            install_qt_translations(*QCoreApplication::instance(), QLocale(system));
        QCOMPARE(used.name(), loaded);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        // translate() returns the source text when no translator knows it, so any difference
        // proves that a translation was found.
        QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != "Look in:");
    }
};

// Supplies main() with a QApplication. The moc file is included afterwards because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(PanelControlsTest)
#include "test_panel_controls.moc"
