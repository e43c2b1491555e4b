// Which transcript a media file is timed against. The transcript choice is
// a TXT file, which serves a batch of one media file, or a folder, in which
// each media file has its own transcript of the same base name. Any thread;
// looks at the file system only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

inline constexpr std::string_view TRANSCRIPT_NOT_FOUND_TEXT = "找不到同名文稿 ";
inline constexpr std::string_view ONE_TXT_FOR_MANY_TEXT =
    "多个文件时请选择存放同名 TXT 文稿的文件夹（每个文件用与之同名的 .txt）。";

// The transcript of `media` (UTF-8 path) for the choice `txt_choice`
// (trimmed first): the choice itself when it is not a folder, otherwise
// "{folder}/{base of media}.txt". Throws AppError("找不到同名文稿 {path}")
// when the folder has no such regular file.
std::string transcript_for_media(std::string_view txt_choice, std::string_view media);

// The refusal of a transcript choice before a batch of `media_count` files
// starts: "请先选择有效的 TXT 文件。" when it is neither a regular file nor a
// folder, ONE_TXT_FOR_MANY_TEXT for one TXT file and more than one media
// file; nothing when the batch may start.
std::optional<std::string> transcript_choice_refusal(std::string_view txt_choice,
                                                     std::size_t media_count);

} // namespace qiravox
