// The keys of the settings file, their defaults, and which of them are
// secrets kept in the credential store. Every reader takes its defaults from
// here, so a default applies only when the key is absent.
#pragma once

#include "settings/settings_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qiravox {

struct SettingKey {
    std::string_view name;
    std::string_view default_value;
    bool secret;
};

inline constexpr std::array SETTING_KEYS = {
    SettingKey{"baidu_appid", "", false},
    SettingKey{"baidu_apikey", "", true},
    SettingKey{"baidu_secret", "", true},
    SettingKey{"tencent_secretid", "", false},
    SettingKey{"tencent_secretkey", "", true},
    SettingKey{"tencent_region", "ap-beijing", false},
    SettingKey{"aliyun_access_key_id", "", false},
    SettingKey{"aliyun_access_key_secret", "", true},
    SettingKey{"aliyun_region", "cn-shanghai", false},
    SettingKey{"aliyun_appkey", "", false},
    SettingKey{"aliyun_token", "", true},
    SettingKey{"aliyun_token_fetched_at", "", false},
    SettingKey{"doubao_app_id", "", false},
    SettingKey{"doubao_access_token", "", true},
    SettingKey{"doubao_api_key", "", true},
    SettingKey{"doubao_service_mode", "极速版", false},
    SettingKey{"doubao_resource_id", "", false},
    SettingKey{"last_provider", "百度云", false},
    SettingKey{"last_output_fmt", "TXT(不带时间轴)", false},
    SettingKey{"last_language", "自动", false},
    SettingKey{"last_model", "通用中文", false},
    SettingKey{"txt_override_enabled", "", false},
    SettingKey{"txt_override_path", "", false},
    SettingKey{"subtitle_max_chars", "0", false},
    SettingKey{"subtitle_strip_punct", "", false},
    SettingKey{"skip_existing", "", false},
    // The desktop program's window and the folders its file dialogs last
    // opened in.
    SettingKey{"window_geometry", "", false},
    SettingKey{"last_dir_media", "", false},
    SettingKey{"last_dir_folder", "", false},
    SettingKey{"last_dir_outdir", "", false},
    SettingKey{"last_dir_txt", "", false},
    SettingKey{"max_parallel_requests", "4", false},
    SettingKey{"doubao_enable_punc", "true", false},
    SettingKey{"doubao_enable_itn", "true", false},
    SettingKey{"doubao_enable_ddc", "", false},
    SettingKey{"speaker_labels", "", false},
    SettingKey{"hotwords", "", false},
    SettingKey{"tencent_hotword_id", "", false},
    SettingKey{"aliyun_vocabulary_id", "", false},
    SettingKey{"aliyun_customization_id", "", false},
    SettingKey{"doubao_boosting_table_name", "", false},
    SettingKey{"baidu_lm_id", "", false},
    SettingKey{"upload_audio", "compressed", false},
};

// The secret keys in table order: the order in which load_cfg appends the
// values it finds in the credential store. Marking a key secret in the table
// above is all it takes to keep it out of the file.
inline constexpr auto SECRET_KEYS = [] {
    constexpr auto count = std::ranges::count_if(SETTING_KEYS, &SettingKey::secret);
    std::array<std::string_view, count> keys{};
    std::size_t i = 0;
    for (const SettingKey& k : SETTING_KEYS) {
        if (k.secret)
            keys[i++] = k.name;
    }
    return keys;
}();

bool is_secret_key(std::string_view key);

// The table's default of `key`. Throws std::invalid_argument for a key that
// is not in the table (a misspelt key would otherwise read as its default).
std::string setting_default(std::string_view key);

// The string value of `key` (see cfg_str), or its table default when absent.
// Throws std::invalid_argument for a key that is not in the table.
std::string cfg_get(const SettingsMap& cfg, std::string_view key);

// A switch of the table: the truth value of `key` (see cfg_truth) when it is
// present, otherwise its default ("true" on, "" off). Throws
// std::invalid_argument for a key that is not in the table.
bool cfg_switch(const SettingsMap& cfg, std::string_view key);

// Whether the TXT override is on: the truth value of txt_override_enabled,
// off when absent.
bool txt_override_on(const SettingsMap& cfg);

// How many recognition requests of one file may be under way at once.
inline constexpr int MIN_PARALLEL_REQUESTS = 1;
inline constexpr int MAX_PARALLEL_REQUESTS = 16;
inline constexpr int DEFAULT_PARALLEL_REQUESTS = 4;

// max_parallel_requests as a whole number (a JSON number or decimal text):
// above MAX_PARALLEL_REQUESTS it reads as the maximum; absent, not a whole
// number, or below MIN_PARALLEL_REQUESTS it reads as the default.
int max_parallel_requests(const SettingsMap& cfg);

// How the audio travels to the service: `compressed` (Ogg Opus, where the
// service takes it) or `wav` (the 16 kHz PCM as extracted).
inline constexpr std::string_view UPLOAD_COMPRESSED = "compressed";
inline constexpr std::string_view UPLOAD_WAV = "wav";
inline constexpr std::array UPLOAD_AUDIO_VALUES = {UPLOAD_COMPRESSED, UPLOAD_WAV};

// upload_audio, trimmed and lower-cased: `wav` only when it says so, every
// other value (absent included) `compressed`.
std::string_view upload_audio(const SettingsMap& cfg);

} // namespace qiravox
