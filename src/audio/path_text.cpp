/*
 * Spells a path as UTF-8 bytes, converting only where native paths are wide.
 */
#include "audio/path_text.h"

namespace qiravox {

std::string path_text(const std::filesystem::path& p) {
#ifdef _WIN32
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
#else
    return p.native();
#endif
}

} // namespace qiravox
