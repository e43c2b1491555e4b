// The settings file, cloud_asr_config.json in the working directory unless
// another path is chosen: load, atomic save, the process-wide settings lock and read-modify-writes.
// The secret keys live in the credential store, never in the file; as the
// file may still hold one in the clear, a new file and every temporary one
// are readable by their owner only from the first byte. The lock
// guards the file only: credential-store calls, which may wait on a keyring's
// unlock prompt, are made outside it.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace qiravox {

// Members in file order; every value is a string except txt_override_enabled.
using SettingsMap = nlohmann::ordered_json;

inline constexpr const char* CFG_FILE = "cloud_asr_config.json";

// The settings file in use: CFG_FILE, relative to the working directory,
// unless set_settings_path chose another. Any thread.
std::filesystem::path settings_path();

// Reads and writes the settings at `path` from now on. Call it before any
// other thread uses the settings.
void set_settings_path(std::filesystem::path path);

// What a load found: the settings, and the secret keys whose stored value
// could not be read (their plain member, if any, stands in).
struct SettingsSnapshot {
    SettingsMap cfg = SettingsMap::object();
    std::vector<std::string> unreadable_secrets;
};

enum class SaveResult {
    saved,
    // The file was written, but the credential store refused a secret: it is
    // used until the program ends and then forgotten.
    secrets_kept_for_this_run,
    // The file was not written.
    failed,
};

// The file's object merged with the secrets; an empty object when the file
// is absent or unreadable (see settings_file_problem). A damaged file (not a JSON object) is copied
// aside first (see set_damaged_file_handler). Never throws. Any thread;
// it may wait on the credential store. Readers take their defaults from
// settings_keys.h (cfg_get, txt_override_on).
SettingsMap load_cfg();
SettingsSnapshot load_cfg_snapshot();

// Why the settings file cannot be read although it exists (a directory, no
// permission, an I/O error): "无法读取设置文件 {path}：{system text}". None
// when it is absent or readable. While it cannot be read, loads give an
// empty object and every save fails without touching it. Front ends show
// this before a job; the pipeline fails each file with it. Any thread.
std::optional<std::string> settings_file_problem();

// The file's own members, without asking the credential store: for readers
// that need no secret and must never wait on it.
SettingsMap load_cfg_without_secrets();

// Writes `data` as the whole file. Each secret key present goes to the
// credential store (an empty value deletes its entry); secret keys absent
// from `data` are left as they are in the store. Never throws: a failure is
// reported through the save-error handler. Any thread.
SaveResult save_cfg(const SettingsMap& data);

// Load, `change`, save: the file's read-modify-write, under the settings
// lock from its load to its save. `change` sees the file's members only (no
// secret is read from the store for it) and must not call back into the
// settings functions. Secrets it assigns go to the store once the lock is
// released: a value stores it, "" deletes the entry; secrets it leaves alone
// are not touched. Never throws for I/O; an exception thrown by `change`
// propagates and nothing is saved.
SaveResult update_cfg(const std::function<void(SettingsMap&)>& change);

// Receives the description of every failed save ("保存失败" box text: one
// line per problem, naming a secret's key but never its value), called after
// the settings lock has been released, on the saving thread. Without a
// handler the text goes to standard error. nullptr removes the handler.
void set_save_error_handler(std::function<void(const std::string& message)> handler);

// Receives the message, naming the copy, when a damaged settings file has
// just been copied aside; called once per damaged content, after the
// settings lock has been released, on the reading thread. Without a handler
// the message is one line on standard error. nullptr removes the handler.
void set_damaged_file_handler(std::function<void(const std::string& message)> handler);

// The string value of `key`, or `def` when the key is absent. A present
// non-string value is rendered as JSON text.
std::string cfg_str(const SettingsMap& cfg, const std::string& key, const std::string& def = "");

// The truth value of txt_override_enabled (false, null, 0, "", [] and {} are off).
bool cfg_truth(const SettingsMap& cfg, const std::string& key);

} // namespace qiravox
