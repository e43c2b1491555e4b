// The menu command that fetches an Aliyun NLS token with the stored
// AccessKey and saves it. Reading the keys, the fetch and the save run on a
// helper thread while a local event loop keeps the window painting: the
// credential store may wait on its unlock prompt, the token service on the
// network.
#include "providers/aliyun/aliyun_token.h"
#include "settings/settings_file.h"
#include "ui/asr_tab.h"
#include "ui/dialogs.h"
#include "ui/off_ui_thread.h"
#include "ui/path_text.h"

#include <exception>
#include <optional>

namespace qiravox {

namespace {

struct FetchResult {
    bool have_keys = false;
    std::optional<std::string> token;
    std::exception_ptr error;
};

// Reads the keys, and with both of them fetches a token and saves it.
FetchResult fetch_and_save() {
    FetchResult result;
    const SettingsMap cfg = load_cfg();
    const std::string ak = cfg_str(cfg, "aliyun_access_key_id");
    const std::string sk = cfg_str(cfg, "aliyun_access_key_secret");
    const std::string region = cfg_str(cfg, "aliyun_region", "cn-shanghai");
    result.have_keys = !ak.empty() && !sk.empty();
    if (!result.have_keys)
        return result;
    result.token = fetch_aliyun_token(region, ak, sk);
    if (result.token)
        update_cfg([&](SettingsMap& c) { c["aliyun_token"] = *result.token; });
    return result;
}

FetchResult fetch_and_save_keeping_ui_alive() {
    return wait_off_ui_thread([] {
        FetchResult result;
        try {
            result = fetch_and_save();
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
}

} // namespace

void ASRTab::try_fetch_ali_token() {
    try {
        const FetchResult result = fetch_and_save_keeping_ui_alive();
        if (result.error)
            std::rethrow_exception(result.error);
        if (!result.have_keys) {
            m_dialogs->info(window(), "提示", "请先在“设置→云配置…”里填写阿里云 AK/SK。");
            return;
        }
        if (!result.token) {
            m_dialogs->warning(window(), "未获取到",
                               "未能通过 AK/SK 自动获取 Token。你也可以在阿里云控制台 NLS 中创建 "
                               "Token 后粘贴到设置界面。");
            return;
        }
        m_dialogs->info(window(), "成功", "已自动获取 Token 并保存。可以开始使用阿里云识别。");
    } catch (const std::exception& e) {
        m_dialogs->error(window(), "失败", QString::fromUtf8(e.what()));
    }
}

} // namespace qiravox
