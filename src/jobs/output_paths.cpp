/*
 * Works out, from UTF-8 texts, where a media file's outputs go. The path splitters give a folder
 * and a base name; fit_name then puts a base between fixed parts within the folder's length limit,
 * for results and temporary WAVs alike. BatchResultNames tries numbered names until neither the
 * result nor its partial is taken: peek only computes, take also records, so the order of the take
 * calls decides who gets the plain name. The functions at the end read a temporary WAV's name back
 * and must follow the form tmp_wav_path writes.
 */
#include "jobs/output_paths.h"

#include "common/app_error.h"
#include "common/file_name_limit.h"
#include "common/process_mark.h"
#include "subtitles/export_formats.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <system_error>

namespace qiravox {

namespace {

#ifdef _WIN32
// Either slash splits a path on Windows, while joins add only the backslash.
constexpr std::string_view kSeparators = "/\\";
constexpr char kPreferredSeparator = '\\';
#else
constexpr std::string_view kSeparators = "/";
constexpr char kPreferredSeparator = '/';
#endif

bool is_separator(char c) {
    return kSeparators.find(c) != std::string_view::npos;
}

// Length of a drive prefix such as "C:" (Windows only).
std::size_t drive_length(std::string_view path) {
#ifdef _WIN32
    if (path.size() >= 2 && path[1] == ':')
        return 2;
#else
    (void)path;
#endif
    return 0;
}

// Two spellings of one file give the same key (letter case too on Windows).
std::filesystem::path comparison_key(std::string_view path) {
    std::error_code ec;
    std::filesystem::path p = path_from_utf8(path);
    std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    // Normalised as text alone, so the file need not exist: "out/./a.srt" and "out/a.srt" give one
    // key. When absolute fails, the path as given is used.
    p = (ec ? p : absolute).lexically_normal();
#ifdef _WIN32
    std::wstring folded = p.native();
    for (wchar_t& c : folded)
        c = static_cast<wchar_t>(std::towlower(c));
    p = folded;
#endif
    return p;
}

// Counts in units of the native path string (UTF-16 on Windows, bytes on POSIX), the same units in
// which fit_name cuts the base.
std::size_t native_length(std::string_view utf8) {
    return path_from_utf8(utf8).native().size();
}

std::string utf8_of(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// " (N)" for copy N >= 2, nothing for the first.
std::string numbered(int copy) {
    return copy == 1 ? std::string() : " (" + std::to_string(copy) + ")";
}

std::optional<std::string> result_suffix(std::string_view fmt) {
    const ExportFormat* format = find_export_format(fmt);
    if (format == nullptr)
        return std::nullopt;
    return std::string(format->suffix);
}

// `shortened` tells peek that the base lost characters, so that it can give this as the reason for
// the changed name.
struct FittedName {
    std::string name;
    bool shortened = false;
};

// `head` + `base` + `tail`, with `base` cut (never inside a character) so
// that the name fits the limit of `out_dir`. The one place where names are
// fitted to the limit.
FittedName fit_name(std::string_view out_dir, std::string_view head, std::string_view base,
                    std::string_view tail) {
    const std::string shown_dir(out_dir.empty() ? "." : out_dir);
    const std::size_t limit = file_name_limit(path_from_utf8(shown_dir));
    // Head and tail are kept whole and the base gets the rest: with a limit of 255 and the tail "
    // (2).srt" (8 units), 247 remain. The check must come first, as limit - fixed is unsigned and
    // would wrap.
    const std::size_t fixed = native_length(std::string(head) + std::string(tail));
    if (fixed > limit)
        throw AppError("目录 " + shown_dir + " 的文件名最长 " + std::to_string(limit) +
                       "，放不下“" + std::string(head) + std::string(tail) + "”");
    const std::filesystem::path::string_type whole = path_from_utf8(base).native();
    const std::filesystem::path::string_type kept = cut_file_name(whole, limit - fixed);
    return {std::string(head) + utf8_of(std::filesystem::path(kept)) + std::string(tail),
            kept.size() < whole.size()};
}

// "__tmp_{base}_16k.wav" or "__tmp_{base}_16k (N).wav".
bool has_unmarked_tmp_wav_form(std::string_view name) {
    if (!name.starts_with("__tmp_"))
        return false;
    if (name.ends_with("_16k.wav"))
        return true;
    const std::size_t numbered_from = name.rfind("_16k (");
    // The 6 skips "_16k (" and the 5 leaves out ").wav". The strict comparison demands at least
    // one digit between them and keeps the range given to all_of valid.
    return numbered_from != std::string_view::npos && name.ends_with(").wav") &&
           numbered_from + 6 < name.size() - 5 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(numbered_from + 6),
                       name.end() - 5, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string file_name(std::string_view path) {
    const std::size_t drive = drive_length(path);
    const std::size_t sep = path.find_last_of(kSeparators);
    // Without a separator the name starts after the drive: on Windows "C:talk.mp4" gives
    // "talk.mp4".
    const std::size_t start = sep == std::string_view::npos ? drive : sep + 1;
    return std::string(path.substr(start));
}

std::string base_name(std::string_view path) {
    const std::string name = file_name(path);
    const std::size_t first_non_dot = name.find_first_not_of('.');
    if (first_non_dot == std::string::npos)
        return name;
    // With no dot at all, rfind gives npos, which is not below first_non_dot, and substr(0, npos)
    // keeps the whole name.
    const std::size_t dot = name.rfind('.');
    if (dot < first_non_dot)
        return name;
    return name.substr(0, dot);
}

std::string dir_name(std::string_view path) {
    const std::size_t drive = drive_length(path);
    const std::size_t sep = path.find_last_of(kSeparators);
    if (sep == std::string_view::npos || sep < drive)
        return std::string(path.substr(0, drive));
    // "/a//b.mp4" gives the head "/a//" and then "/a". For "/b.mp4" nothing but the separator is
    // left, so the root is returned with it.
    std::string_view head = path.substr(0, sep + 1);
    const std::size_t last_kept = head.find_last_not_of(kSeparators);
    if (last_kept == std::string_view::npos || last_kept < drive)
        return std::string(head); // the root (with its drive) stays as it is
    return std::string(head.substr(0, last_kept + 1));
}

std::string join_path(std::string_view dir, std::string_view name) {
    if (dir.empty())
        return std::string(name);
    std::string out(dir);
    // A bare drive gets no separator: on Windows "C:talk.srt" lies in the drive's current folder,
    // "C:\talk.srt" in its root.
    if (!is_separator(out.back()) && drive_length(out) != out.size())
        out += kPreferredSeparator;
    out += name;
    return out;
}

std::string output_dir_for(std::string_view media, std::string_view out_dir_choice) {
    if (!out_dir_choice.empty())
        return std::string(out_dir_choice);
    return dir_name(media);
}

// Gives the plain name only, neither fitted to the folder's limit nor checked against the batch's
// names.
std::optional<std::string> result_path_for(std::string_view out_dir, std::string_view base,
                                           std::string_view fmt) {
    const std::optional<std::string> suffix = result_suffix(fmt);
    if (!suffix)
        return std::nullopt;
    return join_path(out_dir, std::string(base) + *suffix);
}

std::string partial_path_for(std::string_view result_path) {
    // A dot before the file name belongs to a folder, not to an extension: "out.d/talk" becomes
    // "out.d/talk.partial".
    const std::size_t name_start = result_path.size() - file_name(result_path).size();
    std::size_t dot = result_path.rfind('.');
    if (dot == std::string_view::npos || dot < name_start)
        dot = result_path.size();
    std::string out(result_path.substr(0, dot));
    out += ".partial";
    out += result_path.substr(dot);
    return out;
}

bool is_partial_shaped(std::string_view name) {
    constexpr std::string_view kMark = ".partial";
    const std::size_t dot = name.rfind('.');
    // At least the 8 characters of the mark must stand before the dot, or the subtraction below
    // would wrap. ".partial.srt", with its dot at 8, still qualifies.
    if (dot == std::string_view::npos || dot < kMark.size())
        return false;
    const std::string_view stem_end = name.substr(dot - kMark.size(), kMark.size());
    return std::equal(stem_end.begin(), stem_end.end(), kMark.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

std::optional<ResultPaths> BatchResultNames::peek(std::string_view out_dir, std::string_view base,
                                                  std::string_view fmt) const {
    const std::optional<std::string> suffix = result_suffix(fmt);
    if (!suffix)
        return std::nullopt;
    // The unfitted name serves only the messages in `renamed`.
    const std::string plain = join_path(out_dir, std::string(base) + *suffix);
    // Both flags outlive the copy that set them, so the name finally accepted can still say why
    // earlier ones were passed over.
    bool partial_shaped = false;
    bool taken = false;
    for (int copy = 1;; ++copy) {
        const std::string tail = numbered(copy) + *suffix;
        const FittedName fitted = fit_name(out_dir, "", base, tail);
        const std::string result = join_path(out_dir, fitted.name);
        // The mark goes into the tail before fitting, so a cut never reaches it: " (2).srt"
        // becomes " (2).partial.srt".
        const std::string partial =
            join_path(out_dir, fit_name(out_dir, "", base, partial_path_for(tail)).name);
        // The base "talk.partial" would give "talk.partial.srt", the partial of "talk.srt"; copy
        // 2, "talk.partial (2).srt", no longer has that form.
        if (is_partial_shaped(fitted.name)) {
            partial_shaped = true;
            continue;
        }
        // Both names must be free. The partial's longer ending can cut the base shorter, so two
        // long bases may differ in their results and still meet in their partials.
        if (m_taken.contains(comparison_key(result)) || m_taken.contains(comparison_key(partial))) {
            taken = true;
            continue;
        }
        std::string renamed;
        if (taken)
            renamed = "本批次已有同名结果 " + plain;
        else if (partial_shaped)
            renamed = "结果名 " + plain + " 与未完成结果的命名相同";
        else if (fitted.shortened)
            renamed = "结果名 " + plain + " 超出目录的文件名长度上限";
        return ResultPaths{result, partial, copy, renamed};
    }
}

std::optional<ResultPaths> BatchResultNames::take(std::string_view out_dir, std::string_view base,
                                                  std::string_view fmt) {
    // When peek gives none or throws, nothing is recorded. Otherwise both names are reserved,
    // whichever of them the job writes.
    std::optional<ResultPaths> paths = peek(out_dir, base, fmt);
    if (paths) {
        m_taken.insert(comparison_key(paths->result));
        m_taken.insert(comparison_key(paths->partial));
    }
    return paths;
}

std::string tmp_wav_path(std::string_view out_dir, std::string_view base, std::string_view mark,
                         int copy) {
    // The mark stands right before ".wav", where tmp_wav_mark looks for it after the last dot of
    // the stem; a mark containing a dot would not be read back whole.
    const std::string tail = "_16k" + numbered(copy) + "." + std::string(mark) + ".wav";
    return join_path(out_dir, fit_name(out_dir, "__tmp_", base, tail).name);
}

std::optional<std::string> tmp_wav_mark(std::string_view name) {
    if (!name.ends_with(".wav"))
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - 4);
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> mark = process_mark_at(stem.substr(dot + 1));
    // The mark must fill all the text after that dot, and the name without it must have the
    // unmarked form: "__tmp_talk_16k.{mark}.wav" is checked as "__tmp_talk_16k.wav".
    if (!mark || mark->size() != stem.size() - dot - 1 ||
        !has_unmarked_tmp_wav_form(std::string(stem.substr(0, dot)) + ".wav"))
        return std::nullopt;
    return mark;
}

bool is_tmp_wav_name(std::string_view name) {
    return tmp_wav_mark(name) || has_unmarked_tmp_wav_form(name);
}

} // namespace qiravox
