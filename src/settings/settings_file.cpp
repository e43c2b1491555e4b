#include "settings/settings_file.h"

#include "common/atomic_file.h"
#include "common/path_text.h"
#include "settings/damaged_settings.h"
#include "settings/secret_values.h"
#include "settings/settings_format.h"
#include "settings/settings_keys.h"
#include "settings/settings_lock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

namespace qiravox {
namespace {

std::mutex g_path_mutex;
std::filesystem::path g_settings_path = CFG_FILE;

struct FileContent {
    SettingsMap members = SettingsMap::object();
    // Why the file must not be replaced: it cannot be read, or it is
    // damaged and could not be copied aside. Empty when it may be.
    std::string keep_reason;
    // Why it cannot be read, as settings_file_problem says it.
    std::string unreadable;
};

// A secret on its way to the credential store.
struct SecretWrite {
    std::string key;
    std::string value; // "" deletes the entry
    // An unchanged plain member of the file moving into the store, rather
    // than a value a writer assigned.
    bool adopt = false;
    // The file's plain member of the key: it stays in the file until the
    // store holds the value.
    std::optional<SettingsMap> plain;
};

struct SavePlan {
    SettingsMap file = SettingsMap::object();
    std::vector<SecretWrite> writes;
};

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

// A file that exists but cannot be read (a directory, no permission, an
// I/O error): loads give an empty object, saves leave it alone.
void mark_unreadable(FileContent& content, const std::filesystem::path& path,
                     const std::string& why) {
    content.unreadable = "无法读取设置文件 " + path_text(path) + "：" + why;
    content.keep_reason = content.unreadable + "；为免丢失其内容没有覆盖它";
}

// The file's own members; an empty object when it is absent, damaged or
// unreadable. Under the settings lock.
FileContent read_file_locked() {
    FileContent content;
    const std::filesystem::path path = settings_path();
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec == std::errc::no_such_file_or_directory || (!ec && !std::filesystem::exists(st)))
        return content;
    if (ec) {
        mark_unreadable(content, path, ec.message());
        return content;
    }
    if (std::filesystem::is_directory(st)) {
        mark_unreadable(content, path, std::strerror(EISDIR));
        return content;
    }
    if (!std::filesystem::is_regular_file(st)) {
        mark_unreadable(content, path, "不是普通文件");
        return content;
    }
    std::string bytes;
    try {
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            mark_unreadable(content, path, errno != 0 ? std::strerror(errno) : "无法打开");
            return content;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            mark_unreadable(content, path, errno != 0 ? std::strerror(errno) : "读取失败");
            return content;
        }
    } catch (const std::ios_base::failure& e) {
        mark_unreadable(content, path, e.what());
        return content;
    }
    if (std::optional<SettingsMap> members = try_parse_settings(bytes)) {
        content.members = std::move(*members);
        return content;
    }
    try {
        if (std::optional<std::string> message = keep_damaged_settings(bytes))
            report_damaged_file(std::move(*message));
    } catch (const std::exception& e) {
        content.keep_reason = "设置文件 " + path_text(path) +
                              " 已损坏且无法备份，为免丢失其内容没有覆盖它：" + e.what();
    }
    return content;
}

bool write_file_locked(const FileContent& current, const SettingsMap& file, std::string& problems) {
    if (!current.keep_reason.empty()) {
        add_line(problems, current.keep_reason);
        return false;
    }
    try {
        write_bytes_atomically(
            settings_path(), format_settings(file),
            {.follow_symlinks = true, .refuse_read_only = true, .owner_only = true});
        return true;
    } catch (const std::exception& e) {
        add_line(problems, e.what());
        return false;
    }
}

// A secret `value` that the environment supplies is used, never saved: the
// file keeps what it held for `key` (from `before`), and the store is not
// touched. Returns whether it was.
bool keep_out_environment_value(const std::string& key, const std::string& value,
                                const SettingsMap& before, SavePlan& plan) {
    if (!is_environment_secret(key, value))
        return false;
    if (const auto old = before.find(key); old != before.end())
        plan.file[key] = *old;
    return true;
}

// A read-modify-write that turned the file's members `before` into `after`:
// the secrets it assigned or changed are written; an unchanged plain secret
// moves into the store; any other secret is not touched.
SavePlan plan_update(const SettingsMap& before, const SettingsMap& after) {
    SavePlan plan;
    for (const auto& [key, value] : after.items()) {
        if (!is_secret_key(key)) {
            plan.file[key] = value;
            continue;
        }
        const auto old = before.find(key);
        const std::string text = secret_text(value);
        if ((old == before.end() || *old != value) &&
            keep_out_environment_value(key, text, before, plan))
            continue;
        if (old == before.end()) {
            plan.writes.push_back({key, text, false, std::nullopt});
            continue;
        }
        // An empty plain member says nothing that the store does not.
        if (*old == value && text.empty())
            continue;
        plan.file[key] = *old;
        plan.writes.push_back({key, text, *old == value, *old});
    }
    return plan;
}

