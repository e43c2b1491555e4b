// The settings file cloud_asr_config.json in the working directory: load,
// atomic save, the process-wide settings lock and read-modify-writes.
// The six secret keys live in the credential store, never in the file.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace qiravox {

// Members in file order; every value is a string except txt_override_enabled.
using SettingsMap = nlohmann::ordered_json;

inline constexpr const char* CFG_FILE = "cloud_asr_config.json";

// The file's object merged with the stored secrets; an empty object when the
// file is absent or unreadable. Never throws. Any thread. Readers take their
// defaults from settings_keys.h (cfg_get, txt_override_on).
SettingsMap load_cfg();

// Writes `data` as the whole file (secrets into the credential store).
// Never throws: a failure is reported through the save-error handler.
// Any thread.
void save_cfg(const SettingsMap& data);

// Load, `change`, save, all under the settings lock. Never throws for I/O;
// an exception thrown by `change` propagates and nothing is saved.
void update_cfg(const std::function<void(SettingsMap&)>& change);

// Receives the description of every failed save ("保存失败" box text: one
// line per problem, naming a secret's key but never its value), called after
// the settings lock has been released, on the saving thread. Without a
// handler the text goes to standard error. nullptr removes the handler.
void set_save_error_handler(std::function<void(const std::string& message)> handler);

// The string value of `key`, or `def` when the key is absent. A present
// non-string value is rendered as JSON text.
std::string cfg_str(const SettingsMap& cfg, const std::string& key, const std::string& def = "");

// The truth value of txt_override_enabled (false, null, 0, "", [] and {} are off).
bool cfg_truth(const SettingsMap& cfg, const std::string& key);

} // namespace qiravox
