// The TC3-HMAC-SHA256 request signature of Tencent Cloud API 3.0: canonical
// request, string to sign, the date/service/tc3_request key derivation and
// the Authorization header value. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qiravox {

struct Tc3Header {
    std::string name;
    std::string value;
};

struct Tc3Input {
    std::string secret_id;
    std::string secret_key;
    std::string service;                   // "asr"
    std::int64_t timestamp = 0;            // Unix seconds, also sent as X-TC-Timestamp
    std::vector<Tc3Header> signed_headers; // must hold content-type and host
    std::string payload;                   // the request body, byte for byte
};

struct Tc3Signature {
    std::string canonical_request;
    std::string string_to_sign;
    std::string signed_headers; // "content-type;host"
    std::string signature;      // lower-case hex
    std::string authorization;  // the Authorization header value
};

// Signs a POST to "/" without a query string. Header names and values are
// lower-cased and trimmed for the canonical form; names are sorted.
Tc3Signature tc3_sign(const Tc3Input& in);

// The UTC calendar date of a Unix time, "YYYY-MM-DD".
std::string tc3_date(std::int64_t timestamp);

} // namespace qiravox
