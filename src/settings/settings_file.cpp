#include "settings/settings_file.h"

#include "settings/atomic_file.h"
#include "settings/credential_store.h"
#include "settings/settings_format.h"
#include "settings/settings_keys.h"
#include "settings/settings_lock.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace qiravox {
namespace {

// The file's own members, without anything from the credential store.
// Anything but a readable regular file (a directory, a pipe) reads as empty.
SettingsMap read_file_members() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(CFG_FILE, ec))
        return SettingsMap::object();
    try {
        std::ifstream in(CFG_FILE, std::ios::binary);
        if (!in)
            return SettingsMap::object();
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad())
            return SettingsMap::object();
        return parse_settings(bytes);
    } catch (const std::ios_base::failure&) {
        return SettingsMap::object();
    }
}

// One failed save is one message, one line per problem.
void add_line(std::string& text, const std::string& line) {
    if (!text.empty())
        text += '\n';
    text += line;
}

std::string secret_text(const SettingsMap& value) {
    return value.is_string() ? value.get<std::string>()
                             : value.dump(-1, ' ', false, SettingsMap::error_handler_t::replace);
}

SettingsMap load_locked() {
    SettingsMap cfg = read_file_members();
    try {
        const std::shared_ptr<CredentialStore> store = credential_store();
        for (const std::string_view key : SECRET_KEYS) {
            if (std::optional<std::string> value = store->get(std::string(key)))
                cfg[std::string(key)] = std::move(*value);
        }
    } catch (const std::exception&) {
        // An unreachable store leaves the file's plain members as the values.
    }
    return cfg;
}

// Moves the secrets of `data` into the credential store and returns the
// members the file gets. A secret the store refused stays in the file only
// when the file already holds it as a plain member; that old member is kept
// as it is, and anything else the store refused goes into `problems`.
SettingsMap store_secrets(const SettingsMap& data, std::string& problems) {
    SettingsMap file = SettingsMap::object();
    const std::shared_ptr<CredentialStore> store = credential_store();
    std::optional<std::string> store_failure;
    std::optional<SettingsMap> old_file;
    for (const auto& [key, value] : data.items()) {
        if (!is_secret_key(key)) {
            file[key] = value;
            continue;
        }
        const std::string secret = secret_text(value);
        if (!store_failure) {
            try {
                // Most saves carry the secrets that the load just read:
                // rewriting them would rewrite the keyring for nothing.
                if (secret.empty())
                    store->remove(key);
                else if (store->get(key) != secret)
                    store->set(key, secret);
                continue;
            } catch (const std::exception& e) {
                store_failure = e.what();
            }
        }
        if (!old_file)
            old_file = read_file_members();
        const auto old = old_file->find(key);
        if (old != old_file->end())
            file[key] = *old;
        if (old == old_file->end() || secret_text(*old) != secret)
            add_line(problems, (secret.empty() ? "无法从系统凭据存储删除 " : "无法把 ") + key +
                                   (secret.empty() ? "：" : " 存入系统凭据存储：") +
                                   *store_failure);
    }
    return file;
}

void save_locked(const SettingsMap& data) {
    if (!data.is_null() && !data.is_object()) {
        SettingsLock::report_save_error("设置数据不是 JSON 对象，未保存");
        return;
    }
    std::string problems;
    const SettingsMap file = data.is_null() ? SettingsMap::object() : store_secrets(data, problems);
    try {
        write_file_atomically(CFG_FILE, format_settings(file));
    } catch (const std::exception& e) {
        add_line(problems, e.what());
    }
    if (!problems.empty())
        SettingsLock::report_save_error(std::move(problems));
}

} // namespace

SettingsMap load_cfg() {
    SettingsLock lock;
    return load_locked();
}

void save_cfg(const SettingsMap& data) {
    SettingsLock lock;
    save_locked(data);
}

void update_cfg(const std::function<void(SettingsMap&)>& change) {
    SettingsLock lock;
    SettingsMap cfg = load_locked();
    change(cfg);
    save_locked(cfg);
}

} // namespace qiravox
