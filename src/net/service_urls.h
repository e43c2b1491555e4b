// Base URLs (scheme://host[:port]) of the cloud services. Each is a constant
// that an environment variable may replace, for tests and proxies.
#pragma once

#include <string>

namespace qiravox {

// The value of `env_var` with trailing "/" removed when set and non-empty,
// otherwise `default_base`.
std::string service_base_url(const char* env_var, const std::string& default_base);

std::string doubao_base_url();         // QIRAVOX_DOUBAO_URL
std::string aliyun_gateway_base_url(); // QIRAVOX_ALIYUN_GATEWAY_URL
// Token host of `region` ("https://nls-meta.{region}.aliyuncs.com").
std::string aliyun_token_base_url(const std::string& region); // QIRAVOX_ALIYUN_TOKEN_URL
std::string baidu_oauth_base_url();    // QIRAVOX_BAIDU_OAUTH_URL
std::string baidu_asr_base_url();      // QIRAVOX_BAIDU_ASR_URL
std::string tencent_base_url();        // QIRAVOX_TENCENT_URL

} // namespace qiravox
