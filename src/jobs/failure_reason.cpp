/*
 * Turns the raw error text of a tool or service into something a user can act on. classify_failure
 * finds the kind by searching for known pieces of text, and failure_sentence gives that kind its
 * sentence. failure_summary joins the sentence with the last line of the error, and failure_reason
 * adds the full text where the summary leaves some out. failure_text takes an exception instead
 * and may append a hint about the settings. Text of no known kind passes through unchanged.
 */
#include "jobs/failure_reason.h"

#include "common/app_error.h"
#include "common/text_util.h"

#include <array>
#include <utility>

namespace qiravox {

namespace {

struct Marker {
    std::string_view text;
    FailureKind kind;
};

// Checked in order: the first marker found decides. ffmpeg's texts first
// (a missing file is told before a damaged one), then the services'.
constexpr std::array MARKERS = {
    Marker{"No such file or directory", FailureKind::unreadable},
    Marker{"Permission denied", FailureKind::unreadable},
    Marker{"does not contain any stream", FailureKind::no_audio},
    Marker{"matches no streams", FailureKind::no_audio},
    Marker{"misdetection possible", FailureKind::not_media},
    Marker{"Invalid data found when processing input", FailureKind::not_media},
    Marker{"moov atom not found", FailureKind::not_media},
    Marker{"could not find codec parameters", FailureKind::not_media},
    Marker{"Could not find codec parameters", FailureKind::not_media},
    Marker{"Could not resolve host", FailureKind::network},
    Marker{"Couldn't resolve host", FailureKind::network},
    Marker{"Couldn't connect", FailureKind::network},
    Marker{"Could not connect", FailureKind::network},
    Marker{"Failed to connect", FailureKind::network},
    Marker{"Connection refused", FailureKind::network},
    Marker{"Network is unreachable", FailureKind::network},
    Marker{"Timeout was reached", FailureKind::network},
    Marker{"鉴权失败", FailureKind::credentials},
    Marker{"HTTP 401", FailureKind::credentials},
    Marker{"HTTP 403", FailureKind::credentials},
    Marker{"AuthFailure", FailureKind::credentials},
    Marker{"InvalidAccessKeyId", FailureKind::credentials},
    Marker{"SignatureDoesNotMatch", FailureKind::credentials},
    Marker{"Unauthorized", FailureKind::credentials},
    Marker{"invalid_client", FailureKind::credentials},
    Marker{"LimitExceeded", FailureKind::quota},
    Marker{"limit exceeded", FailureKind::quota},
    Marker{"Too Many Requests", FailureKind::quota},
    Marker{"quota", FailureKind::quota},
    Marker{"Quota", FailureKind::quota},
    Marker{"配额", FailureKind::quota},
    Marker{"余额不足", FailureKind::quota},
    Marker{"欠费", FailureKind::quota},
};

// The last line of `text` that is not blank.
std::string_view last_line(std::string_view text) {
    // One past the end of the part still to be searched. For "a\nb\n\n" it goes 5, 4, 3, and the
    // third round returns "b". The loop condition keeps end - 1 from wrapping below zero.
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t cut = text.find_last_of("\r\n", end - 1);
        const std::size_t begin = cut == std::string_view::npos ? 0 : cut + 1;
        const std::string_view line = text.substr(begin, end - begin);
        // Also passes over the empty piece between the two characters of a CR LF pair.
        if (!trim(line).empty())
            return line;
        if (cut == std::string_view::npos)
            break;
        end = cut;
    }
    return {};
}

} // namespace

// The order of the table decides, not the position in the text: "quota: HTTP 403" is credentials,
// because that marker stands before the quota ones. The search is case-sensitive, hence some
// markers in two spellings.
FailureKind classify_failure(std::string_view error_text) {
    for (const Marker& marker : MARKERS) {
        if (error_text.find(marker.text) != std::string_view::npos)
            return marker.kind;
    }
    return FailureKind::other;
}

// The empty result for other is what tells failure_summary that it has no sentence to put in
// front.
std::string_view failure_sentence(FailureKind kind) {
    switch (kind) {
    case FailureKind::not_media:
        return "不是可识别的音视频文件，或文件已损坏";
    case FailureKind::no_audio:
        return "文件中没有音轨";
    case FailureKind::unreadable:
        return "文件不存在或无法读取";
    case FailureKind::credentials:
        return "云服务拒绝了密钥，请检查";
    case FailureKind::network:
        return "无法连接云服务，请检查网络";
    case FailureKind::quota:
        return "云服务的额度或调用频率已用尽";
    case FailureKind::other:
        break;
    }
    return {};
}

// "x\nConnection refused\n" becomes "无法连接云服务，请检查网络：Connection refused". The line shown is the last
// one with content, which need not be the one that held the marker.
std::string failure_summary(std::string_view error_text) {
    const std::string_view sentence = failure_sentence(classify_failure(error_text));
    if (sentence.empty())
        return std::string(error_text);
    return std::string(sentence) + "：" + std::string(trim(last_line(error_text)));
}

std::string failure_text(const std::exception& e, std::string_view settings_hint) {
    std::string text = e.what();
    const auto* app_error = dynamic_cast<const AppError*>(&e);
    // Either sign is enough: an AppError that names the settings as its remedy, or an exception of
    // any type whose text reads as refused credentials.
    const bool settings_fix = (app_error != nullptr && app_error->fix() == ErrorFix::settings) ||
                              classify_failure(text) == FailureKind::credentials;
    if (settings_fix && !settings_hint.empty())
        text += std::string(text.ends_with("。") ? "" : "。") + std::string(settings_hint);
    return text;
}

std::string failure_reason(std::string_view error_text) {
    std::string summary = failure_summary(error_text);
    // In both cases the summary already holds all there is: an unknown error is its own summary,
    // and a single line is quoted in it whole apart from outer blanks. Only a recognised error of
    // several lines gets the full text below.
    if (classify_failure(error_text) == FailureKind::other ||
        error_text.find_first_of("\r\n") == std::string_view::npos)
        return summary;
    return summary + "\n\n" + std::string(error_text);
}

} // namespace qiravox
