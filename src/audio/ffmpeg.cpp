/*
 * Locates an ffmpeg executable and uses it to turn a media file into 16 kHz mono WAV. The search
 * goes from the explicit setting through fixed places near the program to the system's search
 * path, and the first hit is remembered for the process. Filesystem queries take an error code, so
 * an unreadable place counts as a miss and the search moves on. Extraction builds an argument
 * vector for run_cmd and adds only the clean-up after a stop.
 */
#include "audio/ffmpeg.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include "audio/program_dir.h"
#include "common/path_text.h"
#include "common/stop.h"

#include <system_error>

namespace qiravox {

namespace {

using native_string = std::filesystem::path::string_type;
using native_char = std::filesystem::path::value_type;

#ifdef _WIN32
constexpr const native_char* kExeName = L"ffmpeg.exe";
constexpr native_char kPathListSeparator = L';';
#else
constexpr const native_char* kExeName = "ffmpeg";
constexpr native_char kPathListSeparator = ':';
#endif

bool is_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

bool is_dir(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

// Trims both ends only; spaces inside a path such as "C:\Program Files" stay.
native_string strip_spaces_and_quotes(native_string v) {
    const auto strip = [](native_char c) { return c == ' ' || c == '"'; };
    while (!v.empty() && strip(v.back()))
        v.pop_back();
    std::size_t first = 0;
    while (first < v.size() && strip(v[first]))
        ++first;
    return v.substr(first);
}

// The variable may name the executable or the directory directly holding it. A value that leads to
// no file is no error: the caller goes on to the next places.
std::optional<std::filesystem::path> from_env_variable() {
    const auto value = env_native("FFMPEG_PATH");
    if (!value || value->empty())
        return std::nullopt;
    const std::filesystem::path p(strip_spaces_and_quotes(*value));
    const std::filesystem::path candidate = is_dir(p) ? p / kExeName : p;
    if (is_file(candidate))
        return candidate;
    return std::nullopt;
}

// Keeps empty entries, so "a::b" split at colons gives "a", "" and "b", and an empty list gives
// one empty entry. The callers decide what an empty entry means.
std::vector<native_string> split_path_list(const native_string& list) {
    std::vector<native_string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = list.find(kPathListSeparator, begin);
        // Without a further separator, end is npos; the oversized count makes substr take the
        // rest.
        parts.push_back(list.substr(begin, end - begin));
        if (end == native_string::npos)
            return parts;
        begin = end + 1;
    }
}

#ifdef _WIN32

std::optional<std::filesystem::path> from_search_path() {
    const auto path_list = env_native("PATH");
    if (!path_list)
        return std::nullopt;
    const auto pathext = env_native("PATHEXT");
    const auto exts = split_path_list(
        pathext && !pathext->empty() ? *pathext : native_string(L".COM;.EXE;.BAT;.CMD"));
    // Directories form the outer loop, so an earlier directory wins over an earlier extension.
    for (native_string dir : split_path_list(*path_list)) {
        dir = strip_spaces_and_quotes(dir);
        // An empty directory would make the candidate relative to the working directory.
        if (dir.empty())
            continue;
        for (const native_string& ext : exts) {
            const auto candidate = std::filesystem::path(dir) / (native_string(L"ffmpeg") + ext);
            if (!ext.empty() && is_file(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

#else

bool is_executable_file(const std::filesystem::path& p) {
    // The file test is needed as well, because directories usually carry the execute permission
    // too.
    return is_file(p) && ::access(p.c_str(), X_OK) == 0;
}

// As the shell's command lookup: every PATH entry in order, an empty entry
// meaning the working directory (returned as an absolute path, so that
// starting it later cannot turn into a PATH search), the system default when
// PATH is unset.
std::optional<std::filesystem::path> from_search_path() {
    const auto path_list = env_native("PATH");
    // A PATH that is set but empty finds nothing. Splitting it would give one empty entry, which
    // stands for the working directory.
    if (path_list && path_list->empty())
        return std::nullopt;
    for (const auto& dir : split_path_list(path_list ? *path_list : "/bin:/usr/bin")) {
        std::error_code ec;
        // If the working directory cannot be determined, absolute() returns an empty path, which
        // fails the test below.
        const auto candidate = dir.empty() ? std::filesystem::absolute(kExeName, ec)
                                           : std::filesystem::path(dir) / kExeName;
        if (is_executable_file(candidate))
            return candidate;
    }
    return std::nullopt;
}

#endif

std::optional<std::filesystem::path> working_directory() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec)
        return std::nullopt;
    return cwd;
}

std::optional<std::filesystem::path> lookup_ffmpeg() {
    if (auto p = from_env_variable())
        return p;
    for (const auto& candidate : ffmpeg_candidates(program_directory(), working_directory()))
        if (is_file(candidate))
            return candidate;
    return from_search_path();
}

} // namespace

// When the path cannot be made absolute, it is passed on as given, still behind the prefix. In
// /tmp, "a:b.wav" becomes "file:/tmp/a:b.wav".
std::string ffmpeg_file_argument(const std::filesystem::path& p) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    return "file:" + path_text(ec ? p : absolute);
}

// Builds paths without touching the disk; the caller tests them. Two different bases give eight
// paths, one gives four, none gives an empty list.
std::vector<std::filesystem::path>
ffmpeg_candidates(const std::optional<std::filesystem::path>& program_dir,
                  const std::optional<std::filesystem::path>& cwd) {
    std::vector<std::filesystem::path> bases;
    if (program_dir)
        bases.push_back(*program_dir);
    // Compares spelling only: two spellings of one directory are both kept, which merely repeats
    // four tests.
    if (cwd && (!program_dir || cwd->native() != program_dir->native()))
        bases.push_back(*cwd);
    std::vector<std::filesystem::path> out;
    for (const auto& base : bases) {
        out.push_back(base / "ffmpeg" / kExeName);
        out.push_back(base / "ffmpeg" / "bin" / kExeName);
        out.push_back(base / kExeName);
        out.push_back(base / "bin" / kExeName);
    }
    return out;
}

// The lock covers the whole lookup, so threads that call at the same time before the first hit
// search one after another, and those after the hit get the cached path. An empty m_cache means no
// hit yet.
std::optional<std::filesystem::path> FfmpegLocator::find() {
    const std::lock_guard lock(m_mutex);
    if (!m_cache.empty())
        return m_cache;
    auto found = lookup_ffmpeg();
    if (found)
        m_cache = *found;
    return found;
}

std::optional<std::filesystem::path> get_ffmpeg_path() {
    // Never cleared: the first hit serves the rest of the process.
    static FfmpegLocator process_wide;
    return process_wide.find();
}

bool ensure_ffmpeg() {
    return get_ffmpeg_path().has_value();
}

void extract_wav_16k_mono(const std::filesystem::path& input_media,
                          const std::filesystem::path& out_wav, std::stop_token stop) {
    // With no path found, the bare name still goes to run_cmd, so a failure to start surfaces as
    // its AppError instead of needing a separate check here. The child's stdin is the null device,
    // so -y is needed: ffmpeg could not get an answer to its overwrite question. -vn drops any
    // video stream.
    const auto ffmpeg = get_ffmpeg_path();
    // -hide_banner and -nostats keep the version banner and the progress
    // lines out of stderr, whose last lines are the error message.
    const std::vector<std::string> cmd = {ffmpeg ? path_text(*ffmpeg) : std::string("ffmpeg"),
                                          "-hide_banner",
                                          "-nostats",
                                          "-y",
                                          "-i",
                                          ffmpeg_file_argument(input_media),
                                          "-ac",
                                          "1",
                                          "-ar",
                                          "16000",
                                          "-vn",
                                          ffmpeg_file_argument(out_wav)};
    try {
        run_cmd(cmd, stop);
    } catch (const JobStopped&) {
        // run_cmd throws JobStopped only after the child has ended, so nothing is still writing
        // the file. The error code keeps a failed removal from replacing JobStopped. Other
        // exceptions pass through without removing the output.
        std::error_code ec;
        std::filesystem::remove(out_wav, ec);
        throw;
    }
}

} // namespace qiravox
