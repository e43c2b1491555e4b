/*
 * Turns a provider name and a settings map into a ready provider. Each branch takes the service's
 * production seam, overrides the parts the settings control, and moves it into the new object with
 * the credentials and request options. The seam is a local value, so these overrides touch no
 * other provider's settings.
 */
#include "providers/provider_factory.h"

#include "common/app_error.h"
#include "common/text_util.h"
#include "providers/aliyun/aliyun_asr.h"
#include "providers/baidu/baidu_asr.h"
#include "providers/baidu/baidu_protocol.h"
#include "providers/doubao/doubao_asr.h"
#include "providers/hotword_glossary.h"
#include "providers/model_catalogue.h"
#include "providers/tencent/tencent_asr.h"
#include "providers/tencent/tencent_hotwords.h"
#include "settings/settings_keys.h"

namespace qiravox {

std::unique_ptr<ASRProvider> make_provider(const std::string& provider_name, const SettingsMap& cfg,
                                           const LogFn& log) {
    const int parallel = max_parallel_requests(cfg);
    if (provider_name == PROVIDER_BAIDU) {
        // Only the request count is overridden here; the upload format stays as baidu_seam() set
        // it.
        ServiceSeam seam = baidu_seam();
        seam.parallel_requests = parallel;
        return std::make_unique<BaiduASR>(cfg_str(cfg, "baidu_appid"), cfg_str(cfg, "baidu_apikey"),
                                          cfg_str(cfg, "baidu_secret"), std::move(seam),
                                          baidu_lm_id(cfg_get(cfg, "baidu_lm_id")));
    }
    if (provider_name == PROVIDER_TENCENT) {
        ServiceSeam seam = tencent_seam();
        seam.parallel_requests = parallel;
        seam.upload = upload_format(cfg);
        // The hotword ID is trimmed, so one made of spaces counts as empty. Of the parsed glossary
        // only the sendable list goes along; recognition_option_warnings runs the same parse to
        // report what was left out.
        return std::make_unique<TencentASR>(
            cfg_str(cfg, "tencent_secretid"), cfg_str(cfg, "tencent_secretkey"),
            cfg_str(cfg, "tencent_region", "ap-beijing"), std::move(seam),
            TencentRequestOptions{
                .hotword_id = trim(cfg_get(cfg, "tencent_hotword_id")),
                .hotword_list =
                    tencent_hotword_list(parse_hotword_glossary(cfg_get(cfg, "hotwords"))).list});
    }
    if (provider_name == "阿里云") {
        // The region both selects the seam and goes to the provider, so it is read once to keep
        // the two in agreement.
        const std::string region = cfg_str(cfg, "aliyun_region", "cn-shanghai");
        ServiceSeam seam = aliyun_seam(region);
        seam.parallel_requests = parallel;
        seam.upload = upload_format(cfg);
        // The request options are filled by position, vocabulary ID first and customization ID
        // second; swapping these two strings would still compile.
        return std::make_unique<AliyunASR>(
            cfg_str(cfg, "aliyun_appkey"), cfg_str(cfg, "aliyun_token"), region,
            cfg_str(cfg, "aliyun_access_key_id"), cfg_str(cfg, "aliyun_access_key_secret"), log,
            std::move(seam),
            AliyunRequestOptions{trim(cfg_get(cfg, "aliyun_vocabulary_id")),
                                 trim(cfg_get(cfg, "aliyun_customization_id"))});
    }
    // Reached for every name not matched above, unknown ones included, so a new service needs its
    // branch before this point. The parallel setting is not applied to this seam.
    ServiceSeam seam = doubao_seam();
    seam.upload = upload_format(cfg);
    return std::make_unique<DoubaoASR>(
        DoubaoCredentials{cfg_str(cfg, "doubao_app_id"), cfg_str(cfg, "doubao_access_token"),
                          cfg_str(cfg, "doubao_api_key")},
        cfg_str(cfg, "doubao_service_mode", "极速版"), cfg_str(cfg, "doubao_resource_id"),
        std::move(seam),
        DoubaoRequestOptions{.enable_itn = cfg_switch(cfg, "doubao_enable_itn"),
                             .enable_punc = cfg_switch(cfg, "doubao_enable_punc"),
                             .enable_ddc = cfg_switch(cfg, "doubao_enable_ddc"),
                             .enable_speaker_info = cfg_switch(cfg, "speaker_labels"),
                             .boosting_table_name = cfg_get(cfg, "doubao_boosting_table_name")});
}

} // namespace qiravox
