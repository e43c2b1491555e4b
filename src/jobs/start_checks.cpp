/*
 * Decides from an already loaded settings snapshot whether a provider's requests can be
 * authorised, and words the refusal when they cannot. credentials_refusal picks the rule by
 * provider name: Baidu, Tencent and Aliyun pass the keys they need to missing_text, while Doubao,
 * which accepts two alternative sets, answers with one fixed text. An empty optional means no
 * objection. No state is kept between calls.
 */
#include "jobs/start_checks.h"

#include "common/text_util.h"
#include "jobs/start_messages.h"
#include "providers/model_catalogue.h"
#include "settings/secret_values.h"
#include "settings/settings_keys.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qiravox {

namespace {

// A value that trims to nothing counts as missing, so blanks typed into a setting do not pass as a
// key.
bool is_set(const SettingsSnapshot& settings, std::string_view key) {
    return !trim(std::string_view(cfg_str(settings.cfg, std::string(key)))).empty();
}

bool unreadable(const SettingsSnapshot& settings, std::string_view key) {
    return std::ranges::find(settings.unreadable_secrets, key) != settings.unreadable_secrets.end();
}

bool is_secret(std::string_view key) {
    return std::ranges::find(SECRET_KEYS, key) != SECRET_KEYS.end();
}

// A key a request needs, and the name the configuration window gives it.
struct NeededKey {
    std::string_view key;
    std::string_view label;
};

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    // The separator goes in front of each part but the first: "AppKey" and "AccessKey ID" give
    // "AppKey、AccessKey ID".
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "、") + part;
    return text;
}

// "{provider}缺少 A、B（设置文件中的 a、b；密钥也可由环境变量 QIRAVOX_B 提供）。"
// The missing keys only, each with where it goes; a front end adds where
// its own users type them.
std::optional<std::string> missing_text(std::string_view provider,
                                        const std::vector<NeededKey>& needed,
                                        const SettingsSnapshot& settings) {
    // labels and keys grow together, one entry per missing key in the order of `needed`; variables
    // takes only the secrets among them and may stay empty.
    std::vector<std::string> labels;
    std::vector<std::string> keys;
    std::vector<std::string> variables;
    bool store_unreadable = false;
    for (const NeededKey& n : needed) {
        if (is_set(settings, n.key))
            continue;
        labels.emplace_back(n.label);
        keys.emplace_back(n.key);
        if (is_secret(n.key))
            variables.push_back(secret_env_name(n.key));
        // Reached only for a key without a value, so an unreadable secret that has a value from
        // elsewhere adds no notice.
        store_unreadable = store_unreadable || unreadable(settings, n.key);
    }
    if (labels.empty())
        return std::nullopt;
    // With only baidu_secret missing this ends in "缺少 Secret Key（设置文件中的 baidu_secret"; the bracket
    // stays open for the clause on environment variables and is closed after it.
    std::string text =
        std::string(provider) + "缺少 " + joined(labels) + "（设置文件中的 " + joined(keys);
    if (!variables.empty())
        text += "；密钥也可由环境变量 " + joined(variables) + " 提供";
    text += "）。";
    if (store_unreadable)
        text += STORE_UNREADABLE_TEXT;
    return text;
}

std::optional<std::string> doubao_refusal(const SettingsSnapshot& settings) {
    // One complete set is enough: the API key alone, or the APP ID together with its Access Token.
    // Half of the second set counts as nothing.
    if (is_set(settings, "doubao_api_key") ||
        (is_set(settings, "doubao_app_id") && is_set(settings, "doubao_access_token")))
        return std::nullopt;
    std::string text(DOUBAO_CREDENTIALS_TEXT);
    if (unreadable(settings, "doubao_api_key") || unreadable(settings, "doubao_access_token"))
        text += STORE_UNREADABLE_TEXT;
    return text;
}

// Aliyun's requests carry the AppKey and a token; without a token the
// AccessKey pair fetches one, so either will do.
std::optional<std::string> aliyun_refusal(const SettingsSnapshot& settings) {
    const NeededKey appkey{"aliyun_appkey", "AppKey"};
    // A token narrows the list to the AppKey, so an absent AccessKey pair is not reported. Without
    // a token the text asks for the pair and does not mention the token.
    if (is_set(settings, "aliyun_token"))
        return missing_text(PROVIDER_ALIYUN, {appkey}, settings);
    return missing_text(PROVIDER_ALIYUN,
                        {appkey,
                         {"aliyun_access_key_id", "AccessKey ID"},
                         {"aliyun_access_key_secret", "AccessKey Secret"}},
                        settings);
}

} // namespace

// A name found in PROVIDERS but given no branch in credentials_refusal would pass unchecked, so
// the two must be kept in step.
bool checks_credentials(const std::string& provider_name) {
    return std::ranges::find(PROVIDERS, provider_name) != PROVIDERS.end();
}

std::optional<std::string> credentials_refusal(const std::string& provider_name,
                                               const SettingsSnapshot& settings) {
    if (provider_name == PROVIDER_DOUBAO)
        return doubao_refusal(settings);
    if (provider_name == PROVIDER_BAIDU)
        return missing_text(PROVIDER_BAIDU,
                            {{"baidu_apikey", "API Key"}, {"baidu_secret", "Secret Key"}},
                            settings);
    if (provider_name == PROVIDER_TENCENT)
        return missing_text(PROVIDER_TENCENT,
                            {{"tencent_secretid", "SecretId"}, {"tencent_secretkey", "SecretKey"}},
                            settings);
    if (provider_name == PROVIDER_ALIYUN)
        return aliyun_refusal(settings);
    // A provider without a rule here is not refused; the caller cannot tell this from complete
    // credentials.
    return std::nullopt;
}

} // namespace qiravox
