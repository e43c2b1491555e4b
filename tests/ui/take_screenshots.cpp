// Saves PNGs of the main window (fresh, and with files listed) and of each
// tab of the cloud configuration window into the directory given as the
// only argument. Run it under a real X server, e.g. with xvfb-run.
#include "ui/asr_tab.h"
#include "ui/cloud_config_dialog.h"
#include "ui/main_window.h"
#include "ui/path_text.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

using namespace qiravox;
using namespace qiravox::test;

namespace {

void save_grab(QWidget* w, const QDir& dir, const QString& name) {
    QTest::qWait(300);
    if (!w->grab().save(dir.filePath(name)))
        qFatal("cannot write %s", qPrintable(dir.filePath(name)));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        qWarning("usage: take_screenshots OUTPUT_DIR");
        return 2;
    }
    const QDir out(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    QDir().mkpath(out.path());
    apply_theme();

    UiTestEnv env; // private working directory and credential store
    auto dialogs = std::make_shared<FakeDialogs>();
    MainWindow window(dialogs, ProviderFactory());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the window was not shown");
    save_grab(&window, out, "main_window.png");

    const auto media = env.dir() / "课程录像";
    std::filesystem::create_directory(media);
    for (const char* name : {"第一讲 导论.mp4", "第二讲 方法.mp4", "访谈 录音.m4a", "片头.wav"})
        write_text(media / name, "x");
    ASRTab* tab = window.tab();
    tab->on_drop({utf8_of(media)});
    tab->log_print("[INFO] 示例：拖入文件夹后自动切换输出目录。");
    save_grab(&window, out, "job_panel_with_files.png");

    SettingsMap cfg = SettingsMap::object();
    cfg["baidu_appid"] = "11223344";
    cfg["baidu_apikey"] = "stored";
    cfg["tencent_secretid"] = "AKIDexample";
    cfg["aliyun_access_key_id"] = "LTAIexample";
    cfg["aliyun_appkey"] = "nlsAppKey";
    cfg["doubao_app_id"] = "1234567890";
    cfg["doubao_access_token"] = "stored";
    auto* dlg = new CloudConfigDialog(&window, SettingsSnapshot{cfg, {}}, dialogs);
    if (!QTest::qWaitForWindowExposed(dlg))
        qFatal("the configuration window was not shown");
    const QStringList names = {"cloud_config_baidu.png", "cloud_config_tencent.png",
                               "cloud_config_aliyun.png", "cloud_config_doubao.png"};
    for (int i = 0; i < names.size(); ++i) {
        dlg->tabs()->setCurrentIndex(i);
        save_grab(dlg, out, names[i]);
    }
    dlg->close();
    return 0;
}
