// The values of the secret settings: taken from the environment or looked up
// in the credential store one key at a time, resolved against the settings
// file's plain members and the values kept for this run, and written back
// one key at a time. A store call may wait on a person (a keyring's unlock
// prompt), so nothing here runs under the settings lock. Any thread.
#pragma once

#include "settings/settings_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// The environment variable that supplies secret `key`: "QIRAVOX_" followed
// by the key in upper case (QIRAVOX_BAIDU_APIKEY for baidu_apikey).
std::string secret_env_name(std::string_view key);

// The value of secret `key` that the environment supplies; none when its
// variable is unset or empty. Such a value is used but never stored.
std::optional<std::string> environment_secret(std::string_view key);

// Whether `value` of secret `key` is the one the environment supplies, so
// that a save leaves it out of the credential store and the file.
bool is_environment_secret(std::string_view key, std::string_view value);

enum class SecretState { environment, stored, absent, unknown };

struct SecretLookup {
    std::string key;
    SecretState state = SecretState::unknown;
    std::string value; // when from the environment or stored
};

// One lookup per secret key, in table order: the environment's value, or
// else the store's. A lookup that fails leaves its key unknown and does not
// stop the others. The store is not asked for a key the environment supplies.
std::vector<SecretLookup> lookup_secrets();

// Puts the value of each secret into `cfg`, which holds the file's members.
// In order of precedence: the environment's value, the value kept for this
// run, the stored value, the file's plain member. A value found replaces the plain member in its
// place or is appended, in table order; a secret cleared for this run is removed. An unknown secret
// keeps its plain member, if any.
void resolve_secrets(SettingsMap& cfg, const std::vector<SecretLookup>& lookups);

// Stores `value` for `key`; an empty value deletes the entry (no entry is
// not an error). When the store refuses, the value is kept in memory for
// the rest of this run and the problem is returned, naming the key but
// never the value.
std::optional<std::string> write_secret(const std::string& key, const std::string& value);

// Whether the plain member `value` of `key` can leave the file: the store
// already has an entry (which wins), or takes the value now. A secret kept
// for this run, or a store that cannot be asked, keeps the member.
bool adopt_plain_secret(const std::string& key, const std::string& value);

// Drops the values kept for this run (another store is being installed).
void forget_secrets_kept_for_this_run();

} // namespace qiravox
