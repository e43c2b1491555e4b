#include "settings/damaged_settings.h"

#include "common/app_error.h"
#include "common/atomic_file.h"
#include "common/json_read.h"
#include "common/path_text.h"
#include "settings/settings_file.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qiravox {
namespace {

namespace fs = std::filesystem;

// Where the copies go and how their names begin: beside the settings file,
// its name followed by ".damaged-".
struct CopyPlace {
    fs::path directory;
    std::string prefix;
};

CopyPlace copy_place() {
    const fs::path file = settings_path();
    const fs::path dir = file.parent_path();
    return {dir.empty() ? fs::path(".") : dir, path_text(file.filename()) + ".damaged-"};
}

fs::path absolute_or_same(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return ec ? path : full;
}

// The damaged content copied last by this process and the directory it was
// in, so that the reads before the first save do not search it again.
struct KeptContent {
    fs::path directory;
    std::string bytes;
};
KeptContent g_last_kept;

bool kept_last(std::string_view bytes) {
    return g_last_kept.bytes == bytes &&
           g_last_kept.directory == absolute_or_same(copy_place().directory);
}

void remember_kept(std::string_view bytes) {
    g_last_kept = {absolute_or_same(copy_place().directory), std::string(bytes)};
}

bool only_white_space(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    });
}

bool file_holds(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (fs::file_size(path, ec) != bytes.size() || ec)
        return false;
    std::ifstream in(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return in && content == bytes;
}

bool copy_exists(std::string_view bytes) {
    const CopyPlace place = copy_place();
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(place.directory, ec)) {
        const std::string name = path_text(entry.path().filename());
        if (name.starts_with(place.prefix) && file_holds(entry.path(), bytes))
            return true;
    }
    return false;
}

std::string local_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// A name that is not taken: two damaged contents within one second get
// "-2", "-3" … after the time.
fs::path free_copy_name() {
    const CopyPlace place = copy_place();
    const std::string base = place.prefix + local_timestamp();
    const fs::path dir = settings_path().parent_path();
    fs::path name = dir / path_from_utf8(base);
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(name, ec)); ++n)
        name = dir / path_from_utf8(base + "-" + std::to_string(n));
    return name;
}

// Line and column (from 1, columns in bytes) of byte `offset` of `bytes`.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view bytes, std::size_t offset) {
    offset = std::min(offset, bytes.size());
    const std::string_view before = bytes.substr(0, offset);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_break = before.rfind('\n');
    const std::size_t column =
        last_break == std::string_view::npos ? offset + 1 : offset - last_break;
    return {line, column};
}

} // namespace

std::string damage_description(std::string_view bytes) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    const std::size_t skipped = bytes.substr(0, bom.size()) == bom ? bom.size() : 0;
    const std::string_view text = bytes.substr(skipped);
    const ParsedJson parsed = parse_untrusted_json(text);
    if (parsed.fault == JsonFault::too_deep)
        return "嵌套过深";
    if (parsed.ok())
        return "顶层不是 JSON 对象";
    // Not too deep: the JSON library may read it to find the place.
    try {
        (void)nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        const std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        const auto [line, column] = line_and_column(bytes, skipped + at);
        return "第 " + std::to_string(line) + " 行第 " + std::to_string(column) +
               " 列不是有效的 JSON";
    } catch (const std::exception&) {
    }
    return "不是有效的 JSON";
}

std::optional<std::string> keep_damaged_settings(std::string_view bytes) {
    if (only_white_space(bytes) || kept_last(bytes))
        return std::nullopt;
    if (copy_exists(bytes)) {
        remember_kept(bytes);
        return std::nullopt;
    }
    const fs::path copy = free_copy_name();
    // The file may still hold secrets in the clear.
    write_bytes_atomically(copy, bytes, {.owner_only = true});
    const fs::path file = settings_path();
    remember_kept(bytes);
    return "设置文件 " + path_text(absolute_or_same(file)) + " 已损坏：" +
           damage_description(bytes) + "。原内容已原样备份为 " + path_text(absolute_or_same(copy)) +
           "。程序改用空设置；之后保存的设置会写入新的设置文件，原来的设置可从备份中找回。";
}

} // namespace qiravox
