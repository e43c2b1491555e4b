/*
 * Holds the one credential store of the process behind a mutex, with the platform's class chosen
 * at compile time. The store is created on first use and handed out as a shared_ptr, so a caller
 * in the middle of an operation keeps its store alive while another is installed.
 */
#include "settings/credential_store.h"

#include "settings/secret_values.h"

#include <mutex>

#if defined(_WIN32)
#include "settings/windows_credential_store.h"
#elif defined(QIRAVOX_HAVE_LIBSECRET)
#include "settings/secret_service_store.h"
#else
#include "settings/unavailable_credential_store.h"
#endif

namespace qiravox {
namespace {

std::mutex g_store_mutex;
std::shared_ptr<CredentialStore> g_store;

} // namespace

std::shared_ptr<CredentialStore> make_system_credential_store() {
#if defined(_WIN32)
    return std::make_shared<WindowsCredentialStore>();
#elif defined(QIRAVOX_HAVE_LIBSECRET)
    return std::make_shared<SecretServiceStore>();
#else
    return std::make_shared<UnavailableCredentialStore>();
#endif
}

std::shared_ptr<CredentialStore> credential_store() {
    std::lock_guard lock(g_store_mutex);
    if (!g_store)
        g_store = make_system_credential_store();
    return g_store;
}

void set_credential_store(std::shared_ptr<CredentialStore> store) {
    {
        std::lock_guard lock(g_store_mutex);
        g_store = std::move(store);
    }
    // Runs after the block has released g_store_mutex, so that lock is not held while the kept
    // secrets' own mutex is taken.
    forget_secrets_kept_for_this_run();
}

} // namespace qiravox
