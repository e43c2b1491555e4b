// The main window: title, size, and one tab holding the job panel.
#pragma once

#include "jobs/pipeline.h"

#include <QMainWindow>
#include <memory>

namespace qiravox {

class ASRTab;
class Dialogs;

// "Qiravox", three spaces, the maker's web address (set at build time).
inline constexpr const char* APP_TITLE = "Qiravox   " QIRAVOX_HOMEPAGE;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(std::shared_ptr<Dialogs> dialogs, ProviderFactory factory);

    ASRTab* tab() const { return m_tab; }

  private:
    ASRTab* m_tab = nullptr;
};

// Applies the first available of the preferred widget styles; keeps the
// platform default when none is there.
void apply_theme();

} // namespace qiravox
