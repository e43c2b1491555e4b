// The window at 200 % scaling (its own process, as the scale and the screens
// are fixed when the application starts): its smallest size keeps every
// control in view with the log and the file list taking the loss, and on a
// 1280×800 screen it fits, the panel scrolling to what does not.
#include "ui/asr_tab.h"
#include "ui/cloud_config_dialog.h"
#include "ui/elided_label.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/read_only_combo.h"
#include "ui/text_fit.h"
#include "ui/work_list.h"
#include "ui_test_support.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

namespace {

// Every visible control of `window` lies inside it and inside each of its
// visible ancestors, and is no smaller than it needs to be.
void expect_nothing_cut_off(QWidget* window) {
    const QRect bounds = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow())
            continue;
        // The parts of a spin box, a drop-down list or a scrolled view are
        // their own business.
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            part = part || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p) ||
                   qobject_cast<QAbstractScrollArea*>(p);
        if (part)
            continue;
        const QRect in_window(w->mapTo(window, QPoint(0, 0)), w->size());
        const QString name =
            w->metaObject()->className() + QString(" ") +
            (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
             : qobject_cast<QLabel*>(w)        ? qobject_cast<QLabel*>(w)->text()
                                               : QString());
        QVERIFY2(bounds.contains(in_window), qPrintable(name));
        const QSize need = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (w->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored)
            QVERIFY2(w->width() >= need.width(), qPrintable(name));
        QVERIFY2(w->height() >= need.height(), qPrintable(name));
    }
}

// The two screens of the test process (device pixels, shown at 200 %):
// 1280×800, and a taller one beside it.
const QRect LAPTOP(0, 0, 1280, 800);
const QRect TALL(1280, 0, 1280, 1200);

QScreen* screen_at(const QRect& device) {
    const QString name = device == LAPTOP ? "laptop" : "tall";
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

// A shown main window on `screen`, showing everything a running and an
// ended job add to it, with the custom model row shown as well.
std::unique_ptr<MainWindow> window_on(QScreen* screen) {
    write_text(CFG_FILE, R"({"last_model":"自定义模型ID"})");
    auto window = std::make_unique<MainWindow>(std::make_shared<FakeDialogs>(), ProviderFactory());
    window->move(screen->availableGeometry().topLeft());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window was not shown");
    ASRTab* tab = window->tab();
    tab->set_status("提取音频：一个名字相当长的课程录像文件（第三讲，完整版）.mp4");
    tab->lbl_batch()->setText("第 12/40 个文件，已用时 12:34，预计剩余 1:02:03");
    tab->lbl_batch()->show();
    tab->btn_open_outdir()->show();
    QCoreApplication::processEvents();
    return window;
}

// Shrinking rearranges the frames, which changes what the window needs:
// shrinks until it holds.
QSize shrink_to_minimum(QWidget* window) {
    QSize smallest;
    for (int i = 0; i < 5 && smallest != window->minimumSizeHint(); ++i) {
        smallest = window->minimumSizeHint();
        window->resize(smallest);
        QTest::qWait(50);
    }
    return smallest;
}

// The summary of a batch shows whole on the status line, beside the button
// that opens the output directory.
void expect_summary_whole(ASRTab* tab) {
    const QString summary = "完成：成功 12，失败 3";
    tab->set_status(summary.toStdString());
    tab->lbl_batch()->hide();
    QCoreApplication::processEvents();
    ElidedLabel* label = tab->lbl_status();
    QVERIFY2(label->contentsRect().width() >= text_width(label->font(), summary),
             qPrintable(QString::number(label->width())));
}

QString text_of(QSize s) {
    return QString("%1x%2").arg(s.width()).arg(s.height());
}

} // namespace

class WindowScaleTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiTestEnv> m_env;

  private slots:
    void init() { m_env = std::make_unique<UiTestEnv>(); }
    void cleanup() { m_env.reset(); }

    void runsAtTwiceTheSize() {
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        QVERIFY(screen_at(LAPTOP) && screen_at(TALL));
        QCOMPARE(screen_at(LAPTOP)->availableGeometry().size(), QSize(640, 400));
    }

    // With room enough, the window's smallest size keeps the whole panel in
    // view: the log and the file list took the loss, and still show two and
    // five lines.
    void smallestWindowCutsNothingOff() {
        auto window = window_on(screen_at(TALL));
        const QSize smallest = shrink_to_minimum(window.get());
        QCOMPARE(window->size(), smallest);
        qInfo("smallest window: %s logical pixels", qPrintable(text_of(smallest)));
        QVERIFY2(smallest.width() <= 640 && smallest.height() <= 500,
                 qPrintable(text_of(smallest)));
        expect_nothing_cut_off(window.get());
        ASRTab* tab = window->tab();
        auto* area = qobject_cast<QScrollArea*>(tab->parentWidget()->parentWidget());
        QVERIFY(area != nullptr);
        QVERIFY(area->viewport()->rect().contains(QRect(tab->pos(), tab->size())));
        const int line = tab->log()->fontMetrics().lineSpacing();
        QVERIFY(tab->log()->height() >= 2 * line);
        QVERIFY(tab->drop_zone()->height() >= WorkList::MIN_LINES * line);
        expect_summary_whole(tab);

        // At the usual size they get their full heights back.
        window->resize(900, 640);
        QTRY_COMPARE(window->size(), QSize(900, 640));
        QVERIFY(tab->drop_zone()->height() >= tab->drop_zone()->sizeHint().height());
        QVERIFY(tab->log()->height() >= tab->log()->sizeHint().height());
    }

    // On 1280×800 at 200 % the window opens within the screen, and the
    // panel scrolls to reach what does not fit.
    void windowFitsA1280By800Screen() {
        QScreen* laptop = screen_at(LAPTOP);
        auto window = window_on(laptop);
        const QRect room = laptop->availableGeometry();
        QTRY_VERIFY2(room.contains(window->frameGeometry()),
                     qPrintable(text_of(window->frameGeometry().size())));
        shrink_to_minimum(window.get());
        QVERIFY(room.contains(window->frameGeometry()));

        ASRTab* tab = window->tab();
        auto* area = qobject_cast<QScrollArea*>(tab->parentWidget()->parentWidget());
        QVERIFY(area != nullptr);
        QCOMPARE(tab->size(), tab->size().expandedTo(tab->minimumSizeHint()));
        expect_nothing_cut_off(tab);
        expect_summary_whole(tab);
        QVERIFY(tab->drop_zone()->viewport()->height() >=
                WorkList::MIN_LINES * tab->drop_zone()->fontMetrics().lineSpacing());
        const std::vector<QWidget*> controls = {tab->btn_start(), tab->ent_custom(), tab->log(),
                                                tab->cmb_fmt()};
        for (QWidget* control : controls) {
            const QRect in_panel(control->mapTo(tab, QPoint(0, 0)), control->size());
            area->ensureVisible(in_panel.center().x(), in_panel.center().y(),
                                in_panel.width() / 2 + 1, in_panel.height() / 2 + 1);
            const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            QVERIFY(area->viewport()->rect().contains(shown));
        }
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
    }

    void configurationWindowFitsTheScreen() {
        auto* dlg =
            new CloudConfigDialog(nullptr, SettingsSnapshot{}, std::make_shared<FakeDialogs>());
        dlg->move(screen_at(LAPTOP)->availableGeometry().topLeft());
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        QVERIFY2(screen_at(LAPTOP)->availableGeometry().contains(dlg->frameGeometry()),
                 qPrintable(text_of(dlg->frameGeometry().size())));
        expect_nothing_cut_off(dlg);
        dlg->close();
    }
};

int main(int argc, char** argv) {
    // Two screens for the offscreen platform, and everything at 200 %.
    QTemporaryDir dir;
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    auto screen = [](const char* name, const QRect& r) {
        return QString(R"({"name":"%1","x":%2,"y":%3,"width":%4,"height":%5})")
            .arg(name)
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    file.write(QString(R"({"windowFrameMargins":true,"screens":[%1,%2]})")
                   .arg(screen("laptop", LAPTOP), screen("tall", TALL))
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    apply_theme();
    WindowScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_scale2.moc"
