// Takes the README's pictures of the desktop program under a real X server
// (scripts/take-screenshots.sh runs it under Xvfb):
//   take_screenshots OUTPUT_DIR
//     main_window.png      the window as a first start shows it, with the
//                          line on the missing keys
//     batch_finished.png   a Doubao batch of three videos, one refused by
//                          the service, with the reason's tooltip
//     batch_stopped.png    the same batch stopped in its second file: the
//                          third shows 未处理
//     context_menu.png     the work list's menu on the refused entry
//     cloud_config_*.png   each tab of the cloud configuration window, the
//                          Doubao tab after its 测试连接
//   take_screenshots --screen NAME OUTPUT_DIR
//     NAME.png             the whole screen with the window after the same
//                          batch (run it with QT_SCALE_FACTOR=2 on 1280×800)
//     NAME_cloud_config.png  the whole screen with the configuration window
// The batch is a real job: ffmpeg extracts the audio of generated videos and
// a local stand-in of the Doubao service answers. Everything happens in a
// temporary directory with an in-memory credential store.
#include "providers/doubao/doubao_protocol.h"
#include "providers/provider_factory.h"
#include "providers/test_doubao_server.h"
#include "ui/asr_tab.h"
#include "ui/cloud_config_dialog.h"
#include "ui/connection_test_row.h"
#include "ui/main_window.h"
#include "ui/path_text.h"
#include "ui/qt_translations.h"
#include "ui/work_list.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <thread>

using namespace qiravox;
using namespace qiravox::test;

namespace {

struct Video {
    const char* name;
    double seconds;
    // The service's utterances in ms; none when it refuses the file.
    std::vector<std::tuple<int, int, const char*>> utterances;
};

const std::vector<Video> VIDEOS = {
    {"第一讲 导论.mp4",
     4,
     {{200, 1900, "大家好，今天我们开始第一讲。"}, {2100, 3800, "先说说这门课的安排。"}}},
    {"第二讲 方法.mp4", 3, {}},
    {"访谈 录音.mp4", 3, {{300, 2700, "谢谢你接受我们的采访。"}}},
};

// A flash-route answer with one word per character, as the service sends.
std::string doubao_answer(const Video& video) {
    nlohmann::ordered_json utterances = nlohmann::ordered_json::array();
    for (const auto& [start, end, text] : video.utterances) {
        const std::u32string chars = QString::fromUtf8(text).toStdU32String();
        nlohmann::ordered_json words = nlohmann::ordered_json::array();
        const int step = (end - start) / static_cast<int>(chars.size());
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const int from = start + static_cast<int>(i) * step;
            words.push_back(
                {{"start_time", from},
                 {"end_time", from + step},
                 {"text", QString::fromStdU32String(chars.substr(i, 1)).toStdString()}});
        }
        utterances.push_back(
            {{"start_time", start}, {"end_time", end}, {"text", text}, {"words", words}});
    }
    return nlohmann::ordered_json{{"result", {{"utterances", utterances}}}}.dump();
}

// A short video with a tone, made by ffmpeg.
void make_video(const std::filesystem::path& out, double seconds) {
    const QString length = QString::number(seconds);
    const QStringList args = {"-v",
                              "error",
                              "-y",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=440:duration=" + length,
                              "-f",
                              "lavfi",
                              "-i",
                              "color=c=gray:s=320x240:d=" + length,
                              "-shortest",
                              to_qstring(utf8_of(out))};
    if (QProcess::execute("ffmpeg", args) != 0)
        qFatal("ffmpeg could not make %s", out.string().c_str());
}

void save(const QPixmap& picture, const QDir& dir, const QString& name) {
    // Quality 0: the smallest PNG Qt writes.
    if (!picture.save(dir.filePath(name), "PNG", 0))
        qFatal("cannot write %s", qPrintable(dir.filePath(name)));
}

// What the screen shows where `w` is, tooltips included.
QPixmap grab_from_screen(QWidget* w) {
    QTest::qWait(400);
    const QRect r = w->frameGeometry();
    return w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
}

