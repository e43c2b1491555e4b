#include "ui/main_window.h"

#include "common/exit_cleanup.h"
#include "settings/settings_file.h"
#include "ui/asr_tab.h"
#include "ui/dialogs.h"
#include "ui/job_shared.h"
#include "ui/panel_scroll_area.h"
#include "ui/path_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

namespace qiravox {

MainWindow::MainWindow(std::shared_ptr<Dialogs> dialogs, ProviderFactory factory) {
    setWindowTitle(APP_TITLE);
    resize(900, 640);
    auto* tabs = new QTabWidget(this);
    setCentralWidget(tabs);
    m_tab = new ASRTab(tabs, std::move(dialogs), std::move(factory));
    m_panel_area = new PanelScrollArea(m_tab, tabs);
    tabs->addTab(m_panel_area, "生成字幕");
    // One short tab: it never needs scroll buttons, which would ask for
    // more room than the tab itself.
    tabs->tabBar()->setUsesScrollButtons(false);
    restore_geometry();
}

void MainWindow::restore_geometry() {
    const std::string saved = cfg_str(load_cfg_without_secrets(), "window_geometry");
    if (!saved.empty())
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
}

void MainWindow::save_geometry() {
    const std::string geometry = saveGeometry().toBase64().toStdString();
    update_cfg([&](SettingsMap& cfg) { cfg["window_geometry"] = geometry; });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    JobControl* control = m_tab->control();
    if (!control->running() || m_grace_over) {
        save_geometry();
        event->accept();
        return;
    }
    event->ignore();
    if (m_closing)
        return;
    if (!m_tab->dialogs().ask(this, "退出", CLOSE_QUESTION, "停止并退出", "取消"))
        return;
    close_after_job();
}

// Stops as 停止 does (the file at work keeps its partial result, the log
// says so), then closes when the job has ended, or after the grace anyway.
void MainWindow::close_after_job() {
    m_closing = true;
    JobControl* control = m_tab->control();
    if (control->btn_stop()->isEnabled())
        control->stop_now();
    connect(control, &JobControl::running_changed, this, [this](bool running) {
        if (!running)
            close();
    });
    QTimer::singleShot(CLOSE_GRACE_MS, this, [this] {
        m_grace_over = true;
        close();
    });
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The native window handle the signal belongs to is there only once the window is being shown.
    // The flag keeps later shows from connecting a second time.
    if (!m_screen_watched && windowHandle()) {
        m_screen_watched = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { fit_to_screen(); });
        fit_to_screen();
    }
}

// The room the screen leaves the panel: its free area less the window's
// frame, the menu bar and the tab bar.
void MainWindow::fit_to_screen() {
    const QScreen* where = screen();
    if (!where)
        return;
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize window_room = where->availableGeometry().size().shrunkBy(frame);
    // The window's minimum is recomputed at once each time (the area's
    // change would reach it only through posted layout requests).
    auto settle = [this] {
        centralWidget()->updateGeometry();
        layout()->activate();
    };
    // The limit is lifted first so that the area reports the panel's full minimum; the difference
    // is then what surrounds the panel. With 800×600 of window room, a window minimum of 700×650
    // and a panel minimum of 680×600, 20×50 surrounds it and the panel gets 780×550.
    m_panel_area->set_room({});
    settle();
    const QSize around_panel = minimumSizeHint() - m_panel_area->minimumSizeHint();
    m_panel_area->set_room(window_room - around_panel);
    settle();
    // Only ever shrinks the window; a larger screen doesn't make it grow.
    if (width() > window_room.width() || height() > window_room.height())
        resize(size().boundedTo(window_room));
}

void MainWindow::open_paths(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    std::vector<std::string> items;
    for (const QString& p : paths)
        items.push_back(to_utf8(QFileInfo(p).absoluteFilePath()));
    m_tab->on_drop(items);
}

int run_until_closed() {
    const int rc = QApplication::exec();
    if (running_workers().load() > 0) {
        // The worker's ffmpeg and temporary files must not outlive it.
        run_exit_cleanup();
        // _Exit skips destructors and exit handlers and need not flush open streams, so buffered
        // output is written out first.
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}

void apply_theme() {
#if defined(Q_OS_WIN)
    const QStringList preferred = {"windowsvista", "windows", "fusion"};
#elif defined(Q_OS_MACOS)
    const QStringList preferred = {"macos"};
#else
    const QStringList preferred = {"fusion"};
#endif
    const QStringList available = QStyleFactory::keys();
    for (const QString& name : preferred) {
        if (available.contains(name, Qt::CaseInsensitive)) {
            QApplication::setStyle(name);
            return;
        }
    }
}

} // namespace qiravox
