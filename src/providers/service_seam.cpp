/*
 * Builds the clock that production requests run on, from the system clocks, the shared stoppable
 * wait and the UUID generator.
 */
#include "providers/service_seam.h"

#include "common/stop.h"
#include "net/crypto.h"

#include <cstdio>

namespace qiravox {

ServiceClock system_service_clock() {
    return {.now = [] { return std::chrono::system_clock::now(); },
            .steady_now = [] { return std::chrono::steady_clock::now(); },
            .wait = [](std::chrono::milliseconds d,
                       const std::stop_token& stop) { return wait_unless_stopped(stop, d); },
            .uuid = [] { return random_uuid4(); },
            .nonce =
                [] {
                    // Whole seconds and the microsecond remainder are printed separately. The
                    // remainder is zero-padded to six digits: 1714552200 s and 42 µs give
                    // "1714552200.000042", where unpadded digits would read as .42.
                    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
                    char buf[40];
                    std::snprintf(buf, sizeof buf, "%lld.%06lld",
                                  static_cast<long long>(us / 1000000),
                                  static_cast<long long>(us % 1000000));
                    return std::string(buf);
                }};
}

} // namespace qiravox
