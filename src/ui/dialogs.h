// Message boxes, file dialogs and the desktop's opening of files behind one
// interface, so that the panel and the configuration window can be driven by
// tests. UI thread only.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qiravox {

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with two answers; true for `yes`, false for `no` or when
    // the box is closed.
    virtual bool ask(QWidget* parent, const QString& title, const QString& text, const QString& yes,
                     const QString& no) = 0;
    // Empty when cancelled. `filter` uses Qt's "Name (*.a *.b);;Other (*.*)"
    // form; `start_dir` is the folder the dialog opens in (empty: Qt's choice).
    virtual QStringList get_open_file_names(QWidget* parent, const QString& title,
                                            const QString& filter, const QString& start_dir) = 0;
    virtual QString get_open_file_name(QWidget* parent, const QString& title, const QString& filter,
                                       const QString& start_dir) = 0;
    virtual QString get_existing_directory(QWidget* parent, const QString& title,
                                           const QString& start_dir) = 0;
    // Opens a file or folder with the desktop's default program; false when
    // that could not be started.
    virtual bool open_path(const QString& path) = 0;
};

// The real Qt message boxes and file dialogs.
class QtDialogs final : public Dialogs {
  public:
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask(QWidget* parent, const QString& title, const QString& text, const QString& yes,
             const QString& no) override;
    QStringList get_open_file_names(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& start_dir) override;
    QString get_open_file_name(QWidget* parent, const QString& title, const QString& filter,
                               const QString& start_dir) override;
    QString get_existing_directory(QWidget* parent, const QString& title,
                                   const QString& start_dir) override;
    bool open_path(const QString& path) override;
};

} // namespace qiravox
