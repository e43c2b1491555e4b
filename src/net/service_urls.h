// Base URLs (scheme://host[:port]) of the cloud services. Each is a constant
// that an environment variable may replace, for tests and proxies.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qiravox {

// The value of `env_var` with trailing "/" removed when set and non-empty,
// otherwise `default_base`.
std::string service_base_url(const char* env_var, const std::string& default_base);

std::string doubao_base_url(); // QIRAVOX_DOUBAO_URL

// The regions with a short-sentence gateway of their own; every other
// region is served by the cn-shanghai gateway.
inline constexpr std::array<std::string_view, 3> ALIYUN_GATEWAY_REGIONS = {
    "cn-shanghai", "cn-beijing", "cn-shenzhen"};

struct AliyunGateway {
    std::string base_url;
    // The region has no gateway of its own and gets the cn-shanghai one
    // (never set when QIRAVOX_ALIYUN_GATEWAY_URL decides).
    bool shanghai_fallback = false;
};

// Gateway of `region`: "https://nls-gateway-{region}.aliyuncs.com" for the
// regions above, the cn-shanghai gateway for any other, and
// QIRAVOX_ALIYUN_GATEWAY_URL in place of either when set.
AliyunGateway aliyun_gateway(const std::string& region);
// Token host of `region` ("https://nls-meta.{region}.aliyuncs.com").
std::string aliyun_token_base_url(const std::string& region); // QIRAVOX_ALIYUN_TOKEN_URL
std::string baidu_oauth_base_url();                           // QIRAVOX_BAIDU_OAUTH_URL
std::string baidu_asr_base_url();                             // QIRAVOX_BAIDU_ASR_URL
std::string tencent_base_url();                               // QIRAVOX_TENCENT_URL

} // namespace qiravox
