/*
 * Builds the base URLs of the speech services. The functions go through service_base_url, which
 * reads the environment on each call, so a changed variable takes effect at the next call.
 */
#include "net/service_urls.h"

#include <algorithm>
#include <cstdlib>

namespace qiravox {

std::string service_base_url(const char* env_var, const std::string& default_base) {
    const char* value = std::getenv(env_var);
    if (value == nullptr || *value == '\0')
        return default_base;
    std::string base = value;
    // A value ending in "8080//" becomes "8080", so callers can append a path that starts with
    // "/", as AliyunASR::post_pcm does.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string doubao_base_url() {
    return service_base_url("QIRAVOX_DOUBAO_URL", "https://openspeech.bytedance.com");
}

AliyunGateway aliyun_gateway(const std::string& region) {
    const std::string overridden = service_base_url("QIRAVOX_ALIYUN_GATEWAY_URL", "");
    if (!overridden.empty())
        return {overridden, false};
    const bool own =
        std::ranges::find(ALIYUN_GATEWAY_REGIONS, region) != ALIYUN_GATEWAY_REGIONS.end();
    // "cn-beijing" gets its own host and false; "cn-hangzhou" is not in the list, so it gets the
    // cn-shanghai host and true.
    return {"https://nls-gateway-" + (own ? region : std::string("cn-shanghai")) + ".aliyuncs.com",
            !own};
}

std::string aliyun_token_base_url(const std::string& region) {
    return service_base_url("QIRAVOX_ALIYUN_TOKEN_URL",
                            "https://nls-meta." + region + ".aliyuncs.com");
}

std::string baidu_oauth_base_url() {
    return service_base_url("QIRAVOX_BAIDU_OAUTH_URL", "https://aip.baidubce.com");
}

std::string baidu_asr_base_url() {
    return service_base_url("QIRAVOX_BAIDU_ASR_URL", "https://vop.baidu.com");
}

std::string tencent_base_url() {
    return service_base_url("QIRAVOX_TENCENT_URL", "https://asr.tencentcloudapi.com");
}

} // namespace qiravox
