// The texts with which a front end refuses to start a job. The GUI shows
// them in message boxes, the console front end prints them to stderr.
#pragma once

#include <string_view>

namespace qiravox {

inline constexpr std::string_view NO_MEDIA_TEXT = "请先选择音/视频文件";
inline constexpr std::string_view TXT_OVERRIDE_UNSUPPORTED_TEXT =
    "“使用TXT生成SRT”当前支持豆包语音和腾讯云。";
inline constexpr std::string_view TXT_OVERRIDE_INVALID_FILE_TEXT = "请先选择有效的 TXT 文件。";

inline constexpr std::string_view DOUBAO_CREDENTIALS_TEXT =
    "豆包语音需要 API Key（新版控制台），或 APP ID 与 Access Token（旧版控制台）。";
// Follows a refusal for missing secrets when the credential store could not
// be read: a secret stored there cannot be used either.
inline constexpr std::string_view STORE_UNREADABLE_TEXT =
    "系统凭据存储当前无法读取，保存在其中的密钥暂时用不了。";

// Where each front end's user changes the settings: added to a refusal for
// missing credentials and to a failure that a settings change fixes.
inline constexpr std::string_view GUI_SETTINGS_HINT = "可在“设置→云配置…”中设置。";
inline constexpr std::string_view CLI_SETTINGS_HINT =
    "可在设置文件（cloud_asr_config.json，或 --config 指定的文件）中设置，"
    "密钥也可由 QIRAVOX_ 开头的环境变量提供。";

inline constexpr std::string_view MISSING_FFMPEG_TITLE = "缺少 ffmpeg";
inline constexpr std::string_view MISSING_FFMPEG_TEXT =
    "未找到 ffmpeg。\n"
    "\n"
    "如果你使用的是【Zentrapack - FFMPEG版本.bat】打包的 EXE：\n"
    "- 请确认打包脚本确实找到了 ffmpeg.exe 并内置（会放到 ffmpeg/ 目录）。\n"
    "- 本程序会优先在内置目录中查找：ffmpeg\\ffmpeg.exe 或 ffmpeg\\bin\\ffmpeg.exe。\n"
    "\n"
    "否则请：\n"
    "1) 安装 FFmpeg 并加入系统 PATH，或\n"
    "2) 将 ffmpeg.exe 放到 EXE 同级的 ffmpeg\\ 目录。";

} // namespace qiravox
