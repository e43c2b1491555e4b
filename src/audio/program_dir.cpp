/*
 * Asks the operating system for the running executable's directory and for environment variables,
 * with one implementation of each function per platform. A missing answer comes back as nullopt.
 */
#include "audio/program_dir.h"

#ifdef _WIN32
#include <cstdlib>
#include <string>
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace qiravox {

#ifdef _WIN32

std::optional<std::filesystem::path> program_directory() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return std::nullopt;
        // A path that does not fit is cut and reported as the full buffer size, so only a smaller
        // count proves it complete; otherwise the buffer doubles and the call repeats.
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf).parent_path();
        }
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::filesystem::path::string_type> env_native(const char* name) {
    // Widens each char on its own, which suits ASCII names only.
    const std::wstring wname(name, name + std::char_traits<char>::length(name));
    const wchar_t* v = _wgetenv(wname.c_str());
    if (v == nullptr)
        return std::nullopt;
    return std::wstring(v);
}

#else

std::optional<std::filesystem::path> program_directory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe.parent_path();
}

std::optional<std::filesystem::path::string_type> env_native(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr)
        return std::nullopt;
    return std::string(v);
}

#endif

} // namespace qiravox
