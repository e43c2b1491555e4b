// The desktop program: one window with the job panel.
#include "providers/provider_factory.h"
#include "ui/dialogs.h"
#include "ui/job_shared.h"
#include "ui/main_window.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qiravox::apply_theme();
    qiravox::MainWindow window(std::make_shared<qiravox::QtDialogs>(), qiravox::make_provider);
    window.show();
    const int rc = QApplication::exec();
    // A running job's worker is detached: end the process without waiting
    // for it and before anything it might still use is torn down.
    if (qiravox::running_workers().load() > 0) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
