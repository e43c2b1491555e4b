/*
 * Turns drag and drop events of a widget into a list of path texts for a handler. attach enables
 * drops and installs a filter object whose parent is the widget; the filter then answers the drag
 * events and passes the dropped files on.
 */
#include "ui/drop_target.h"

#include "ui/path_text.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace qiravox {

namespace {

std::vector<std::string> local_files(const QMimeData* mime) {
    std::vector<std::string> items;
    if (mime == nullptr)
        return items;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            items.push_back(to_utf8(url.toLocalFile()));
    }
    return items;
}

} // namespace

DropTarget::DropTarget(QWidget* widget, DropHandler handler)
    : QObject(widget), m_handler(std::move(handler)) {}

void DropTarget::attach(QWidget* widget, DropHandler handler) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(new DropTarget(widget, std::move(handler)));
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        drop->acceptProposedAction();
        // The handler also runs with an empty list, when the drop held URLs but no local file.
        m_handler(local_files(drop->mimeData()));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qiravox
