// Qt's own texts (standard buttons, file dialogs, context menus) in the
// program's language, Chinese: Qt's translations for the system locale when
// that is a Chinese one Qt has, otherwise for zh_CN. UI thread, once the
// application exists.
#pragma once

#include <QLocale>

class QCoreApplication;

namespace qiravox {

// Installs the translator on `app` (which owns it). Returns the locale whose
// catalogue was loaded; QLocale::C when none was found.
QLocale install_qt_translations(QCoreApplication& app, const QLocale& system = QLocale::system());

} // namespace qiravox
