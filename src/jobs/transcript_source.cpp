/*
 * Checks a transcript choice before a batch and resolves it to a path for each media file; both
 * steps trim it and test for a folder first.
 */
#include "jobs/transcript_source.h"

#include "common/app_error.h"
#include "common/text_util.h"
#include "jobs/output_paths.h"
#include "jobs/start_messages.h"

#include <filesystem>
#include <system_error>

namespace qiravox {

namespace {

bool is_folder(const std::string& path) {
    // With an error_code a failed query gives false instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path_from_utf8(path), ec);
}

bool is_file(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path_from_utf8(path), ec);
}

} // namespace

std::string transcript_for_media(std::string_view txt_choice, std::string_view media) {
    const std::string choice = trim(txt_choice);
    // Anything but a folder is returned unchecked, even an empty choice.
    if (!is_folder(choice))
        return choice;
    const std::string path = join_path(choice, base_name(media) + ".txt");
    if (!is_file(path))
        throw AppError(std::string(TRANSCRIPT_NOT_FOUND_TEXT) + path);
    return path;
}

std::optional<std::string> transcript_choice_refusal(std::string_view txt_choice,
                                                     std::size_t media_count) {
    const std::string choice = trim(txt_choice);
    // Transcripts missing inside the folder are not noticed here; transcript_for_media throws for
    // each.
    if (is_folder(choice))
        return std::nullopt;
    if (!is_file(choice))
        return std::string(TXT_OVERRIDE_INVALID_FILE_TEXT);
    if (media_count > 1)
        return std::string(ONE_TXT_FOR_MANY_TEXT);
    return std::nullopt;
}

} // namespace qiravox
