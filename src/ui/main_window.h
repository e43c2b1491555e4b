// The main window: title, size, and one tab holding the job panel. It opens
// at 900×640, or at the room its screen has when that is less.
#pragma once

#include "jobs/pipeline.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

namespace qiravox {

class ASRTab;
class Dialogs;
class PanelScrollArea;

// "Qiravox", three spaces, the maker's web address (set at build time).
inline constexpr const char* APP_TITLE = "Qiravox   " QIRAVOX_HOMEPAGE;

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

  private:
    void fit_to_screen();

    ASRTab* m_tab = nullptr;
    PanelScrollArea* m_panel_area = nullptr;
    bool m_screen_watched = false;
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
