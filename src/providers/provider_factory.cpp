#include "providers/provider_factory.h"

#include "common/app_error.h"
#include "providers/aliyun/aliyun_asr.h"
#include "providers/baidu/baidu_asr.h"
#include "providers/doubao/doubao_asr.h"
#include "providers/model_catalogue.h"
#include "providers/tencent/tencent_asr.h"

namespace qiravox {

std::unique_ptr<ASRProvider> make_provider(const std::string& provider_name, const SettingsMap& cfg,
                                           const LogFn& log) {
    if (provider_name == PROVIDER_BAIDU)
        return std::make_unique<BaiduASR>(cfg_str(cfg, "baidu_appid"), cfg_str(cfg, "baidu_apikey"),
                                          cfg_str(cfg, "baidu_secret"));
    if (provider_name == PROVIDER_TENCENT)
        return std::make_unique<TencentASR>(cfg_str(cfg, "tencent_secretid"),
                                            cfg_str(cfg, "tencent_secretkey"),
                                            cfg_str(cfg, "tencent_region", "ap-beijing"));
    if (provider_name == "阿里云")
        return std::make_unique<AliyunASR>(
            cfg_str(cfg, "aliyun_appkey"), cfg_str(cfg, "aliyun_token"),
            cfg_str(cfg, "aliyun_region", "cn-shanghai"), cfg_str(cfg, "aliyun_access_key_id"),
            cfg_str(cfg, "aliyun_access_key_secret"), log);
    return std::make_unique<DoubaoASR>(
        DoubaoCredentials{cfg_str(cfg, "doubao_app_id"), cfg_str(cfg, "doubao_access_token"),
                          cfg_str(cfg, "doubao_api_key")},
        cfg_str(cfg, "doubao_service_mode", "极速版"), cfg_str(cfg, "doubao_resource_id"));
}

} // namespace qiravox
