// The desktop program: one window with the job panel. "--config FILE" names
// the settings file; other arguments are media files and folders to list.
#include "common/path_text.h"
#include "providers/provider_factory.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/path_text.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qiravox::install_qt_translations(app);
    qiravox::apply_theme();
    QStringList paths = QApplication::arguments().mid(1);
    const qsizetype config = paths.indexOf("--config");
    if (config >= 0 && config + 1 < paths.size()) {
        qiravox::set_settings_path(qiravox::path_from_utf8(qiravox::to_utf8(paths[config + 1])));
        paths.remove(config, 2);
    } else {
        qiravox::use_default_settings_location();
    }
    qiravox::MainWindow window(std::make_shared<qiravox::QtDialogs>(), qiravox::make_provider);
    window.show();
    window.open_paths(paths);
    return qiravox::run_until_closed();
}
