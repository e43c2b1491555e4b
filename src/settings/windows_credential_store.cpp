/*
 * Keeps secrets in the Credential Manager through CredReadW, CredWriteW and CredDeleteW. All three
 * name the entry through target_name, so a value is found again only under the same service and
 * key. A missing entry is no error: get returns nothing and remove just returns, while other
 * failures become an AppError with the system's message.
 */
#include "settings/windows_credential_store.h"

#include "common/app_error.h"
#include "common/windows_text.h"

#include <vector>

// windows.h first: wincred.h relies on its types.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

namespace qiravox {
namespace {

[[noreturn]] void throw_last_error(const char* operation, DWORD code) {
    throw AppError(std::string("系统凭据存储出错（") + operation + "）：" +
                   windows_error_message(code));
}

} // namespace

WindowsCredentialStore::WindowsCredentialStore(std::string service)
    : m_service(std::move(service)) {}

std::wstring WindowsCredentialStore::target_name(const std::string& key) const {
    return utf8_to_wide(m_service + "/" + key);
}

std::optional<std::string> WindowsCredentialStore::get(const std::string& key) {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target_name(key).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND)
            return std::nullopt;
        throw_last_error("CredReadW", code);
    }
    std::string value(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
    // The value has been copied out, so the system's buffer is wiped before CredFree gives the
    // memory back.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return value;
}

void WindowsCredentialStore::set(const std::string& key, const std::string& value) {
    // CREDENTIALW takes non-const pointers and does not own them, so target, user and blob are
    // local copies that must live until CredWriteW returns.
    std::wstring target = target_name(key);
    std::wstring user = utf8_to_wide(key);
    std::vector<BYTE> blob(value.begin(), value.end());
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.empty() ? nullptr : blob.data();
    // The entry outlasts the logon session and stays on this computer.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const BOOL ok = CredWriteW(&credential, 0);
    // Saved before the wipe and the message building, because later system calls may replace the
    // thread's last error. The blob is thus wiped on failure too.
    const DWORD code = GetLastError();
    SecureZeroMemory(blob.data(), blob.size());
    if (!ok)
        throw_last_error("CredWriteW", code);
}

void WindowsCredentialStore::remove(const std::string& key) {
    if (!CredDeleteW(target_name(key).c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD code = GetLastError();
        if (code != ERROR_NOT_FOUND)
            throw_last_error("CredDeleteW", code);
    }
}

} // namespace qiravox
