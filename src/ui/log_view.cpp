/*
 * A read-only text view that grows at its end and derives its preferred and minimum heights from
 * the font.
 */
#include "ui/log_view.h"

#include <QScrollBar>
#include <QTextCursor>

namespace qiravox {

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Selectable with the mouse and copied with Ctrl+C, without a caret.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTabChangesFocus(true);
}

void LogView::append_line(const QString& line) {
    // A separate cursor does the insertion, so the view's own cursor, which holds the user's
    // selection, is not sent to the end.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QLatin1Char('\n'));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int LogView::lines_height(int lines) const {
    // With a line spacing of 16, seven lines ask for 7 * 16 + 10 = 122 pixels.
    return lines * fontMetrics().lineSpacing() + 10;
}

QSize LogView::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), lines_height(7)};
}

QSize LogView::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), lines_height(2)};
}

} // namespace qiravox
