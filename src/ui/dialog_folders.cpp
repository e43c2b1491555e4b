/*
 * Maps each kind of dialog to one settings key, which reading and writing share through key_of, so
 * both sides stay in step.
 */
#include "ui/dialog_folders.h"

#include "settings/settings_file.h"
#include "ui/path_text.h"

namespace qiravox {

namespace {

const char* key_of(DialogFolder which) {
    switch (which) {
    case DialogFolder::media:
        return "last_dir_media";
    case DialogFolder::folder:
        return "last_dir_folder";
    case DialogFolder::outdir:
        return "last_dir_outdir";
    case DialogFolder::txt:
        return "last_dir_txt";
    }
    // Reached only by a value outside the enumeration, which then shares the media key.
    return "last_dir_media";
}

} // namespace

QString last_folder(DialogFolder which) {
    return to_qstring(cfg_str(load_cfg_without_secrets(), key_of(which)));
}

void remember_folder(DialogFolder which, const QString& dir) {
    // An empty folder, as a cancelled dialog returns, leaves the remembered one in place.
    if (dir.isEmpty())
        return;
    const std::string value = to_utf8(dir);
    update_cfg([&](SettingsMap& cfg) { cfg[key_of(which)] = value; });
}

} // namespace qiravox
