/*
 * Looks a format up by its exact, case-sensitive name in the static table, so a returned pointer
 * stays valid for the whole run.
 */
#include "subtitles/export_formats.h"

namespace qiravox {

const ExportFormat* find_export_format(std::string_view name) {
    for (const ExportFormat& f : EXPORT_FORMAT_TABLE)
        if (f.name == name)
            return &f;
    return nullptr;
}

bool serves_transcript(std::string_view fmt) {
    const ExportFormat* f = find_export_format(fmt);
    return f != nullptr && f->transcript;
}

} // namespace qiravox
