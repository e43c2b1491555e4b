/*
 * Forwards each call to Qt's static message boxes, file dialogs and desktop services. The boxes
 * and file dialogs block until the user answers, so a caller can use the result on the next line.
 * Only the two-answer question is built by hand, because its button texts come from the caller.
 */
#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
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

bool QtDialogs::ask(QWidget* parent, const QString& title, const QString& text, const QString& yes,
                    const QString& no) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes_button = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton* no_button = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(yes_button);
    // Names the button that Esc and the window's close button stand for, so closing the box counts
    // as `no`.
    box.setEscapeButton(no_button);
    box.exec();
    // Compares the button itself, since exec() returns an opaque value when custom buttons are
    // used.
    return box.clickedButton() == yes_button;
}

QStringList QtDialogs::get_open_file_names(QWidget* parent, const QString& title,
                                           const QString& filter, const QString& start_dir) {
    // Qt takes the start folder before the filter, the reverse of this interface; both are
    // strings, so a swap would still compile.
    return QFileDialog::getOpenFileNames(parent, title, start_dir, filter);
}

QString QtDialogs::get_open_file_name(QWidget* parent, const QString& title, const QString& filter,
                                      const QString& start_dir) {
    return QFileDialog::getOpenFileName(parent, title, start_dir, filter);
}

QString QtDialogs::get_existing_directory(QWidget* parent, const QString& title,
                                          const QString& start_dir) {
    return QFileDialog::getExistingDirectory(parent, title, start_dir);
}

bool QtDialogs::open_path(const QString& path) {
    // fromLocalFile keeps characters such as '#' as part of the path; parsed as a plain URL,
    // "a#1.txt" would lose "#1.txt" as a fragment.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace qiravox
