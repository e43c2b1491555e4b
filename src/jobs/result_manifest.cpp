/*
 * Keeps a per-folder JSON record that lets a caller tell whether a result file is still the
 * finished output of the same media and options. Both recording functions stamp the file just
 * written, then go through one locked read, edit, filter and replace cycle. The skip check takes
 * no file lock: it reads through a one-manifest cache shared between threads and compares the
 * stored JSON with JSON freshly built from the caller's origin. A result must therefore be on disk
 * before it is recorded, and the builders here define what counts as equal.
 */
#include "jobs/result_manifest.h"

#include "common/app_error.h"
#include "common/atomic_file.h"
#include "common/file_lock.h"
#include "common/json_read.h"
#include "common/path_text.h"
#include "jobs/output_paths.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

namespace qiravox {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr int kManifestVersion = 1;

// A bare name such as "a.srt" has no directory part, so "." stands in and the manifest lands in
// the working directory beside it.
fs::path folder_of(std::string_view result_path) {
    const std::string dir = dir_name(result_path);
    return path_from_utf8(dir.empty() ? "." : dir);
}

fs::path manifest_path(std::string_view result_path) {
    return folder_of(result_path) / path_from_utf8(RESULT_MANIFEST_NAME);
}

std::string utf8_of(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The path with every link resolved as far as it exists.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(p, ec);
    if (ec)
        out = fs::absolute(p, ec).lexically_normal();
    return out;
}

// Stamps are compared as JSON, and ordered_json objects are equal only with the same keys in the
// same order. Renaming, adding or reordering a key here or in the builders below makes existing
// records stop matching.
Json stamp_json(const FileStamp& stamp) {
    return Json{{"size", stamp.size}, {"mtime_ns", stamp.mtime_ns}};
}

Json options_json(const ResultOptions& o) {
    Json transcript = nullptr;
    if (!o.transcript.empty()) {
        const fs::path path = resolved(path_from_utf8(o.transcript));
        const std::optional<FileStamp> stamp = file_stamp(path);
        // A transcript that can't be stamped is stored with a null stamp, which differs from the
        // null used for no transcript at all.
        transcript = Json{{"path", utf8_of(path)}, {"stamp", stamp ? stamp_json(*stamp) : nullptr}};
    }
    return Json{{"provider", o.provider},   {"model", o.model},
                {"language", o.language},   {"format", o.format},
                {"max_chars", o.max_chars}, {"strip_punct", o.strip_punct},
                {"transcript", transcript}};
}

Json origin_json(const ResultOrigin& origin) {
    return Json{{"path", origin.media.path}, {"stamp", stamp_json(origin.media.stamp)}};
}

Json entry_json(std::string_view state, const FileStamp& file, const ResultOrigin& origin) {
    return Json{{"state", state},
                {"stamp", stamp_json(file)},
                {"media", origin_json(origin)},
                {"options", options_json(origin.options)}};
}

// The entries of the manifest at `path`; none for a missing, empty or
// damaged manifest (every result then counts as not done).
Json read_entries(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ParsedJson parsed = parse_untrusted_json(text);
    if (!parsed.ok() || !parsed.value.is_object())
        return Json::object();
    const auto results = parsed.value.find("results");
    if (results == parsed.value.end() || !results->is_object())
        return Json::object();
    return std::move(*results);
}

// The entries of the manifest that the last skip check read, kept while the
// file is unchanged, so a batch that skips many files of one folder reads
// its manifest once. A replaced manifest has another stamp.
struct CachedEntries {
    fs::path path;
    std::optional<FileStamp> stamp;
    std::shared_ptr<const Json> entries;
};

std::mutex g_cache_mutex;
CachedEntries g_cache;

std::shared_ptr<const Json> entries_for_check(const fs::path& path) {
    const std::optional<FileStamp> stamp = file_stamp(path);
    {
        std::lock_guard lock(g_cache_mutex);
        // Without a stamp there is never a hit, so a manifest that can't be stamped is looked for
        // again at each check. The mutex covers only the cache, not the file read below.
        if (stamp && g_cache.entries && g_cache.path == path && g_cache.stamp == stamp)
            return g_cache.entries;
    }
    // Read after the stamp: a manifest replaced in between is read again at
    // the next check.
    auto entries = std::make_shared<const Json>(read_entries(path));
    std::lock_guard lock(g_cache_mutex);
    g_cache = {path, stamp, entries};
    return entries;
}

// Whether the file `name` of `folder` is still the one `entry` recorded.
bool is_recorded_file(const fs::path& folder, const std::string& name, const Json& entry) {
    const std::optional<FileStamp> now = file_stamp(folder / path_from_utf8(name));
    // The object test must come first, because value() throws on any other JSON type. An entry
    // lacking a stamp yields null, which equals no stamp.
    return now && entry.is_object() && entry.value("stamp", Json()) == stamp_json(*now);
}

// Reads the manifest of `result_path`'s folder under its lock, lets `change`
// edit the entries, drops those whose file is gone or changed, and writes it
// back.
template <typename Change> void update_manifest(std::string_view result_path, Change change) {
    const fs::path folder = folder_of(result_path);
    const fs::path path = manifest_path(result_path);
    // Held until the function returns, so no other holder of this lock can write between the read
    // and the replacement and have its record overwritten.
    const FileLock lock(path);
    Json entries = read_entries(path);
    // Runs before the filter, so a file that the change deletes loses its record in the same pass,
    // and a new entry stays only if its file still has the stamp taken earlier.
    change(folder, entries);
    Json kept = Json::object();
    for (auto& [name, entry] : entries.items())
        if (is_recorded_file(folder, name, entry))
            kept[name] = std::move(entry);
    const Json manifest{{"version", kManifestVersion}, {"results", std::move(kept)}};
    // With the replace handler, invalid UTF-8 in a name or path is written as a replacement
    // character instead of making dump() throw.
    write_bytes_atomically(path,
                           manifest.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

FileStamp stamp_of_written(std::string_view path) {
    const std::optional<FileStamp> stamp = file_stamp(path_from_utf8(path));
    if (!stamp)
        throw AppError("找不到刚写入的结果：" + std::string(path));
    return *stamp;
}

} // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
    std::error_code ec;
    // The error_code overloads keep a vanished or unreadable file from throwing; each failure
    // becomes nullopt.
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return std::nullopt;
    const fs::file_time_type time = fs::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
    return FileStamp{size, static_cast<std::int64_t>(ns.count())};
}

std::optional<MediaIdentity> media_identity(std::string_view media, std::string_view out_dir) {
    const fs::path media_path = resolved(path_from_utf8(media));
    const std::optional<FileStamp> stamp = file_stamp(media_path);
    if (!stamp)
        return std::nullopt;
    const fs::path folder = resolved(path_from_utf8(out_dir.empty() ? "." : out_dir));
    // Media /data/in/a.mp4 with folder /data/out gives "../in/a.mp4". Paths with different roots,
    // such as two Windows drives, give an empty result, and the full media path is used instead.
    const fs::path relative = media_path.lexically_relative(folder);
    return MediaIdentity{utf8_of(relative.empty() ? media_path : relative), *stamp};
}

bool recorded_complete(std::string_view result_path, const ResultOrigin& origin) {
    const std::shared_ptr<const Json> entries = entries_for_check(manifest_path(result_path));
    const std::string name = file_name(result_path);
    const auto entry = entries->find(name);
    if (entry == entries->end() || !entry->is_object())
        return false;
    // The null default lets value() return whatever type is stored, so a malformed field compares
    // unequal rather than throwing. A "partial" entry fails at the first test.
    return entry->value("state", Json()) == "complete" &&
           entry->value("media", Json()) == origin_json(origin) &&
           entry->value("options", Json()) == options_json(origin.options) &&
           is_recorded_file(folder_of(result_path), name, *entry);
}

void record_complete(std::string_view result_path, std::string_view partial_path,
                     const ResultOrigin& origin) {
    const FileStamp written = stamp_of_written(result_path);
    update_manifest(result_path, [&](const fs::path& folder, Json& entries) {
        const std::string partial = file_name(partial_path);
        const auto leftover = entries.find(partial);
        // Deletion needs all of these: a partial state, a link to this very result and an
        // unchanged stamp. A file the user has edited since, or one never recorded, stays on disk.
        if (leftover != entries.end() && leftover->is_object() &&
            leftover->value("state", Json()) == "partial" &&
            leftover->value("partial_of", Json()) == file_name(result_path) &&
            is_recorded_file(folder, partial, *leftover)) {
            std::error_code ec;
            // A failed removal is ignored: the file then still matches its stamp, so its record
            // survives the filter and a later completion can try again.
            fs::remove(folder / path_from_utf8(partial), ec);
        }
        entries[file_name(result_path)] = entry_json("complete", written, origin);
    });
}

void record_partial(std::string_view partial_path, std::string_view result_path,
                    const ResultOrigin& origin) {
    const FileStamp written = stamp_of_written(partial_path);
    update_manifest(partial_path, [&](const fs::path&, Json& entries) {
        Json entry = entry_json("partial", written, origin);
        // Only the bare file name is stored, and record_complete looks for the partial in the
        // result's own folder, so the two are matched up only when they share a folder.
        entry["partial_of"] = file_name(result_path);
        entries[file_name(partial_path)] = std::move(entry);
    });
}

} // namespace qiravox
