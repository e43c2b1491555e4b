// Makes a widget take dropped files: every local file URL of a drop is
// handed, in order, to a handler as a UTF-8 path text. URLs that do not name
// a local file are left out. UI thread only.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qiravox {

using DropHandler = std::function<void(const std::vector<std::string>& items)>;

class DropTarget : public QObject {
    Q_OBJECT
  public:
    // Installs itself on `widget` (owned by it) and enables its drops.
    static void attach(QWidget* widget, DropHandler handler);

    // Set on the widget while files are dragged over it.
    static constexpr const char* DROP_HOVER = "qiravox_drop_hover";

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    DropTarget(QWidget* widget, DropHandler handler);
    static void set_hover(QObject* watched, bool hover);
    DropHandler m_handler;
};

} // namespace qiravox
