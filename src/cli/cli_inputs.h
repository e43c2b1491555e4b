// The media files a command line names, the way batch tools take them: a
// file argument as it is, a folder searched for media (one level, or every
// level with --recursive), and the paths of a --from-list file or standard
// input. Looks at the file system; any thread.
#pragma once

#include "cli_options.h"

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

struct CliInputs {
    std::vector<std::string> given; // the paths as given, arguments first, then the list's
    std::vector<std::string> media; // what they name, in that order
};

// The paths of a list: one per line (a CR before the line end dropped);
// blank lines and lines that begin with "#" are passed by.
std::vector<std::string> read_path_list(std::istream& in);

// The media of a folder: its regular files whose names have a media
// extension (letter case aside), in natural order; hidden entries (names
// that begin with ".") and the program's temporary WAVs are passed by.
// With `recursive` the files of every subfolder too (links to folders are
// not followed), each folder's files in natural order of their paths.
std::vector<std::string> media_in_folder(std::string_view folder, bool recursive);

// The command line's paths (`args.media`, then the lines of --from-list,
// "-" for `standard_input`) and the media they name. Throws UsageError for
// a path that does not exist and for a list that cannot be read.
CliInputs gather_inputs(const CliArgs& args, std::istream& standard_input);

} // namespace qiravox
