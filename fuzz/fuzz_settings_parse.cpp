// Feeds arbitrary bytes to the reading of the settings file, as a hand edit,
// a broken disk or a hostile program may leave it: every input must read as
// an object or as damaged, never crash; an object must be written back in
// the file's format and read back equal, and every reader of a key (the
// job panel's, the pipeline's, the Doubao normalisation) must cope with
// whatever value it holds.
#include "jobs/cue_settings.h"
#include "providers/doubao/doubao_settings.h"
#include "settings/settings_format.h"
#include "settings/settings_keys.h"

#include <cstdint>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<qiravox::SettingsMap> cfg = qiravox::try_parse_settings(bytes);
    if (!cfg)
        return 0;
    check(cfg->is_object());
    const std::optional<qiravox::SettingsMap> again =
        qiravox::try_parse_settings(qiravox::format_settings(*cfg));
    check(again.has_value() && *again == *cfg);
    for (const auto& [key, value] : cfg->items()) {
        qiravox::cfg_str(*cfg, key);
        qiravox::cfg_truth(*cfg, key);
    }
    for (const qiravox::SettingKey& key : qiravox::SETTING_KEYS)
        qiravox::cfg_get(*cfg, key.name);
    qiravox::txt_override_on(*cfg);
    const qiravox::CueOptions cue = qiravox::cue_options_from(*cfg);
    check(cue.max_chars >= 0 && cue.max_chars <= qiravox::MAX_CHARS_LIMIT);
    const std::string mode =
        qiravox::norm_doubao_service_mode(qiravox::cfg_get(*cfg, "doubao_service_mode"));
    qiravox::norm_doubao_resource_id(qiravox::cfg_get(*cfg, "doubao_resource_id"), mode);
    return 0;
}
