// Opening a result file or a folder with the desktop's default program. A
// path moved or deleted since would leave the desktop's opener with nothing
// to show, or with an error of its own: that is said here, in an error box
// over `parent`. UI thread only.
#pragma once

#include <string>

class QWidget;

namespace qiravox {

class Dialogs;

void open_with_desktop(QWidget* parent, Dialogs& dialogs, const std::string& path);

} // namespace qiravox
