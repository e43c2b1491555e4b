// Builds the provider of one media file from a freshly loaded settings map.
#pragma once

#include <memory>
#include <string>

#include "providers/asr_provider.h"
#include "settings/settings_file.h"

namespace qiravox {

// "百度云", "腾讯云", "阿里云" build their providers; any other name builds
// the Doubao provider. Missing keys take the defaults of the settings table.
std::unique_ptr<ASRProvider> make_provider(const std::string& provider_name,
                                           const SettingsMap& cfg, const LogFn& log);

} // namespace qiravox
