/*
 * Turns a settings snapshot into a pass or a refusal text. The provider is tested first, then the
 * stored values, and the list of unreadable secrets is consulted only once a refusal is certain.
 */
#include "jobs/start_checks.h"

#include "common/text_util.h"
#include "jobs/start_messages.h"
#include "providers/model_catalogue.h"

#include <algorithm>
#include <array>

namespace qiravox {

namespace {

// Whitespace alone counts as not set, so a key of three spaces still leads to a refusal.
bool is_set(const SettingsSnapshot& settings, const std::string& key) {
    return !trim(std::string_view(cfg_str(settings.cfg, key))).empty();
}

bool unreadable(const SettingsSnapshot& settings, const std::string& key) {
    return std::ranges::find(settings.unreadable_secrets, key) != settings.unreadable_secrets.end();
}

} // namespace

bool checks_credentials(const std::string& provider_name) {
    return provider_name == PROVIDER_DOUBAO;
}

std::optional<std::string> credentials_refusal(const std::string& provider_name,
                                               const SettingsSnapshot& settings) {
    if (!checks_credentials(provider_name))
        return std::nullopt;
    // The API key suffices by itself; without it both other values are needed, so an APP ID
    // without its token is refused.
    if (is_set(settings, "doubao_api_key") ||
        (is_set(settings, "doubao_app_id") && is_set(settings, "doubao_access_token")))
        return std::nullopt;
    std::string text(DOUBAO_CREDENTIALS_TEXT);
    if (unreadable(settings, "doubao_api_key") || unreadable(settings, "doubao_access_token"))
        text += STORE_UNREADABLE_TEXT;
    return text;
}

} // namespace qiravox
