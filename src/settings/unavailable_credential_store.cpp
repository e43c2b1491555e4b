/*
 * Each get or set ends in the one AppError made by throw_unavailable, whatever the key; remove
 * ignores its key and returns normally.
 */
#include "settings/unavailable_credential_store.h"

#include "common/app_error.h"

namespace qiravox {
namespace {

[[noreturn]] void throw_unavailable() {
    throw AppError("此系统没有可用的凭据存储");
}

} // namespace

std::optional<std::string> UnavailableCredentialStore::get(const std::string&) {
    throw_unavailable();
}

void UnavailableCredentialStore::set(const std::string&, const std::string&) {
    throw_unavailable();
}

void UnavailableCredentialStore::remove(const std::string&) {}

} // namespace qiravox
