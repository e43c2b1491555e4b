// Why a media file failed, in words a user can act on: the cases users hit
// (not a media file or damaged, no audio track, file missing or
// unreadable, credentials refused, network unreachable, quota exceeded)
// are told apart by the error text of ffmpeg, the HTTP client or the
// service, and get a Chinese sentence before that text's own last line.
// Both front ends show the same reason. Pure; any thread.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace qiravox {

enum class FailureKind { not_media, no_audio, unreadable, credentials, network, quota, other };

FailureKind classify_failure(std::string_view error_text);

// The sentence for `kind`; empty for `other`.
std::string_view failure_sentence(FailureKind kind);

// One line: "{sentence}：{last line of the error}", or the error text as it
// is when its kind is `other`.
std::string failure_summary(std::string_view error_text);

// The whole reason: the summary, and below it the rest of the error text
// when that has more than the one line.
std::string failure_reason(std::string_view error_text);

// The text of a media file's failure `e`, followed by `settings_hint` (the
// front end's words for where the settings are changed) when a change of
// the settings fixes it: an AppError that says so, refused credentials.
std::string failure_text(const std::exception& e, std::string_view settings_hint);

} // namespace qiravox
