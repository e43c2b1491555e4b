#include "settings/damaged_settings.h"

#include "common/app_error.h"
#include "common/atomic_file.h"
#include "settings/settings_file.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qiravox {
namespace {

namespace fs = std::filesystem;

const std::string COPY_PREFIX = std::string(CFG_FILE) + ".damaged-";

// The damaged content copied last by this process and the directory it was
// in, so that the reads before the first save do not search it again.
struct KeptContent {
    fs::path directory;
    std::string bytes;
};
KeptContent g_last_kept;

bool kept_last(std::string_view bytes) {
    std::error_code ec;
    return g_last_kept.bytes == bytes && g_last_kept.directory == fs::current_path(ec);
}

void remember_kept(std::string_view bytes) {
    std::error_code ec;
    g_last_kept = {fs::current_path(ec), std::string(bytes)};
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
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(".", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(COPY_PREFIX) && file_holds(entry.path(), bytes))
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
    const std::string base = COPY_PREFIX + local_timestamp();
    fs::path name = base;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(name, ec)); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

} // namespace

std::optional<std::string> keep_damaged_settings(std::string_view bytes) {
    if (only_white_space(bytes) || kept_last(bytes))
        return std::nullopt;
    if (copy_exists(bytes)) {
        remember_kept(bytes);
        return std::nullopt;
    }
    const fs::path copy = free_copy_name();
    write_bytes_atomically(copy, bytes);
    // The file may still hold secrets in the clear: the copy gets its modes.
    std::error_code ec;
    if (const fs::file_status original = fs::status(CFG_FILE, ec); !ec)
        fs::permissions(copy, original.permissions(), ec);
    remember_kept(bytes);
    const fs::path shown = fs::absolute(copy, ec);
    return std::string("设置文件 ") + CFG_FILE +
           " 已损坏（不是有效的 JSON 对象），已按原样备份为 " + (ec ? copy : shown).string() +
           "；本次按空设置继续。";
}

} // namespace qiravox
