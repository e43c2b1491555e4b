// The Doubao service modes and resource ids, their normalisation wherever
// they are read or saved, and the job panel's language as a service code.
// Pure functions, safe on any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

inline constexpr const char* DOUBAO_MODE_FLASH = "极速版";
inline constexpr const char* DOUBAO_MODE_STANDARD = "标准版";

inline constexpr std::array<const char*, 2> DOUBAO_SERVICE_MODE_PRESETS = {DOUBAO_MODE_FLASH,
                                                                           DOUBAO_MODE_STANDARD};

// The first entry of each list is the mode's default resource id.
inline constexpr std::array<const char*, 2> DOUBAO_RESOURCE_ID_PRESETS_FLASH = {
    "volc.bigasr.auc_turbo", "volc.seedasr.auc_turbo"};
inline constexpr std::array<const char*, 2> DOUBAO_RESOURCE_ID_PRESETS_STANDARD = {
    "volc.bigasr.auc", "volc.seedasr.auc"};

// The trimmed value when it is one of the two modes, otherwise "极速版".
std::string norm_doubao_service_mode(const std::optional<std::string>& v);

// The preset list of the (normalised) mode.
const std::array<const char*, 2>&
get_doubao_resource_presets(const std::optional<std::string>& service_mode);

// The trimmed value when not empty (any text is kept), otherwise the first
// preset of the mode.
std::string norm_doubao_resource_id(const std::optional<std::string>& v,
                                    const std::optional<std::string>& service_mode = "极速版");

// The service's language code of a job-panel value ("中文(zh)" -> "zh",
// "自动" -> "auto"); an absent or empty value gives "zh", any other value
// passes on trimmed and lower-cased.
std::string doubao_language_code(const std::optional<std::string>& language);

} // namespace qiravox
