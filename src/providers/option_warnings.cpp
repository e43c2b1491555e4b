/*
 * Compares one job's settings with what the chosen service can take and collects log lines for
 * choices that will have no effect, putting the glossary and the model ID through the same parsers
 * make_provider uses so that the warnings match what is sent.
 */
#include "providers/option_warnings.h"

#include "common/text_util.h"
#include "providers/baidu/baidu_protocol.h"
#include "providers/hotword_glossary.h"
#include "providers/model_catalogue.h"
#include "providers/tencent/tencent_hotwords.h"
#include "settings/settings_keys.h"

namespace qiravox {

std::vector<std::string> recognition_option_warnings(const std::string& provider_name,
                                                     const SettingsMap& cfg) {
    std::vector<std::string> lines;
    if (cfg_switch(cfg, "speaker_labels") && provider_name != PROVIDER_DOUBAO)
        lines.push_back("[WARN] " + provider_name +
                        "不提供说话人信息，“区分说话人”对本次任务不起作用。");
    if (provider_name == PROVIDER_TENCENT) {
        const TencentHotwords hotwords =
            tencent_hotword_list(parse_hotword_glossary(cfg_get(cfg, "hotwords")));
        if (std::string line = tencent_hotwords_warning(hotwords); !line.empty())
            lines.push_back(std::move(line));
    }
    // A blank ID means no custom model was asked for, so it passes silently; only text that
    // baidu_lm_id cannot turn into a number is reported.
    const std::string lm_id = cfg_get(cfg, "baidu_lm_id");
    if (provider_name == PROVIDER_BAIDU && !trim(std::string_view(lm_id)).empty() &&
        !baidu_lm_id(lm_id))
        lines.push_back("[WARN] 百度云自训练模型 ID（baidu_lm_id）“" +
                        first_code_points(lm_id, 40) + "”不是整数，本次任务不使用。");
    return lines;
}

} // namespace qiravox
