/*
 * Builds a label parented to the given widget, and a string list decoded as UTF-8 from string
 * views, keeping the order of the values.
 */
#include "ui/panel_widgets.h"

#include <QLabel>

namespace qiravox {

QLabel* right_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QStringList to_list(std::span<const std::string_view> values) {
    QStringList list;
    for (std::string_view v : values)
        list << QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
    return list;
}

} // namespace qiravox
