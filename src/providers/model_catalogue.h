// The services, their model lists, the language labels and the export
// formats that the job panel offers and the pipeline dispatches on.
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

inline constexpr std::string_view FMT_TXT_TIMED = "TXT(带时间轴)";
inline constexpr std::string_view FMT_TXT_PLAIN = "TXT(不带时间轴)";
inline constexpr std::string_view FMT_SRT = "SRT";
inline constexpr std::string_view FMT_EXCEL = "EXCEL";
inline constexpr std::string_view FMT_VTT = "VTT";
inline constexpr std::string_view FMT_ASS = "ASS";
inline constexpr std::string_view FMT_JSON = "JSON";
inline constexpr std::array<std::string_view, 7> EXPORT_FORMATS = {
    FMT_TXT_TIMED, FMT_TXT_PLAIN, FMT_SRT, FMT_EXCEL, FMT_VTT, FMT_ASS, FMT_JSON};

// The subtitle formats that the transcript option ("使用TXT生成SRT") can write.
inline constexpr std::array<std::string_view, 3> TRANSCRIPT_FORMATS = {FMT_SRT, FMT_VTT, FMT_ASS};

// The choices of "每条字幕最多字数" (0: cues are not split).
inline constexpr std::array<int, 6> MAX_CHARS_CHOICES = {0, 16, 20, 25, 30, 42};

// The model list of a provider name; any name but the first three gets the Doubao list.
std::span<const std::string_view> models_for_provider(std::string_view provider);

// Whether `fmt` is one of TRANSCRIPT_FORMATS.
bool serves_transcript(std::string_view fmt);

// Whether the service of `provider` gives the timings a transcript is timed
// against (the transcript option, "使用TXT生成SRT").
bool times_transcripts(std::string_view provider);

} // namespace qiravox
