// The main window: title, size, and one tab holding the job panel. It opens
// where and as large as it was last closed (kept in the settings file), at
// first at 900×640, and never larger than the room its screen has. Closing
// it while a job runs asks first; 停止并退出 stops the job as 停止 does and
// closes once it has ended.
#pragma once

#include "jobs/pipeline.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

namespace qiravox {

class ASRTab;
class Dialogs;
class PanelScrollArea;

// The product name and its version (set at build time).
inline constexpr const char* APP_TITLE = "Qiravox " QIRAVOX_VERSION;
inline constexpr const char* CLOSE_QUESTION = "任务正在进行，停止并退出？";
// How long 停止并退出 waits for a job to end before the window closes anyway
// (a service that never answers must not keep the program open).
inline constexpr int CLOSE_GRACE_MS = 8000;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(std::shared_ptr<Dialogs> dialogs, ProviderFactory factory);

    ASRTab* tab() const { return m_tab; }

    // Media files and folders named on the command line (a file manager's
    // "Open with"): they fill the input list as a drop of them would.
    void open_paths(const QStringList& paths);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void fit_to_screen();
    void restore_geometry();
    void save_geometry();
    void close_after_job();

    ASRTab* m_tab = nullptr;
    PanelScrollArea* m_panel_area = nullptr;
    bool m_screen_watched = false;
    bool m_closing = false;    // 停止并退出 was chosen
    bool m_grace_over = false; // and the job did not end in time
};

// Runs the event loop until the last window closes and returns its exit
// code. When a job's worker thread still runs, the process ends right there
// after the exit clean-up (the job's ffmpeg ended, its temporary files
// removed): the worker is detached, nothing waits for it, and nothing it may
// still use is torn down under it.
int run_until_closed();

// Applies the first available of the preferred widget styles; keeps the
// platform default when none is there.
void apply_theme();

} // namespace qiravox
