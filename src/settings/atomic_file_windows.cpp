/*
 * Replaces a file on Windows by writing a new file in the target's directory, flushing it, closing
 * it and moving it over the target. Error codes are handed back as values and turned into an
 * AppError by write_file_atomically, after the temporary file has been deleted. The messages show
 * the path the caller gave, not the resolved target.
 */
#include "common/app_error.h"
#include "settings/atomic_file.h"
#include "settings/windows_text.h"

#include <algorithm>
#include <random>
#include <windows.h>

namespace qiravox {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void throw_win32(DWORD code, const fs::path& path) {
    std::error_code ec;
    const fs::path shown = fs::absolute(path, ec);
    throw AppError("无法保存 " + wide_to_utf8((ec ? path : shown).wstring()) + "：" +
                   windows_error_message(code));
}

std::wstring random_suffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr std::wstring_view hex = L"0123456789abcdef";
    std::wstring s(12, L'0');
    for (wchar_t& c : s)
        c = hex[rng() % hex.size()];
    return s;
}

HANDLE create_temp(const fs::path& target, fs::path& temp) {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    for (;;) {
        temp = dir / (target.filename().wstring() + L"." + random_suffix() + L".tmp");
        // Share mode 0 keeps others from opening the file while it is being filled. CREATE_NEW
        // fails with ERROR_FILE_EXISTS when the name is taken, and only that error leads to
        // another try.
        const HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return h;
    }
}

// Returns ERROR_SUCCESS or the code of the step that failed.
DWORD fill_and_flush(HANDLE h, std::string_view content) {
    while (!content.empty()) {
        // WriteFile takes a 32-bit length, so longer content goes out in pieces of at most 1 MiB.
        // With full writes, 2.5 MiB takes three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(h, content.data(), chunk, &written, nullptr))
            return GetLastError();
        content.remove_prefix(written);
    }
    return FlushFileBuffers(h) ? ERROR_SUCCESS : GetLastError();
}

} // namespace

void write_file_atomically(const fs::path& path, std::string_view content) {
    std::error_code ec;
    const fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : path;
    // On an error canonical returns an empty path, so the given path is used whenever ec is set.
    const fs::path& real_target = ec ? path : target;

    // MoveFileExW refuses to replace a read-only file, as it should.
    fs::path temp;
    const HANDLE h = create_temp(real_target, temp);
    if (h == INVALID_HANDLE_VALUE)
        throw_win32(GetLastError(), path);
    const DWORD code = fill_and_flush(h, content);
    // The handle shares nothing, so it must be closed before the file can be deleted or moved.
    CloseHandle(h);
    if (code != ERROR_SUCCESS) {
        DeleteFileW(temp.c_str());
        throw_win32(code, path);
    }
    if (!MoveFileExW(temp.c_str(), real_target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Saved first because DeleteFileW can overwrite the last error.
        const DWORD move_error = GetLastError();
        DeleteFileW(temp.c_str());
        throw_win32(move_error, path);
    }
}

} // namespace qiravox