// The whole new content `data`: every secret it holds is written.
SavePlan plan_whole(const SettingsMap& before, const SettingsMap& data) {
    SavePlan plan;
    for (const auto& [key, value] : data.items()) {
        if (!is_secret_key(key)) {
            plan.file[key] = value;
            continue;
        }
        if (keep_out_environment_value(key, secret_text(value), before, plan))
            continue;
        SecretWrite write{key, secret_text(value), false, std::nullopt};
        if (const auto old = before.find(key); old != before.end()) {
            plan.file[key] = *old;
            write.plain = *old;
        }
        plan.writes.push_back(std::move(write));
    }
    return plan;
}

// Removes the plain members whose values the store now holds, unless a
// writer changed them meanwhile.
void drop_moved_members(const std::vector<std::pair<std::string, SettingsMap>>& moved,
                        std::string& problems) {
    if (moved.empty())
        return;
    SettingsLock lock;
    FileContent current = read_file_locked();
    bool changed = false;
    for (const auto& [key, plain] : moved) {
        const auto it = current.members.find(key);
        if (it != current.members.end() && *it == plain) {
            current.members.erase(key);
            changed = true;
        }
    }
    if (changed)
        write_file_locked(current, current.members, problems);
}

// The part of a save that runs after the settings lock has been released:
// the credential store, then the plain members that may leave the file.
SaveResult finish_save(const SavePlan& plan, bool file_written, std::string problems) {
    bool kept_for_run = false;
    std::vector<std::pair<std::string, SettingsMap>> moved;
    for (const SecretWrite& write : plan.writes) {
        bool stored = false;
        if (write.adopt) {
            stored = adopt_plain_secret(write.key, write.value);
        } else if (std::optional<std::string> problem = write_secret(write.key, write.value)) {
            add_line(problems, *problem);
            kept_for_run = true;
        } else {
            stored = true;
        }
        if (stored && write.plain)
            moved.emplace_back(write.key, *write.plain);
    }
    if (file_written)
        drop_moved_members(moved, problems);
    if (!problems.empty())
        report_save_error(std::move(problems));
    if (!file_written)
        return SaveResult::failed;
    return kept_for_run ? SaveResult::secrets_kept_for_this_run : SaveResult::saved;
}

} // namespace

std::filesystem::path settings_path() {
    std::lock_guard lock(g_path_mutex);
    return g_settings_path;
}

void set_settings_path(std::filesystem::path path) {
    std::lock_guard lock(g_path_mutex);
    g_settings_path = std::move(path);
}

SettingsSnapshot load_cfg_snapshot() {
    SettingsSnapshot snapshot;
    {
        SettingsLock lock;
        snapshot.cfg = read_file_locked().members;
    }
    // The store is asked after the file is read: a plain member leaves the
    // file only once the store holds its value, so no value slips between.
    const std::vector<SecretLookup> lookups = lookup_secrets();
    resolve_secrets(snapshot.cfg, lookups);
    for (const SecretLookup& lookup : lookups) {
        if (lookup.state == SecretState::unknown)
            snapshot.unreadable_secrets.push_back(lookup.key);
    }
    return snapshot;
}

SettingsMap load_cfg() {
    return load_cfg_snapshot().cfg;
}

std::optional<std::string> settings_file_problem() {
    SettingsLock lock;
    std::string problem = read_file_locked().unreadable;
    if (problem.empty())
        return std::nullopt;
    return problem;
}

SettingsMap load_cfg_without_secrets() {
    SettingsLock lock;
    return read_file_locked().members;
}

SaveResult save_cfg(const SettingsMap& data) {
    if (!data.is_null() && !data.is_object()) {
        report_save_error("设置数据不是 JSON 对象，未保存");
        return SaveResult::failed;
    }
    SavePlan plan;
    bool written = false;
    std::string problems;
    {
        SettingsLock lock;
        const FileContent current = read_file_locked();
        if (!data.is_null())
            plan = plan_whole(current.members, data);
        written = write_file_locked(current, plan.file, problems);
    }
    return finish_save(plan, written, std::move(problems));
}

SaveResult update_cfg(const std::function<void(SettingsMap&)>& change) {
    SavePlan plan;
    bool written = false;
    std::string problems;
    {
        SettingsLock lock;
        const FileContent current = read_file_locked();
        SettingsMap cfg = current.members;
        change(cfg);
        if (!cfg.is_object()) {
            add_line(problems, "设置数据不是 JSON 对象，未保存");
        } else {
            plan = plan_update(current.members, cfg);
            written = write_file_locked(current, plan.file, problems);
        }
    }
    return finish_save(plan, written, std::move(problems));
}

} // namespace qiravox
