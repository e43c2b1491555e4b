// Small widget helpers the parts of the job panel share. UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <string_view>

class QLabel;
class QWidget;

namespace qiravox {

// A label aligned to the right edge of its cell, as the panel's row labels are.
QLabel* right_label(const QString& text, QWidget* parent);

// The entries of a catalogue table as the items of a drop-down list.
QStringList to_list(std::span<const std::string_view> values);

// The path entries prefer 48 characters (their stretched cells give them
// that at the window's usual size) and may shrink to this many.
inline constexpr int PATH_ENTRY_MIN_CHARS = 12;

} // namespace qiravox
