#include "ui/main_window.h"

#include "common/exit_cleanup.h"
#include "ui/asr_tab.h"
#include "ui/job_shared.h"
#include "ui/path_text.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyleFactory>
#include <QTabWidget>
#include <cstdio>
#include <cstdlib>

namespace qiravox {

MainWindow::MainWindow(std::shared_ptr<Dialogs> dialogs, ProviderFactory factory) {
    setWindowTitle(APP_TITLE);
    resize(900, 640);
    auto* tabs = new QTabWidget(this);
    setCentralWidget(tabs);
    m_tab = new ASRTab(tabs, std::move(dialogs), std::move(factory));
    tabs->addTab(m_tab, "生成字幕（百度/腾讯/阿里）");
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
