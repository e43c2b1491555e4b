// Digests, MACs, Base64 and random UUIDs for the services' signatures and
// request ids (OpenSSL libcrypto). Byte strings are std::string. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace qiravox {

std::string base64_encode(std::string_view bytes);
// Throws AppError on text that is not Base64.
std::string base64_decode(std::string_view text);

std::string hmac_sha1(std::string_view key, std::string_view data);   // 20 raw bytes
std::string hmac_sha256(std::string_view key, std::string_view data); // 32 raw bytes
std::string sha256(std::string_view data);                            // 32 raw bytes
std::string to_hex(std::string_view bytes);                           // lower case

// A random version-4 UUID from a cryptographic source, lower-case 8-4-4-4-12.
std::string random_uuid4();

} // namespace qiravox
