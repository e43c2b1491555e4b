// The services, their model lists and the language labels that the job
// panel offers and the pipeline dispatches on (the export formats:
// subtitles/export_formats.h).
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace qiravox {

inline constexpr std::string_view PROVIDER_BAIDU = "百度云";
inline constexpr std::string_view PROVIDER_TENCENT = "腾讯云";
inline constexpr std::string_view PROVIDER_ALIYUN = "阿里云";
inline constexpr std::string_view PROVIDER_DOUBAO = "豆包语音";

inline constexpr std::array<std::string_view, 4> PROVIDERS = {PROVIDER_BAIDU, PROVIDER_TENCENT,
                                                              PROVIDER_ALIYUN, PROVIDER_DOUBAO};

inline constexpr std::string_view CUSTOM_MODEL_ENTRY = "自定义模型ID";

inline constexpr std::array<std::string_view, 5> MODELS_BAIDU = {"通用中文", "远场中文", "英语",
                                                                 "粤语", CUSTOM_MODEL_ENTRY};
inline constexpr std::array<std::string_view, 5> MODELS_TENCENT = {
    "16k_zh", "16k_en", "16k_zh_video", "16k_zh_vad", CUSTOM_MODEL_ENTRY};
inline constexpr std::array<std::string_view, 3> MODELS_ALIYUN = {"中文通用", "英文通用",
                                                                  CUSTOM_MODEL_ENTRY};
inline constexpr std::array<std::string_view, 1> MODELS_DOUBAO = {"录音文件识别"};

inline constexpr std::array<std::string_view, 9> LANGUAGES = {"自动",     "中文(zh)", "英文(en)",
                                                              "日文(ja)", "韩文(ko)", "法语(fr)",
                                                              "德语(de)", "俄语(ru)", "西语(es)"};

// The choices of "每条字幕最多字数" (0: cues are not split).
inline constexpr std::array<int, 6> MAX_CHARS_CHOICES = {0, 16, 20, 25, 30, 42};

// The model list of a provider name; any name but the first three gets the Doubao list.
std::span<const std::string_view> models_for_provider(std::string_view provider);

// Whether the service of `provider` gives the timings a transcript is timed
// against (the transcript option, "使用TXT生成SRT").
bool times_transcripts(std::string_view provider);

} // namespace qiravox
