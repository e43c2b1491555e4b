// The desktop program: one window with the job panel.
#include "providers/provider_factory.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Comes before the window is built, so its widgets find the translated texts from the start.
    qiravox::install_qt_translations(app);
    qiravox::apply_theme();
    qiravox::MainWindow window(std::make_shared<qiravox::QtDialogs>(), qiravox::make_provider);
    window.show();
    // The first argument is the program itself and is skipped.
    window.open_paths(QApplication::arguments().mid(1));
    return qiravox::run_until_closed();
}
