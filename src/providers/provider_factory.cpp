#include "providers/provider_factory.h"

#include "common/app_error.h"
#include "providers/model_catalogue.h"

namespace qiravox {

std::unique_ptr<ASRProvider> make_provider(const std::string& provider_name,
                                           const SettingsMap& cfg, const LogFn& log) {
    (void)cfg;
    (void)log;
    throw AppError("尚未接入该云厂商：" + provider_name);
}

} // namespace qiravox
