// What a job is told once, before its first file, about recognition choices
// the chosen service cannot serve as they stand. Pure, any thread.
#pragma once

#include "settings/settings_file.h"

#include <string>
#include <vector>

namespace qiravox {

// The "[WARN] " lines for `provider_name` and the settings its providers are
// built from: speaker labels asked of a service other than Doubao, glossary
// terms Tencent leaves out, a baidu_lm_id that is not a whole number. None
// when everything asked can be sent.
std::vector<std::string> recognition_option_warnings(const std::string& provider_name,
                                                     const SettingsMap& cfg);

} // namespace qiravox
