// The input list as a work list: removing entries, each entry's state
// through real jobs against local stand-ins of the services (done, failed,
// running with its progress), opening results and the output directory,
// the overall progress beside the status, and the job's log file without
// the secrets.
#include "providers/doubao/doubao_protocol.h"
#include "providers/provider_factory.h"
#include "providers/test_baidu_service.h"
#include "providers/test_doubao_server.h"
#include "ui/asr_tab.h"
#include "ui/batch_progress.h"
#include "ui/elided_label.h"
#include "ui/log_view.h"
#include "ui/main_window.h"
#include "ui/path_text.h"
#include "ui/read_only_combo.h"
#include "ui/work_list.h"
#include "ui_test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

using namespace qiravox;
using namespace qiravox::test;
using namespace std::chrono_literals;

namespace {

const std::string DOUBAO_TOKEN = "tok-SECRET-4242";

const std::string DOUBAO_ANSWER =
    R"({"result":{"utterances":[{"start_time":100,"end_time":900,"text":"你好",
       "words":[{"start_time":100,"end_time":400,"text":"你"},
                {"start_time":400,"end_time":900,"text":"好"}]}]}})";

QString q(const std::filesystem::path& p) {
    return to_qstring(utf8_of(p));
}

QString state_of(const WorkList* list, int row) {
    return list->item(row)->data(WorkList::STATE_ROLE).toString();
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnv() { qunsetenv(m_name); }

  private:
    const char* m_name;
};

std::vector<std::filesystem::path> job_logs(const std::filesystem::path& data_home) {
    std::vector<std::filesystem::path> logs;
    const auto dir = data_home / "Qiravox" / "logs";
    if (std::filesystem::exists(dir))
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            logs.push_back(entry.path());
    return logs;
}

} // namespace

class WorkListTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiTestEnv> m_env;
    std::shared_ptr<FakeDialogs> m_dialogs;

    std::unique_ptr<MainWindow> shown_window() {
        return shown_main_window(m_dialogs, make_provider);
    }

    std::vector<std::filesystem::path> tone_files(std::initializer_list<const char*> names) {
        std::vector<std::filesystem::path> files;
        for (const char* name : names) {
            files.push_back(m_env->dir() / name);
            make_tone_wav(files.back());
        }
        return files;
    }

  private slots:
    void init() {
        m_env = std::make_unique<UiTestEnv>();
        m_dialogs = std::make_shared<FakeDialogs>();
    }
    void cleanup() { m_env.reset(); }

    void selectedEntriesAreRemovedByKeyAndByMenu() {
        auto window = shown_window();
        ASRTab* tab = window->tab();
        const auto files = tone_files({"a.wav", "b.wav", "c.wav", "d.wav"});
        tab->on_drop({utf8_of(m_env->dir())});
        std::vector<std::string> listed = tab->media_paths();
        QCOMPARE(listed.size(), std::size_t{4});
        tab->ent_outdir()->setText("/chosen");
        WorkList* list = tab->drop_zone();
        QAction* remove = list->remove_action();
        QCOMPARE(remove->text(), QString("移除所选"));
        QVERIFY(list->actions().contains(remove));
        QVERIFY(!remove->isEnabled());

        // Delete removes the selected lines.
        list->item(1)->setSelected(true);
        list->item(3)->setSelected(true);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(tab->media_paths(), (std::vector<std::string>{listed[0], listed[2]}));
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), to_qstring(listed[2]));
        QCOMPARE(tab->lbl_media()->text(), QString("2 个文件已选择"));
        QCOMPARE(log_lines(tab->log()->toPlainText()).last(),
                 QString("[INFO] 已移除 2 个文件；当前共 2 个。"));
        QCOMPARE(tab->ent_outdir()->text(), QString("/chosen"));

        // So does the context menu's entry.
        list->item(0)->setSelected(true);
        QVERIFY(remove->isEnabled());
        remove->trigger();
        QCOMPARE(tab->media_paths(), (std::vector<std::string>{listed[2]}));
        QCOMPARE(tab->lbl_media()->text(), QString("1 个文件已选择"));
    }

    // A Doubao job over two files: the first answered after a while, the
    // second refused with an answer that repeats the access token.
    void entriesFollowAWholeRecordingJob() {
        // The first answer is held until the test has seen the running
        // state, however slowly a loaded machine gets there.
        std::atomic<bool> seen_running{false};
        DoubaoServer server([&seen_running](const std::string& path, int n) {
            if (path != DOUBAO_FLASH_ENDPOINT)
                return ScriptedAnswer{404, {}, "{}"};
            if (n == 0) {
                for (int i = 0; i < 600 && !seen_running; ++i)
                    std::this_thread::sleep_for(50ms);
                return ScriptedAnswer{200, {{"X-Api-Status-Code", "20000000"}}, DOUBAO_ANSWER};
            }
            return ScriptedAnswer{
                401, {}, R"({"message":"invalid access token )" + DOUBAO_TOKEN + R"("})"};
        });
        const ScopedEnv url("QIRAVOX_DOUBAO_URL", server.base_url());
        SettingsMap cfg = SettingsMap::object();
        cfg["last_provider"] = "豆包语音";
        cfg["last_output_fmt"] = "SRT";
        cfg["doubao_app_id"] = "app-1";
        cfg["doubao_access_token"] = DOUBAO_TOKEN;
        save_cfg(cfg);
        const auto files = tone_files({"a.wav", "b.wav"});

        auto window = shown_window();
        ASRTab* tab = window->tab();
        tab->on_drop({utf8_of(files[0]), utf8_of(files[1])});
        WorkList* list = tab->drop_zone();
        QVERIFY(state_of(list, 0).isEmpty());
        tab->start_asr();

        // While the first request is pending: a busy bar and the time it
        // has taken, the first entry running, the second waiting.
        QTRY_COMPARE(tab->pb()->maximum(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            tab->lbl_batch()->text().contains(QRegularExpression("已用时 0:0[1-9]")), 20000);
        QVERIFY(tab->lbl_batch()->text().startsWith("第 1/2 个文件"));
        QVERIFY(tab->lbl_batch()->isVisible());
        QCOMPARE(state_of(list, 0), QString("进行中"));
        QCOMPARE(state_of(list, 1), QString("等待中"));
        QVERIFY(!tab->btn_open_outdir()->isVisible());
        seen_running = true;

        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QCOMPARE(QString::fromStdString(tab->status()), QString("完成：成功 1，失败 1"));
        QCOMPARE(state_of(list, 0), QString("完成 → a.srt"));
        QCOMPARE(list->item(0)->data(WorkList::RESULT_ROLE).toString(), q(m_env->dir() / "a.srt"));
        QCOMPARE(state_of(list, 1), QString("失败"));
        QVERIFY(list->item(1)->data(WorkList::RESULT_ROLE).toString().isEmpty());
        const QString tip = list->item(1)->toolTip();
        QVERIFY2(tip.startsWith("云服务拒绝了密钥，请检查：豆包语音识别失败 HTTP 401："),
                 qPrintable(tip));
        QVERIFY2(tip.contains("可在“设置→云配置…”中设置。"), qPrintable(tip));
        QVERIFY(tip.contains("***"));
        QVERIFY(!tip.contains(to_qstring(DOUBAO_TOKEN)));
        QVERIFY(tab->lbl_batch()->isHidden());
        QCOMPARE(tab->pb()->maximum(), 1);

        // A done entry opens its result; the failed one opens nothing.
        const auto double_click = [list](int row) {
            const QRect rect = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        };
        double_click(1);
        QVERIFY(m_dialogs->calls.empty());
        double_click(0);
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].kind, QString("open"));
        QCOMPARE(m_dialogs->calls[0].text, q(m_env->dir() / "a.srt"));

        QVERIFY(tab->btn_open_outdir()->isVisible());
        QCOMPARE(tab->btn_open_outdir()->text(), QString("打开输出目录"));
        QTest::mouseClick(tab->btn_open_outdir(), Qt::LeftButton);
        QCOMPARE(m_dialogs->calls.back().text, q(m_env->dir()));

        // The log area and the job's log file hold the same lines, and
        // neither the token.
        const QString shown = tab->log()->toPlainText();
        QVERIFY(shown.contains("[FAIL] " + q(files[1]) + "：豆包语音识别失败 HTTP 401："));
        QVERIFY(shown.contains("***"));
        QVERIFY(!shown.contains(to_qstring(DOUBAO_TOKEN)));
        const auto logs = job_logs(m_env->data_home());
        QCOMPARE(logs.size(), std::size_t{1});
        QVERIFY(std::regex_match(logs[0].filename().string(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.log)")));
        const std::string file_text = read_text(logs[0]);
        QCOMPARE(file_text.find(DOUBAO_TOKEN), std::string::npos);
        QStringList file_lines = QString::fromStdString(file_text).split('\n', Qt::SkipEmptyParts);
        for (QString& line : file_lines)
            line = line.mid(9); // the time of day before each line
        // The file's head tells the job, a line marks each file begun, and
        // the summary ends it; the rest are the lines the panel showed.
        QCOMPARE(file_lines.size(), 9 + 2 + log_lines(shown).size() - 1 + 1);
        QVERIFY(file_lines[0].startsWith("[INFO] 任务开始："));
        QCOMPARE(file_lines.mid(1, 8),
                 QStringList({"[INFO] 程序版本：Qiravox " QIRAVOX_VERSION,
                              "[INFO] 云厂商：豆包语音", "[INFO] 模型：录音文件识别",
                              "[INFO] 语言：自动", "[INFO] 导出格式：SRT", "[INFO] 文件数：2",
                              "[INFO] 输出目录：与源文件相同", "[INFO] 并发请求数：4"}));
        QCOMPARE(file_lines[9], "[INFO] 开始：" + q(files[0]));
        QVERIFY(file_lines.contains("[INFO] 开始：" + q(files[1])));
        QCOMPARE(file_lines.last(), QString("[INFO] 结果：完成：成功 1，失败 1"));
        QStringList job_lines;
        for (const QString& line : file_lines.mid(9, file_lines.size() - 10)) {
            if (!line.startsWith("[INFO] 开始："))
                job_lines << line;
        }
        QCOMPARE(job_lines, log_lines(shown).mid(1)); // after the drop's line

        // Changing the list afterwards keeps the states of what stays.
        tab->remove_media_rows({1});
        QCOMPARE(state_of(list, 0), QString("完成 → a.srt"));

        // The next job starts afresh: its entries wait, and the button
        // comes back when it has ended.
        tab->start_asr();
        QCOMPARE(state_of(list, 0), QString("等待中"));
        QVERIFY(!tab->btn_open_outdir()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QCOMPARE(state_of(list, 0), QString("失败"));
        QVERIFY(tab->btn_open_outdir()->isVisible());
    }

    // A segment-wise job whose second segment is answered late, and refused:
    // the entry counts the answered segments and the status line estimates
    // the rest; the file ends with its partial result.
    void runningEntryShowsItsSegmentsAndTheTimeLeft() {
        BaiduService service([](int index) -> nlohmann::ordered_json {
            if (index == 1)
                return {{"err_no", 3300}, {"err_msg", "speech quality error."}};
            return {{"err_no", 0}, {"err_msg", "success."}, {"result", {"第0句"}}};
        });
        service.slow = {1};
        const ScopedEnv oauth("QIRAVOX_BAIDU_OAUTH_URL", service.base_url());
        const ScopedEnv asr("QIRAVOX_BAIDU_ASR_URL", service.base_url());
        SettingsMap cfg = SettingsMap::object();
        cfg["baidu_apikey"] = API_KEY;
        cfg["baidu_secret"] = SECRET;
        cfg["last_output_fmt"] = "SRT";
        save_cfg(cfg);
        const auto files = tone_files({"talk.wav"});

        auto window = shown_window();
        ASRTab* tab = window->tab();
        tab->on_drop({utf8_of(files[0])});
        tab->start_asr();

        QTRY_COMPARE(state_of(tab->drop_zone(), 0), QString("进行中 1/2"));
        QVERIFY2(tab->lbl_batch()->text().startsWith("第 1/1 个文件，预计剩余 0:0"),
                 qPrintable(tab->lbl_batch()->text()));
        QCOMPARE(tab->pb()->maximum(), 2);
        QCOMPARE(tab->pb()->value(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(tab->btn_start()->isEnabled(), 20000);
        QCOMPARE(QString::fromStdString(tab->status()), QString("完成：成功 0，失败 1"));
        QListWidgetItem* entry = tab->drop_zone()->item(0);
        QCOMPARE(state_of(tab->drop_zone(), 0), QString("部分完成 → talk.partial.srt"));
        QCOMPARE(entry->toolTip(), "1 个语音段识别失败\n\n" + q(m_env->dir() / "talk.wav"));
        QCOMPARE(entry->data(WorkList::REASON_ROLE).toString(), QString("1 个语音段识别失败"));
        QCOMPARE(entry->data(WorkList::RESULT_ROLE).toString(),
                 q(m_env->dir() / "talk.partial.srt"));
        // A result deleted since is not handed to the desktop.
        std::filesystem::remove(m_env->dir() / "talk.partial.srt");
        const QPoint at = tab->drop_zone()->visualItemRect(entry).center();
        QTest::mouseClick(tab->drop_zone()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tab->drop_zone()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].kind, QString("error"));
        QCOMPARE(m_dialogs->calls[0].text, "找不到：" + q(m_env->dir() / "talk.partial.srt"));
        const std::string log_file = read_text(job_logs(m_env->data_home()).at(0));
        for (const std::string& secret : {API_KEY, SECRET, TOKEN})
            QCOMPARE(log_file.find(secret), std::string::npos);
    }

    // A state is shown whole whenever it fits in half the line, also when
    // its width is a fraction of a pixel above a whole number.
    void stateIsCutOnlyWhenItTakesMoreThanHalfTheLine() {
        const QFont font = QApplication::font();
        for (const QString state : {"完成 → 第一讲 导论.srt", "已跳过 → interview.srt",
                                    "部分完成 → 访谈 录音.partial.srt", "进行中 12/40", "失败"}) {
            const qreal exact = QFontMetricsF(font).horizontalAdvance(state);
            const int fits = 2 * static_cast<int>(std::ceil(exact));
            QCOMPARE(WorkList::fitted_state(font, state, fits), state);
            QCOMPARE(WorkList::fitted_state(font, state, 4 * fits), state);
            const QString cut = WorkList::fitted_state(font, state, fits - 4);
            QVERIFY2(cut != state && cut.endsWith(QChar(0x2026)), qPrintable(cut));
            QVERIFY(QFontMetricsF(font).horizontalAdvance(cut) <= (fits - 4) / 2);
        }
    }

    void theMenuOpensTheLogFolder() {
        auto window = shown_window();
        QAction* entry = window->tab()->settings_menu()->actions().at(2);
        QCOMPARE(entry->text(), QString("打开日志目录"));
        entry->trigger();
        const auto dir = m_env->data_home() / "Qiravox" / "logs";
        QVERIFY(std::filesystem::is_directory(dir));
        QCOMPARE(m_dialogs->calls.size(), std::size_t{1});
        QCOMPARE(m_dialogs->calls[0].kind, QString("open"));
        QCOMPARE(m_dialogs->calls[0].text, q(dir));
    }

    // The time left: from the pace of the answered segments, then from the
    // files done, counted down between answers.
    void timeLeftIsEstimatedFromWhatIsDone() {
        using Clock = BatchProgress::Clock;
        const Clock::time_point t0{};
        BatchProgress p;
        p.start(3);
        QCOMPARE(QString::fromStdString(p.text(t0)), QString("第 1/3 个文件"));
        p.file_started(0, t0);
        p.segments(0, 10, t0 + 2s);
        QVERIFY(!p.time_left(t0 + 3s)); // nothing answered yet
        p.segments(2, 10, t0 + 6s);     // 2 s a segment
        // 8 segments left of this file (16 s), and two more files as long
        // as this one is projected to take (22 s each).
        QCOMPARE(p.time_left(t0 + 6s).value(), Clock::duration(16s + 44s));
        QCOMPARE(p.time_left(t0 + 10s).value(), Clock::duration(12s + 44s));
        QCOMPARE(QString::fromStdString(p.text(t0 + 10s)), QString("第 1/3 个文件，预计剩余 0:56"));
        p.file_ended(t0 + 20s);

        // The next file on the whole-recording route: busy, estimated from
        // the file done.
        p.file_started(1, t0 + 20s);
        p.busy(true, t0 + 21s);
        QCOMPARE(QString::fromStdString(p.text(t0 + 25s)),
                 QString("第 2/3 个文件，已用时 0:04，预计剩余 0:35"));
        p.busy(false, t0 + 30s);
        // A file taking longer than the average so far is not counted below
        // zero.
        QCOMPARE(p.time_left(t0 + 50s).value(), Clock::duration(0s + 25s));
        QCOMPARE(format_duration(Clock::duration(3725s)), std::string("1:02:05"));
        p.finish();
        QVERIFY(p.text(t0 + 60s).empty());
    }
};

QTEST_MAIN(WorkListTest)
#include "test_work_list.moc"
