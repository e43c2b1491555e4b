/*
 * Computes the signature in a fixed chain: the canonical request is hashed into the string to
 * sign, which is then signed with a key derived from the secret, the date and the service. Both
 * the date in the scope and the time in the signed string come from the one input timestamp, so
 * they cannot disagree.
 */
#include "providers/tencent/tc3_signer.h"

#include "common/text_util.h"
#include "net/crypto.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qiravox {

namespace {

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 text stay intact.
std::string ascii_lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

std::vector<Tc3Header> canonical_headers(const std::vector<Tc3Header>& headers) {
    std::vector<Tc3Header> out;
    out.reserve(headers.size());
    for (const auto& h : headers)
        out.push_back({ascii_lower(trim(h.name)), ascii_lower(trim(h.value))});
    std::sort(out.begin(), out.end(),
              [](const Tc3Header& a, const Tc3Header& b) { return a.name < b.name; });
    return out;
}

} // namespace

std::string tc3_date(std::int64_t timestamp) {
    using namespace std::chrono;
    // Flooring also holds before 1970: 86399 gives 1970-01-01, 86400 gives 1970-01-02 and -1 gives
    // 1969-12-31.
    const year_month_day ymd{floor<days>(sys_seconds{seconds{timestamp}})};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

Tc3Signature tc3_sign(const Tc3Input& in) {
    Tc3Signature out;
    std::string header_block;
    for (const auto& h : canonical_headers(in.signed_headers)) {
        header_block += h.name + ":" + h.value + "\n";
        out.signed_headers += (out.signed_headers.empty() ? "" : ";") + h.name;
    }
    // The empty third line is the query string. Each header line already ends in a newline, so the
    // extra one makes the blank line that closes the block.
    out.canonical_request = "POST\n/\n\n" + header_block + "\n" + out.signed_headers + "\n" +
                            to_hex(sha256(in.payload));

    const std::string date = tc3_date(in.timestamp);
    const std::string scope = date + "/" + in.service + "/tc3_request";
    out.string_to_sign = "TC3-HMAC-SHA256\n" + std::to_string(in.timestamp) + "\n" + scope + "\n" +
                         to_hex(sha256(out.canonical_request));

    // Each HMAC result is used unencoded as the key of the next step; only the final signature
    // becomes hex.
    const std::string secret_date = hmac_sha256("TC3" + in.secret_key, date);
    const std::string secret_service = hmac_sha256(secret_date, in.service);
    const std::string secret_signing = hmac_sha256(secret_service, "tc3_request");
    out.signature = to_hex(hmac_sha256(secret_signing, out.string_to_sign));
    out.authorization = "TC3-HMAC-SHA256 Credential=" + in.secret_id + "/" + scope +
                        ", SignedHeaders=" + out.signed_headers + ", Signature=" + out.signature;
    return out;
}

} // namespace qiravox
