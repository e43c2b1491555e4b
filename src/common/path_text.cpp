/*
 * Converts between paths and UTF-8 strings by moving the same bytes between char8_t and char, so
 * no code page takes part.
 */
#include "common/path_text.h"

namespace qiravox {

std::string path_text(const std::filesystem::path& p) {
#ifdef _WIN32
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
#else
    return p.native();
#endif
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

} // namespace qiravox
