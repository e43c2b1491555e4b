// Fitting one line of text into a width. Widths are measured in fractions of
// a pixel and rounded up: a width rounded to the nearest pixel can fall short
// of the text, which would then lose its end to an ellipsis although it
// fits. Pure; UI thread.
#pragma once

#include <QFont>
#include <QString>

namespace qiravox {

// The room `text` takes in `font`, in whole pixels.
int text_width(const QFont& font, const QString& text);

// `text` whole when it fits in `width` pixels, else cut to fit with an
// ellipsis where `mode` says.
QString fit_text(const QFont& font, const QString& text, int width, Qt::TextElideMode mode);

} // namespace qiravox
