/*
 * Works out which settings file to use and registers it. Control runs one way:
 * use_default_settings_location asks default_settings_path, which asks user_config_dir, which
 * reads the environment through env_path. A missing folder is passed up as an empty path, not as
 * an error.
 */
#include "settings/settings_location.h"

#include "settings/settings_file.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <cwchar>
#endif

namespace qiravox {

namespace {

// A variable's value as a path; none when it is unset or empty.
std::optional<std::filesystem::path> env_path(const char* name) {
#ifdef _WIN32
    // Widens the name char by char, which is right only for ASCII names such as APPDATA.
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide.c_str());
    if (value == nullptr || *value == L'\0')
        return std::nullopt;
    return std::filesystem::path(value);
#else
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::filesystem::path(value);
#endif
}

} // namespace

std::filesystem::path user_config_dir() {
#ifdef _WIN32
    const std::optional<std::filesystem::path> base = env_path("APPDATA");
#else
    std::optional<std::filesystem::path> base = env_path("XDG_CONFIG_HOME");
    if (!base) {
        // HOME is read only when XDG_CONFIG_HOME is unset or empty.
        if (const std::optional<std::filesystem::path> home = env_path("HOME"))
            base = *home / ".config";
    }
#endif
    return base ? *base / "Qiravox" : std::filesystem::path();
}

std::filesystem::path default_settings_path() {
    std::error_code ec;
    const std::filesystem::path here = CFG_FILE;
    const std::filesystem::path dir = user_config_dir();
    // The overload with ec returns false instead of throwing, so a working directory that can't be
    // examined counts as having no file.
    if (std::filesystem::exists(here, ec) || dir.empty())
        return here;
    return dir / CFG_FILE;
}

void use_default_settings_location() {
    const std::filesystem::path path = default_settings_path();
    if (path.has_parent_path()) {
        std::error_code ec;
        // A failure lands in ec instead of being thrown, and the path is set either way.
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    set_settings_path(path);
}

} // namespace qiravox
