// Names and places of one media file's outputs: the base name, the output
// directory, the temporary WAV, the result under its final and its partial
// name (in the " (2)" form when an earlier file of the batch has the plain
// one), joined the way the user sees them in the log. Every path a file's
// job writes is decided here; the writers receive paths. Paths are UTF-8
// texts here; path_from_utf8 turns one into a filesystem path. Functions
// safe on any thread.
#pragma once

#include "common/path_text.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qiravox {

// The last path component (after the last separator).
std::string file_name(std::string_view path);

// The file name without its final extension. Dots at the start of the name do
// not begin an extension: ".profile" stays whole, "a.b.mp4" gives "a.b".
std::string base_name(std::string_view path);

// The folder part of `path`: everything before its last separator, trailing
// separators dropped unless they are the root. Empty when there is no folder.
std::string dir_name(std::string_view path);

// `dir` and `name` joined with the platform separator; `name` alone when
// `dir` is empty, no second separator when `dir` already ends with one.
std::string join_path(std::string_view dir, std::string_view name);

// The output directory of a media file: the chosen one unless it is empty,
// otherwise the media's own folder (empty: the working directory).
std::string output_dir_for(std::string_view media, std::string_view out_dir_choice);

// The result file of export format `fmt` inside `out_dir`: `base` followed
// by ".txt", "_with_time.txt", ".srt", ".xlsx", ".vtt", ".ass" or ".json";
// none when `fmt` is not one of the export formats.
std::optional<std::string> result_path_for(std::string_view out_dir, std::string_view base,
                                           std::string_view fmt);

// Where an incomplete result goes instead of `result_path`: ".partial"
// inserted before the last extension of its file name, so "talk.srt"
// becomes "talk.partial.srt" and "talk_with_time.txt"
// "talk_with_time.partial.txt".
std::string partial_path_for(std::string_view result_path);

// Whether `name` has the form of a partial result: the part before its last
// extension ends with ".partial" (letter case aside, for the file systems
// that ignore it). No result is given such a name, so a partial result
// never takes another file's result name.
bool is_partial_shaped(std::string_view name);

// Where one media file's result goes: `result` when it is complete,
// `partial` when it is not; `copy` is 1 for the plain name and N for the
// " (N)" form. `renamed` says in Chinese why the result does not have its
// plain name (empty when it has).
struct ResultPaths {
    std::string result;
    std::string partial;
    int copy = 1;
    std::string renamed{};
};

// The result paths of the files of one batch. A file whose result or
// partial path an earlier file of the batch was given gets " (2)", " (3)",
// … after its base name (`lesson (2).srt`), so no result of the batch
// replaces another; so does a file whose plain result name has the form of
// a partial result. A result left by an earlier batch is replaced as
// before. The base name is shortened, never inside a character, where a
// name would not fit the folder's name limit: the result and its partial
// each keep their whole ending and as much of the base as fits. One object
// per batch, used on its worker thread.
class BatchResultNames {
  public:
    // The paths for export format `fmt` (none when `fmt` is not one of the
    // export formats), which no later file of the batch will be given.
    // Throws AppError when not even the ending fits the folder's limit.
    std::optional<ResultPaths> take(std::string_view out_dir, std::string_view base,
                                    std::string_view fmt);

    // The paths that take would give now, without keeping them.
    std::optional<ResultPaths> peek(std::string_view out_dir, std::string_view base,
                                    std::string_view fmt) const;

  private:
    std::set<std::filesystem::path> m_taken; // absolute, normalised; results and partials
};

// "__tmp_{base}_16k.{mark}.wav" inside `out_dir`, for `copy` N >= 2
// "__tmp_{base}_16k (N).{mark}.wav", where `mark` is the process mark of the
// run that creates it (process_mark.h), so that a later run can tell the
// leftover of a run that has ended. The part from `base` is shortened, never
// inside a character, to fit the folder's name limit. Throws AppError as
// BatchResultNames::take.
std::string tmp_wav_path(std::string_view out_dir, std::string_view base, std::string_view mark,
                         int copy = 1);

// The process mark in the file name `name` when it has the form tmp_wav_path
// gives; none for any other name.
std::optional<std::string> tmp_wav_mark(std::string_view name);

// Whether the file name `name` has the form tmp_wav_path gives, or the form
// without a mark that earlier versions gave ("__tmp_{base}_16k.wav",
// "__tmp_{base}_16k (N).wav"), so that a folder searched for media while a
// batch runs in it, or after one was killed, passes its temporary WAVs by.
bool is_tmp_wav_name(std::string_view name);

} // namespace qiravox