// Runs the batch in `window` against a local Doubao service and waits until
// it has ended; then shows the refused entry's reason. With `stop_in_second`
// the service is slow to answer the second file, and the batch is stopped
// while it waits.
void run_batch(MainWindow& window, const std::filesystem::path& dir, bool stop_in_second = false) {
    DoubaoServer server([stop_in_second](const std::string& path, int n) {
        if (path != DOUBAO_FLASH_ENDPOINT || n >= static_cast<int>(VIDEOS.size()))
            return ScriptedAnswer{404, {}, "{}"};
        if (stop_in_second && n == 1)
            std::this_thread::sleep_for(std::chrono::seconds(3));
        const Video& video = VIDEOS[static_cast<std::size_t>(n)];
        if (video.utterances.empty())
            return ScriptedAnswer{
                200,
                {{"X-Api-Status-Code", "45000151"}, {"X-Api-Message", "音频格式不正确"}},
                "{}"};
        return ScriptedAnswer{200, {{"X-Api-Status-Code", "20000000"}}, doubao_answer(video)};
    });
    qputenv("QIRAVOX_DOUBAO_URL", QByteArray::fromStdString(server.base_url()));

    const auto media = dir / "课程录像";
    std::filesystem::create_directories(media);
    for (const Video& video : VIDEOS)
        make_video(media / path_from_utf8(video.name), video.seconds);
    // Dropped as a file manager hands over a selection, in this order.
    std::vector<std::string> files;
    for (const Video& video : VIDEOS)
        files.push_back(utf8_of(media / path_from_utf8(video.name)));
    ASRTab* tab = window.tab();
    tab->on_drop(files);
    tab->start_asr();
    if (stop_in_second) {
        const std::string second = files[1];
        if (!QTest::qWaitFor(
                [tab, second] {
                    const auto status = tab->entry_status(second);
                    return status && status->state == EntryState::running;
                },
                60000))
            qFatal("the second file was not begun");
        QTest::qWait(500);
        tab->stop_now();
    }
    if (!QTest::qWaitFor([tab] { return tab->btn_start()->isEnabled(); }, 60000))
        qFatal("the batch did not end");

    WorkList* list = tab->drop_zone();
    for (int row = 0; row < list->count(); ++row) {
        const auto status = tab->entry_status(files[static_cast<std::size_t>(row)]);
        if (!status || status->state != EntryState::failed)
            continue;
        QListWidgetItem* item = list->item(row);
        const QRect rect = list->visualItemRect(item);
        // Where the pointer rests on the line; the tip opens below it.
        const QPoint at =
            list->viewport()->mapToGlobal(rect.center() - QPoint(rect.width() / 8, 0));
        QToolTip::showText(at, item->toolTip(), list->viewport());
    }
}

// The work list's menu opened on the refused entry, as a right click opens it.
void grab_context_menu(MainWindow& window, const QDir& out) {
    WorkList* list = window.tab()->drop_zone();
    QListWidgetItem* item = list->item(1);
    list->clearSelection();
    item->setSelected(true);
    const QRect rect = list->visualItemRect(item);
    const QPoint at = rect.center() - QPoint(rect.width() / 4, 0);
    QObject::connect(list, &WorkList::menu_shown, list, [&window, &out](QMenu* menu) {
        QTimer::singleShot(600, menu, [&window, &out, menu] {
            const QRect r = window.frameGeometry().united(menu->geometry());
            save(window.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()), out,
                 "context_menu.png");
            menu->close();
        });
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
}

// 测试连接 on the Doubao tab, which a local service accepts as the real one
// accepts half a second of silence.
void test_doubao_connection(CloudConfigDialog& dlg) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{
            200, {{"X-Api-Status-Code", "20000003"}, {"X-Api-Message", "静音音频"}}, "{}"};
    });
    qputenv("QIRAVOX_DOUBAO_URL", QByteArray::fromStdString(server.base_url()));
    ConnectionTestRow* row = dlg.test_row("豆包语音");
    row->button()->click();
    if (!QTest::qWaitFor([row] { return row->button()->isEnabled(); }, 20000))
        qFatal("the connection test did not end");
}

