// The folder each file dialog of the panel last opened in, kept in the
// settings file (last_dir_media, last_dir_folder, last_dir_outdir,
// last_dir_txt), so that the next dialog of its kind opens there again.
// UI thread.
#pragma once

#include <QString>

namespace qiravox {

enum class DialogFolder { media, folder, outdir, txt };

// The folder to open the dialog in; empty when none was kept.
QString last_folder(DialogFolder which);

// Keeps `dir` (a folder the user chose, or the folder of a chosen file).
void remember_folder(DialogFolder which, const QString& dir);

} // namespace qiravox
