/*
 * Turns the paths of a command line into an ordered list of media files. gather_inputs puts the
 * lines of the list after the arguments, then looks each path up on disk: a file is kept as it is,
 * whatever its extension, and a folder is replaced by what media_in_folder finds. A path named
 * twice stays twice.
 */
#include "cli_inputs.h"

#include "common/natural_order.h"
#include "common/path_text.h"
#include "jobs/media_files.h"
#include "jobs/output_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qiravox {

namespace {

namespace fs = std::filesystem;

std::string utf8_of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

bool is_hidden(const fs::path& p) {
    return utf8_of(p.filename()).starts_with(".");
}

// The name tests come first, so the file type is asked only for likely entries. A link to a
// regular file counts; a failed query gives false and the entry is passed by.
bool is_folder_media(const fs::directory_entry& entry) {
    std::error_code ec;
    const std::string name = utf8_of(entry.path().filename());
    return !name.starts_with(".") && !is_tmp_wav_name(name) && has_media_extension(name) &&
           entry.is_regular_file(ec);
}

// Paths compared folder by folder, each name in natural order.
bool natural_path_less(const fs::path& a, const fs::path& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        const std::string na = utf8_of(*ia);
        const std::string nb = utf8_of(*ib);
        if (na != nb)
            return natural_less(na, nb);
    }
    // One path is the beginning of the other, or both are equal: the shorter sorts first, and
    // equal paths give false, as std::sort requires.
    return ia == a.end() && ib != b.end();
}

std::vector<std::string> read_list_argument(const std::string& list, std::istream& standard_input) {
    if (list == "-")
        return read_path_list(standard_input);
    std::ifstream in(path_from_utf8(list), std::ios::binary);
    std::error_code ec;
    // On some platforms a directory opens as a stream and would read as an empty list, hence the
    // separate test.
    if (!in || fs::is_directory(path_from_utf8(list), ec))
        throw UsageError("无法读取文件列表（cannot read the list）：" + list);
    return read_path_list(in);
}

} // namespace

std::vector<std::string> read_path_list(std::istream& in) {
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r'))
            line.pop_back();
        // std::isspace is undefined for negative values, which UTF-8 bytes have where char is
        // signed; hence the unsigned char.
        const bool blank = std::all_of(line.begin(), line.end(),
                                       [](unsigned char c) { return std::isspace(c) != 0; });
        // Kept lines are not trimmed, so " #a" with a leading space is taken as a path.
        if (!blank && !line.starts_with("#"))
            out.push_back(line);
    }
    return out;
}

std::vector<std::string> media_in_folder(std::string_view folder, bool recursive) {
    const fs::path root = path_from_utf8(folder);
    std::vector<fs::path> found;
    std::error_code ec;
    if (recursive) {
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied,
                                            ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (is_hidden(it->path())) {
                // Passing the entry by is not enough: without this call the walk would still
                // descend into the hidden folder.
                if (it->is_directory(ec))
                    it.disable_recursion_pending();
                continue;
            }
            if (is_folder_media(*it))
                found.push_back(it->path().lexically_relative(root));
        }
    } else {
        fs::directory_iterator it(root, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            if (is_folder_media(*it))
                found.push_back(it->path().filename());
    }
    // Directory iteration has no specified order; sorting the paths relative to the folder makes
    // the batch order repeatable.
    std::sort(found.begin(), found.end(), natural_path_less);
    std::vector<std::string> out;
    for (fs::path& p : found)
        out.push_back(join_path(folder, utf8_of(p.make_preferred())));
    return out;
}

CliInputs gather_inputs(const CliArgs& args, std::istream& standard_input) {
    CliInputs out;
    out.given = args.media;
    if (args.from_list) {
        const std::vector<std::string> listed = read_list_argument(*args.from_list, standard_input);
        out.given.insert(out.given.end(), listed.begin(), listed.end());
    }
    for (const std::string& path : out.given) {
        std::error_code ec;
        const fs::file_status status = fs::status(path_from_utf8(path), ec);
        // The lookup follows links, so a dangling link is refused too. One bad path refuses the
        // whole command line.
        if (!fs::exists(status))
            throw UsageError("找不到（not found）：" + path);
        if (fs::is_directory(status)) {
            const std::vector<std::string> media = media_in_folder(path, args.recursive);
            out.media.insert(out.media.end(), media.begin(), media.end());
        } else {
            out.media.push_back(path);
        }
    }
    return out;
}

} // namespace qiravox
