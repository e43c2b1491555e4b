/*
 * Looks up what a service offers by exact provider name; an unknown name gets the Doubao list from
 * models_for_provider but false from times_transcripts.
 */
#include "providers/model_catalogue.h"

namespace qiravox {

std::span<const std::string_view> models_for_provider(std::string_view provider) {
    if (provider == PROVIDER_BAIDU)
        return MODELS_BAIDU;
    if (provider == PROVIDER_TENCENT)
        return MODELS_TENCENT;
    if (provider == PROVIDER_ALIYUN)
        return MODELS_ALIYUN;
    return MODELS_DOUBAO;
}

bool times_transcripts(std::string_view provider) {
    return provider == PROVIDER_DOUBAO || provider == PROVIDER_TENCENT;
}

} // namespace qiravox
