/*
 * Maps each store operation to one synchronous libsecret call that finds its item by schema,
 * service and key. Before each call the session bus is checked, and afterwards a GError is turned
 * into an AppError. The service name is fixed at construction, so stores with different names do
 * not see each other's items.
 */
#include "settings/secret_service_store.h"

#include "common/app_error.h"

#include <cstdlib>
#include <filesystem>
#include <libsecret/secret.h>

namespace qiravox {
namespace {

const SecretSchema* qiravox_schema() {
    // Built once on first use and kept for the life of the process, so the returned pointer stays
    // valid. The zeroed attributes after the two set here end the list.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        // With SECRET_SCHEMA_NONE the schema name is part of the match, so items stored under
        // another name would not be found.
        s.name = "org.qiravox.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// GLib would otherwise try to autolaunch a bus, which can hang or pop up a
// second session; a missing bus simply means no store.
void require_session_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return;
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined count as a missing bus instead
    // of throwing a filesystem error.
    if (runtime_dir && *runtime_dir &&
        std::filesystem::exists(std::filesystem::path(runtime_dir) / "bus", ec))
        return;
    throw AppError("系统凭据存储不可用：没有 D-Bus 会话总线");
}

// Takes ownership of `error` and throws its message.
[[noreturn]] void throw_gerror(GError* error) {
    // The text is copied into the string before g_error_free releases it.
    std::string message = "系统凭据存储出错：";
    message += error ? error->message : "未知错误";
    if (error)
        g_error_free(error);
    throw AppError(message);
}

} // namespace

SecretServiceStore::SecretServiceStore(std::string service) : m_service(std::move(service)) {}

std::optional<std::string> SecretServiceStore::get(const std::string& key) {
    require_session_bus();
    GError* error = nullptr;
    // The attributes are name and value pairs closed by a nullptr. A null result without an error
    // means there is no entry.
    gchar* value = secret_password_lookup_sync(qiravox_schema(), nullptr, &error, "service",
                                               m_service.c_str(), "key", key.c_str(), nullptr);
    if (error)
        throw_gerror(error);
    if (!value)
        return std::nullopt;
    // The buffer belongs to the caller and is copied before secret_password_free wipes and
    // releases it.
    std::string result(value);
    secret_password_free(value);
    return result;
}

void SecretServiceStore::set(const std::string& key, const std::string& value) {
    require_session_bus();
    // The label is only what keyring programs display; lookups go by the attributes.
    const std::string label = m_service + ": " + key;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        qiravox_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
        "service", m_service.c_str(), "key", key.c_str(), nullptr);
    // A failure that sets no error still throws, with the message for an unknown error.
    if (error || !stored)
        throw_gerror(error);
}

void SecretServiceStore::remove(const std::string& key) {
    require_session_bus();
    GError* error = nullptr;
    // The result is not used because FALSE without an error means that nothing matched.
    secret_password_clear_sync(qiravox_schema(), nullptr, &error, "service", m_service.c_str(),
                               "key", key.c_str(), nullptr);
    if (error)
        throw_gerror(error);
}

} // namespace qiravox
