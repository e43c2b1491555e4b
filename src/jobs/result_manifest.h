// The record of what the program wrote into one output folder: the hidden
// manifest RESULT_MANIFEST_NAME beside the results names each complete and
// partial result by its file name, with the media it came from (path seen
// from the folder, size, modification time), the options that shaped its
// content and the result file's own size and modification time. A skip
// decision trusts only this record, and a leftover partial result is removed
// only when the record says it is the partial of the result that replaces
// it. The manifest is replaced atomically under a FileLock, so workers on
// several machines writing into one folder lose no record. Functions safe on
// any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

inline constexpr std::string_view RESULT_MANIFEST_NAME = ".qiravox-results.json";

// A file as it is now: size in bytes, modification time in nanoseconds of
// the file clock.
struct FileStamp {
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// None when `path` is not a regular file that can be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// What shapes a result's content besides the media.
struct ResultOptions {
    std::string provider;
    std::string model;
    std::string language;
    std::string format;
    int max_chars = 0;
    bool strip_punct = false;
    // The transcript timed into the subtitles, empty when they come from
    // the recognised text. The record keeps it with links resolved and with
    // its stamp, so an edited transcript makes the result stale.
    std::string transcript{};
};

// The media of a result, seen from the result's folder.
struct MediaIdentity {
    std::string path; // UTF-8, relative to the folder (links resolved) when there is such a path
    FileStamp stamp;
};

// `media` seen from the output folder `out_dir` (empty: the working
// directory). The path relative to the folder, links resolved, is the same
// for every worker that mounts a shared folder elsewhere; a moved media
// gets another. None when the media cannot be looked at.
std::optional<MediaIdentity> media_identity(std::string_view media, std::string_view out_dir);

struct ResultOrigin {
    MediaIdentity media;
    ResultOptions options;
};

// Whether `result_path` is recorded as the complete result of `origin` and
// is still the file that was recorded (same size and modification time).
bool recorded_complete(std::string_view result_path, const ResultOrigin& origin);

// Records the complete result just written to `result_path`. The file at
// `partial_path` goes, with its record, when it is recorded as the partial
// of that result and is still the file recorded. Records of files that are
// gone or changed are dropped. Throws AppError when the manifest cannot be
// locked or written.
void record_complete(std::string_view result_path, std::string_view partial_path,
                     const ResultOrigin& origin);

// Records the partial result just written to `partial_path` as standing in
// for `result_path`. Throws as record_complete.
void record_partial(std::string_view partial_path, std::string_view result_path,
                    const ResultOrigin& origin);

} // namespace qiravox
