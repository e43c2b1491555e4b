/*
 * Measures a line with fractional font metrics, rounds the width up, and shortens the text only
 * when that exceeds the room given.
 */
#include "ui/text_fit.h"

#include <QFontMetricsF>
#include <cmath>

namespace qiravox {

int text_width(const QFont& font, const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

QString fit_text(const QFont& font, const QString& text, int width, Qt::TextElideMode mode) {
    if (text_width(font, text) <= width)
        return text;
    return QFontMetricsF(font).elidedText(text, mode, width);
}

} // namespace qiravox
