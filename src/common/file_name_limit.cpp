/*
 * Finds the longest file name a directory takes and shortens names to a given length without
 * splitting a character.
 */
#include "common/file_name_limit.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qiravox {

namespace {

constexpr std::size_t kDefaultLimit = 255;

} // namespace

std::size_t file_name_limit(const std::filesystem::path& dir) {
#ifdef _WIN32
    (void)dir;
    return kDefaultLimit;
#else
    // An empty path stands for the current directory. pathconf returns -1 for an error or no fixed
    // limit, and the default applies.
    const long n = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : kDefaultLimit;
#endif
}

std::filesystem::path::string_type cut_file_name(const std::filesystem::path::string_type& name,
                                                 std::size_t max_units) {
    if (name.size() <= max_units)
        return name;
    std::size_t cut = max_units;
#ifdef _WIN32
    if (cut > 0 && name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF)
        --cut;
#else
    // name[cut] is the first byte dropped. "aé" is 3 bytes; cut to 2 it would split the é, so the
    // cut moves back to 1 and leaves "a".
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
#endif
    return name.substr(0, cut);
}

} // namespace qiravox
