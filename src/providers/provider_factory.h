// Builds the provider of one media file from a freshly loaded settings map.
#pragma once

#include "providers/asr_provider.h"
#include "settings/settings_file.h"

#include <memory>
#include <string>

namespace qiravox {

// "百度云", "腾讯云", "阿里云" build their providers; any other name builds
// the Doubao provider. Missing keys take the defaults of the settings table;
// the segment-wise services send up to max_parallel_requests segments at a
// time.
std::unique_ptr<ASRProvider> make_provider(const std::string& provider_name, const SettingsMap& cfg,
                                           const LogFn& log);

} // namespace qiravox
