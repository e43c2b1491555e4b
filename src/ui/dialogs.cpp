/*
 * Forwards the calls of the interface to Qt's static helpers and keeps no state. The message boxes
 * and pickers are modal, so a caller goes on only once the user has closed them, and a cancelled
 * picker comes back as an empty string or list.
 */
#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace qiravox {

void QtDialogs::info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

QStringList QtDialogs::get_open_file_names(QWidget* parent, const QString& title,
                                           const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

QString QtDialogs::get_open_file_name(QWidget* parent, const QString& title,
                                      const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString QtDialogs::get_existing_directory(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title);
}

// fromLocalFile takes the text as a plain path, so a "#" or "%" in a file name is not read as URL
// syntax.
bool QtDialogs::open_path(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace qiravox
