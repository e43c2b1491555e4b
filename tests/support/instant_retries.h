// Test fixture: a retry policy with the production delays whose waits
// return at once and are recorded, so that retry tests never sleep.
#pragma once

#include "providers/request_retry.h"

#include <chrono>
#include <memory>
#include <vector>

namespace qiravox::test {

struct InstantRetries {
    std::shared_ptr<std::vector<std::chrono::milliseconds>> waits =
        std::make_shared<std::vector<std::chrono::milliseconds>>();

    // The production policy, but every wait ends at once (a stop still
    // counts as ending it).
    RetryPolicy policy() const {
        RetryPolicy p;
        p.wait = [w = waits](std::chrono::milliseconds d, const std::stop_token& stop) {
            w->push_back(d);
            return stop.stop_requested();
        };
        return p;
    }
};

} // namespace qiravox::test
