// The "测试连接" check of the configuration window: the smallest request each
// service accepts, sent once with the values the user has typed, to tell
// whether they work before a job depends on them. Baidu: its access token
// request. Aliyun: a token from the AccessKey pair when both are given,
// else a recognition of 0.5 s of silence with the given token. Tencent and
// Doubao: a recognition of 0.5 s of silence (Doubao on the route of its
// service mode). Nothing is saved and nothing is logged.
#pragma once

#include "providers/service_seam.h"
#include "settings/settings_file.h"

#include <string>
#include <string_view>

namespace qiravox {

inline constexpr std::string_view CONNECTION_OK_TEXT = "成功";

struct ConnectionTestResult {
    bool ok = false;
    // CONNECTION_OK_TEXT, or why not: the keys the start checks find
    // missing, the service's own message, or the transport error; secrets
    // masked.
    std::string message;
};

// The production seam of the service of `provider_name` ("阿里云" takes its
// region from `values`), one try per request, 15 s without a byte moving.
// Throws AppError when the HTTP component is missing.
ServiceSeam connection_test_seam(const std::string& provider_name, const SettingsMap& values);

// Sends the request with the values of `settings` (the file, the store and
// the environment merged with what the user typed). When the start checks
// find keys missing, says so and sends nothing. Never throws: a failure is
// a result. Blocking: one request, at most the seam's time-outs; any thread.
ConnectionTestResult test_connection(const std::string& provider_name,
                                     const SettingsSnapshot& settings, const ServiceSeam& seam);

// The same on the production seam; a missing HTTP component is a result
// too.
ConnectionTestResult test_connection(const std::string& provider_name,
                                     const SettingsSnapshot& settings);

} // namespace qiravox
