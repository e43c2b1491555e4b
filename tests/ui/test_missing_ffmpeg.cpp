// The start command when no ffmpeg can be found. The lookup is cached for
// the whole process, so this check has a process of its own.
#include "ui/asr_tab.h"
#include "ui/path_text.h"
#include "ui_test_support.h"

#include <QPushButton>
#include <QtTest>

using namespace qiravox;
using namespace qiravox::test;

class MissingFfmpegTest : public QObject {
    Q_OBJECT

  private slots:
    void refusesWithNineLineTextAndSavesNoChoice() {
        UiTestEnv env;
        // With keys present, the missing ffmpeg is what stops the start, and the single dialog
        // below is about it.
        env.give_baidu_keys();
        std::filesystem::create_directory(env.dir() / "empty-bin");
        // PATH leads to a folder that exists but is empty, FFMPEG_PATH to a file that does not
        // exist. Both are set before the tab is made, because a result found earlier would stay
        // cached.
        qputenv("PATH", QByteArray::fromStdString(utf8_of(env.dir() / "empty-bin")));
        qputenv("FFMPEG_PATH", QByteArray::fromStdString(utf8_of(env.dir() / "no-ffmpeg")));
        auto dialogs = std::make_shared<FakeDialogs>();
        ASRTab tab(nullptr, dialogs, ProviderFactory());
        write_text(env.dir() / "a.mp3", "x");
        tab.on_drop({utf8_of(env.dir() / "a.mp3")});
        // Taken after the drop, so the comparison below covers only what start_asr() itself might
        // write.
        const std::string before = read_text(CFG_FILE);

        tab.start_asr();

        QCOMPARE(dialogs->calls.size(), std::size_t{1});
        QCOMPARE(dialogs->calls[0].kind, QString("error"));
        QCOMPARE(dialogs->calls[0].title, QString("缺少 ffmpeg"));
        const QStringList lines = dialogs->calls[0].text.split('\n');
        // split() keeps empty parts, so the blank lines at index 1 and 5 count among the nine.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines[0], QString("未找到 ffmpeg。"));
        QVERIFY(lines[1].isEmpty());
        QVERIFY(lines[5].isEmpty());
        QCOMPARE(lines[4], QString("- 本程序会优先在内置目录中查找：ffmpeg\\ffmpeg.exe 或 "
                                   "ffmpeg\\bin\\ffmpeg.exe。"));
        QCOMPARE(lines[8], QString("2) 将 ffmpeg.exe 放到 EXE 同级的 ffmpeg\\ 目录。"));
        QCOMPARE(read_text(CFG_FILE), before);
        // The button stays usable after the refusal, so the user can try again.
        QVERIFY(tab.btn_start()->isEnabled());
    }
};

QTEST_MAIN(MissingFfmpegTest)
#include "test_missing_ffmpeg.moc"
