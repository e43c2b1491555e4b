// The reasons of failed files: the texts of ffmpeg, the HTTP client and the
// services that users meet get a sentence they can act on.
#include "common/app_error.h"
#include "jobs/failure_reason.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qiravox {
namespace {

TEST(FailureReason, CommonFailuresGetASentenceBeforeTheirLastLine) {
    struct Case {
        std::string error;
        FailureKind kind;
        std::string summary;
    };
    // The sentence goes before the last line that has text: the mp3 warning does not show, and the
    // line break that ends the moov case does not count as a line of its own. The last case fits
    // no known kind, so its summary is the error unchanged.
    const std::vector<Case> cases = {
        {"[mp3 @ 0x1] Format mp3 detected only with low score of 1, misdetection possible!\n"
         "notes.mp3: Invalid argument",
         FailureKind::not_media,
         "不是可识别的音视频文件，或文件已损坏：notes.mp3: Invalid argument"},
        {"[mov @ 0x2] moov atom not found\ncut.mp4: Invalid data found when processing input\n",
         FailureKind::not_media,
         "不是可识别的音视频文件，或文件已损坏：cut.mp4: Invalid data found when processing input"},
        {"Output #0, wav, to 'o.wav':\nOutput file #0 does not contain any stream",
         FailureKind::no_audio, "文件中没有音轨：Output file #0 does not contain any stream"},
        {"gone.mp4: No such file or directory", FailureKind::unreadable,
         "文件不存在或无法读取：gone.mp4: No such file or directory"},
        {"百度云鉴权失败（HTTP 401）：invalid_client", FailureKind::credentials,
         "云服务拒绝了密钥，请检查：百度云鉴权失败（HTTP 401）：invalid_client"},
        {"请求失败：Could not resolve host: vop.baidu.com", FailureKind::network,
         "无法连接云服务，请检查网络：请求失败：Could not resolve host: vop.baidu.com"},
        {"腾讯云识别失败：RequestLimitExceeded", FailureKind::quota,
         "云服务的额度或调用频率已用尽：腾讯云识别失败：RequestLimitExceeded"},
        {"2 个语音段识别失败", FailureKind::other, "2 个语音段识别失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(classify_failure(c.error), c.kind);
        EXPECT_EQ(failure_summary(c.error), c.summary);
    }
}

TEST(FailureReason, TheWholeReasonKeepsEveryLineOfTheError) {
    const std::string error = "[mp3 @ 0x1] misdetection possible!\nnotes.mp3: Invalid argument";
    // A blank line sets the summary apart from the full error, even though the last line then
    // appears twice. An error of one line is already whole in its summary and is not repeated.
    EXPECT_EQ(failure_reason(error), failure_summary(error) + "\n\n" + error);
    EXPECT_EQ(failure_reason("gone.mp4: No such file or directory"),
              "文件不存在或无法读取：gone.mp4: No such file or directory");
    // An error of no known kind gets nothing in front: both lines come back as they are.
    EXPECT_EQ(failure_reason("第一行\n第二行"), "第一行\n第二行");
}

TEST(FailureText, AFailureThatTheSettingsFixGetsTheFrontEndsHint) {
    const std::string hint = "可在菜单中设置。";
    struct Case {
        const char* name;
        // An exception_ptr lets one table hold AppError and std::runtime_error; storing them as
        // std::exception values would slice off the fix that AppError carries.
        std::exception_ptr error;
        std::string text;
    };
    // The refused credentials carry no ErrorFix, so their text alone has to bring the hint. Unlike
    // failure_summary, failure_text puts no sentence in front of the message.
    const Case cases[] = {
        {"an error that names the settings as the fix",
         std::make_exception_ptr(AppError("阿里云需要 AppKey 与 Token。", ErrorFix::settings)),
         "阿里云需要 AppKey 与 Token。" + hint},
        {"a sentence without its full stop gets one",
         std::make_exception_ptr(AppError("需要密钥", ErrorFix::settings)), "需要密钥。" + hint},
        {"refused credentials",
         std::make_exception_ptr(AppError("百度云鉴权失败（HTTP 401）：invalid_client")),
         "百度云鉴权失败（HTTP 401）：invalid_client。" + hint},
        {"any other error stays as it is",
         std::make_exception_ptr(AppError("gone.mp4: No such file or directory")),
         "gone.mp4: No such file or directory"},
        {"not an AppError", std::make_exception_ptr(std::runtime_error("bad_alloc")), "bad_alloc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& e) {
            EXPECT_EQ(failure_text(e, hint), c.text);
            // With an empty hint the message stays exactly as thrown, without even the added full
            // stop: "需要密钥" remains "需要密钥".
            EXPECT_EQ(failure_text(e, ""), e.what());
        }
    }
}

} // namespace
} // namespace qiravox
