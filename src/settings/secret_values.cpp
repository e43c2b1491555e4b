/*
 * Decides which value of a secret counts and where a changed one goes. On a load, lookup_secrets
 * collects one result per key and resolve_secrets merges them with g_kept into the settings. On a
 * save, write_secret hands the value to the store and records it in g_kept if that fails, so later
 * loads in this run still see it. The mutex of g_kept is held for single map operations, not
 * across store calls.
 */
#include "settings/secret_values.h"

#include "settings/credential_store.h"
#include "settings/settings_keys.h"

#include <cstdlib>
#include <map>
#include <mutex>

#ifdef _WIN32
#include "common/windows_text.h"
#endif

namespace qiravox {
namespace {

// Secrets the store refused during this run: what the user last set (""
// for cleared), used in place of the store until the program ends.
std::mutex g_kept_mutex;
std::map<std::string, std::string> g_kept;

// Nothing returned means no value is kept; an empty string means the secret was cleared, so
// callers must tell the two apart.
std::optional<std::string> kept_value(const std::string& key) {
    std::lock_guard lock(g_kept_mutex);
    const auto it = g_kept.find(key);
    if (it == g_kept.end())
        return std::nullopt;
    return it->second;
}

void keep_value(const std::string& key, const std::string& value) {
    std::lock_guard lock(g_kept_mutex);
    g_kept[key] = value;
}

void forget_value(const std::string& key) {
    std::lock_guard lock(g_kept_mutex);
    g_kept.erase(key);
}

// The variable's value as UTF-8 (Windows keeps the environment in UTF-16).
std::optional<std::string> environment_value(const std::string& name) {
#ifdef _WIN32
    const wchar_t* value = _wgetenv(utf8_to_wide(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return wide_to_utf8(value);
#else
    const char* value = std::getenv(name.c_str());
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
#endif
}

} // namespace

std::string secret_env_name(std::string_view key) {
    std::string name = "QIRAVOX_";
    // Only ASCII letters are changed, whatever the locale; digits and underscores pass through.
    for (const char c : key)
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return name;
}

std::optional<std::string> environment_secret(std::string_view key) {
    std::optional<std::string> value = environment_value(secret_env_name(key));
    if (value && value->empty())
        return std::nullopt;
    return value;
}

bool is_environment_secret(std::string_view key, std::string_view value) {
    const std::optional<std::string> supplied = environment_secret(key);
    // A value that differs from the variable's gives false and is then saved like any other.
    return supplied && *supplied == value;
}

std::vector<SecretLookup> lookup_secrets() {
    std::vector<SecretLookup> lookups;
    // Fetched once for the whole loop, so installing another store midway cannot mix answers from
    // two stores.
    const std::shared_ptr<CredentialStore> store = credential_store();
    for (const std::string_view name : SECRET_KEYS) {
        SecretLookup lookup;
        lookup.key = name;
        if (std::optional<std::string> supplied = environment_secret(name)) {
            lookup.state = SecretState::environment;
            lookup.value = std::move(*supplied);
            lookups.push_back(std::move(lookup));
            continue;
        }
        try {
            std::optional<std::string> value = store->get(lookup.key);
            lookup.state = value ? SecretState::stored : SecretState::absent;
            lookup.value = value.value_or("");
        } catch (const std::exception&) {
            // Unknown is kept apart from absent so that a store failure is not taken for a missing
            // secret.
            lookup.state = SecretState::unknown;
        }
        lookups.push_back(std::move(lookup));
    }
    return lookups;
}

void resolve_secrets(SettingsMap& cfg, const std::vector<SecretLookup>& lookups) {
    for (const SecretLookup& lookup : lookups) {
        if (lookup.state == SecretState::environment) {
            cfg[lookup.key] = lookup.value;
        } else if (std::optional<std::string> kept = kept_value(lookup.key)) {
            // With "a" in the file, "b" stored and "c" kept, the result is "c". With "" kept, the
            // member is erased although the store may still hold "b".
            if (kept->empty())
                cfg.erase(lookup.key);
            else
                cfg[lookup.key] = std::move(*kept);
        } else if (lookup.state == SecretState::stored) {
            // Absent and unknown have no branch, so a plain member from the file stays as it is.
            cfg[lookup.key] = lookup.value;
        }
    }
}

std::optional<std::string> write_secret(const std::string& key, const std::string& value) {
    try {
        const std::shared_ptr<CredentialStore> store = credential_store();
        if (value.empty())
            store->remove(key);
        else
            store->set(key, value);
        // A value kept from an earlier failure must go now, or resolve_secrets would go on
        // preferring it to the one just stored.
        forget_value(key);
        return std::nullopt;
    } catch (const std::exception& e) {
        // An empty value is kept too, so an entry the store failed to delete is still treated as
        // cleared.
        keep_value(key, value);
        if (value.empty())
            return "无法从系统凭据存储删除 " + key + "：" + e.what() + "；本次运行中按已清除处理";
        return "无法把 " + key + " 存入系统凭据存储：" + e.what() +
               "；本次运行中仍会使用，程序关闭后不会保留";
    }
}

bool adopt_plain_secret(const std::string& key, const std::string& value) {
    // The kept value is what the user last set, so the older plain member must not go into the
    // store.
    if (kept_value(key))
        return false;
    try {
        const std::shared_ptr<CredentialStore> store = credential_store();
        // An existing entry is not overwritten: with "a" in the file and "b" stored, "b" stays and
        // true lets the plain "a" leave the file.
        if (!store->get(key))
            store->set(key, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void forget_secrets_kept_for_this_run() {
    std::lock_guard lock(g_kept_mutex);
    g_kept.clear();
}

} // namespace qiravox
