/*
 * Works out how long a request may run in all and finds answer headers without regard to ASCII
 * letter case, keeping no state between calls.
 */
#include "net/http_client.h"

#include <algorithm>

namespace qiravox {

namespace {

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

} // namespace

std::chrono::milliseconds whole_request_cap(const HttpRequest& request) {
    const std::uint64_t body =
        request.body_source ? request.body_source->size : request.body.size();
    // Multiplying before dividing keeps whole milliseconds: 960,000 bytes give 30,000 ms, which
    // with the default 30 s stall limit makes a 60 s cap.
    const std::chrono::milliseconds sending{body * 1000 / SLOWEST_UPLOAD_BYTES_PER_SECOND};
    return std::max(request.total_timeout, request.timeout + sending);
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equals_ignoring_case(key, name))
            return value;
    return std::nullopt;
}

} // namespace qiravox