void settings_for_batch() {
    SettingsMap cfg = SettingsMap::object();
    cfg["last_provider"] = "豆包语音";
    cfg["last_output_fmt"] = "SRT";
    cfg["doubao_app_id"] = "3721055601";
    cfg["doubao_access_token"] = "in-memory-store-only";
    save_cfg(cfg);
}

std::unique_ptr<MainWindow> shown_window(std::shared_ptr<FakeDialogs> dialogs) {
    auto window = std::make_unique<MainWindow>(dialogs, make_provider);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qFatal("the window was not shown");
    return window;
}

void take_window_pictures(const QDir& out) {
    auto dialogs = std::make_shared<FakeDialogs>();
    {
        UiTestEnv env;
        auto window = shown_window(dialogs);
        save(grab_from_screen(window.get()), out, "main_window.png");
    }
    {
        UiTestEnv env;
        settings_for_batch();
        auto window = shown_window(dialogs);
        run_batch(*window, env.dir());
        save(grab_from_screen(window.get()), out, "batch_finished.png");
        QToolTip::hideText();
        grab_context_menu(*window, out);
    }
    {
        UiTestEnv env;
        settings_for_batch();
        auto window = shown_window(dialogs);
        run_batch(*window, env.dir(), true);
        QToolTip::hideText();
        save(grab_from_screen(window.get()), out, "batch_stopped.png");
    }
    UiTestEnv env;
    SettingsMap cfg = SettingsMap::object();
    cfg["baidu_appid"] = "11223344";
    cfg["baidu_apikey"] = "stored";
    cfg["tencent_secretid"] = "AKIDexample";
    cfg["aliyun_access_key_id"] = "LTAIexample";
    cfg["aliyun_appkey"] = "nlsAppKey";
    cfg["doubao_app_id"] = "3721055601";
    cfg["doubao_access_token"] = "stored";
    auto* dlg = new CloudConfigDialog(nullptr, SettingsSnapshot{cfg, {}}, dialogs);
    if (!QTest::qWaitForWindowExposed(dlg))
        qFatal("the configuration window was not shown");
    const QStringList names = {"cloud_config_baidu.png", "cloud_config_tencent.png",
                               "cloud_config_aliyun.png", "cloud_config_doubao.png"};
    for (int i = 0; i < names.size(); ++i) {
        dlg->tabs()->setCurrentIndex(i);
        if (i == 3)
            test_doubao_connection(*dlg);
        save(grab_from_screen(dlg), out, names[i]);
    }
    dlg->close();
}

void take_screen_picture(const QDir& out, const QString& name) {
    UiTestEnv env;
    settings_for_batch();
    auto window = shown_window(std::make_shared<FakeDialogs>());
    run_batch(*window, env.dir());
    QTest::qWait(400);
    save(window->screen()->grabWindow(0), out, name + ".png");
    QToolTip::hideText();
    auto* dlg =
        new CloudConfigDialog(window.get(), load_cfg_snapshot(), std::make_shared<FakeDialogs>());
    if (!QTest::qWaitForWindowExposed(dlg))
        qFatal("the configuration window was not shown");
    QTest::qWait(400);
    save(window->screen()->grabWindow(0), out, name + "_cloud_config.png");
    dlg->close();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    const bool screen = args.size() == 3 && args[0] == "--screen";
    if (args.size() != 1 && !screen) {
        qWarning("usage: take_screenshots OUTPUT_DIR | --screen NAME OUTPUT_DIR");
        return 2;
    }
    const QDir out(QDir(args.last()).absolutePath());
    QDir().mkpath(out.path());
    install_qt_translations(app);
    apply_theme();
    if (screen)
        take_screen_picture(out, args[1]);
    else
        take_window_pictures(out);
    return 0;
}
