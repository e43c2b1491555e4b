/*
 * Compares a path's ending with each known extension, lowering only the path's side, so the table
 * must stay in lower case.
 */
#include "jobs/media_files.h"

#include <algorithm>
#include <cctype>

namespace qiravox {

bool has_media_extension(std::string_view path) {
    return std::any_of(MEDIA_EXTENSIONS.begin(), MEDIA_EXTENSIONS.end(), [&](std::string_view ext) {
        if (path.size() < ext.size())
            return false;
        const std::string_view end = path.substr(path.size() - ext.size());
        return std::equal(end.begin(), end.end(), ext.begin(), [](char a, char b) {
            // tolower is undefined for negative char values, which UTF-8 bytes can give.
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    });
}

} // namespace qiravox
