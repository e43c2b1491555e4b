/*
 * Finds a Chinese catalogue for Qt's own texts and installs it. Locales are tried in order of
 * preference, each in all folders before the next locale gets its turn.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace qiravox {

namespace {

// Qt's installed catalogues, then a "translations" folder beside the
// program (where a bundled build keeps them).
bool load_qt_catalogue(QTranslator& translator, const QLocale& locale) {
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath("translations")};
    for (const QString& folder : folders) {
        // Qt builds the file name from the locale, such as qt_zh_CN, and falls back to shorter
        // forms such as qt_zh.
        if (translator.load(locale, "qt", "_", folder))
            return true;
    }
    return false;
}

} // namespace

QLocale install_qt_translations(QCoreApplication& app, const QLocale& system) {
    auto* translator = new QTranslator(&app);
    QList<QLocale> candidates;
    // A zh_TW system tries zh_TW and then zh_CN; an en_US system tries zh_CN alone.
    if (system.language() == QLocale::Chinese)
        candidates << system;
    candidates << QLocale(QLocale::Chinese, QLocale::China);
    for (const QLocale& locale : candidates) {
        if (load_qt_catalogue(*translator, locale)) {
            QCoreApplication::installTranslator(translator);
            return locale;
        }
    }
    // Nothing was loaded, so the translator is removed now instead of staying with the application
    // until exit.
    delete translator;
    return QLocale::c();
}

} // namespace qiravox
