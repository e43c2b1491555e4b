/*
 * Checks that a path exists before handing it to the desktop, and words a missing path differently
 * from a failed opening.
 */
#include "ui/desktop_open.h"

#include "common/path_text.h"
#include "ui/dialogs.h"
#include "ui/path_text.h"

#include <filesystem>

namespace qiravox {

void open_with_desktop(QWidget* parent, Dialogs& dialogs, const std::string& path) {
    std::error_code ec;
    // With an error code exists() returns false instead of throwing, so a path that cannot be
    // examined also ends here.
    if (!std::filesystem::exists(path_from_utf8(path), ec)) {
        dialogs.error(parent, "打开失败", "找不到：" + to_qstring(path));
        return;
    }
    if (!dialogs.open_path(to_qstring(path)))
        dialogs.error(parent, "打开失败", "无法打开：" + to_qstring(path));
}

} // namespace qiravox
