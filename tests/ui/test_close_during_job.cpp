// Closing the window while a job runs and answering 停止并退出 ends the
// process, even when the recognition in progress never returns (after a
// grace), and leaves neither ffmpeg nor a temporary file behind.
#include "audio/ffmpeg.h"
#include "support/processes.h"
#include "ui_test_support.h"

#include <QProcess>
#include <QtTest>
#include <fstream>

using namespace qiravox::test;

namespace {

// Looks only at the direct entries of `dir`, because directory_iterator does not descend into
// subfolders. rfind from position 0 can match only at the start: "__tmp_a.wav" counts, "a__tmp_"
// does not.
std::vector<std::string> temporary_files(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("__tmp_", 0) == 0)
            names.push_back(name);
    }
    return names;
}

} // namespace

class CloseDuringJobTest : public QObject {
    Q_OBJECT

  private slots:
    void processEndsWithoutWaitingForTheWorker() {
        TempDir dir;
        QProcess app;
        app.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        // The job's log file goes to the temporary folder too.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", QString::fromStdString((dir.path() / "data").string()));
        app.setProcessEnvironment(env);
        app.start(CLOSE_DURING_JOB_APP, {});
        QVERIFY(app.waitForStarted());
        // On a timeout QVERIFY2 returns from the test, and the QProcess destructor then kills the
        // program. `dir` is declared before `app`, so it outlives the process that works in it.
        QVERIFY2(app.waitForFinished(30000), "the program did not end after its window closed");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(app.readAllStandardOutput().trimmed(), QByteArray("closing"));
        QVERIFY(temporary_files(dir.path()).empty());
    }

    void closingDuringExtractionEndsFfmpegAndLeavesNoTemporaryFile() {
        TempDir dir;
        // The real ffmpeg, reading its input at the recording's own pace.
        const auto ffmpeg = qiravox::get_ffmpeg_path();
        QVERIFY(ffmpeg.has_value());
        const std::filesystem::path slow = dir / "slow-ffmpeg";
        // The unnamed stream closes at the end of this statement, so the script is complete before
        // anything runs it. Because of `exec`, ffmpeg replaces the shell and keeps its process id.
        // No shell is left between the program and the ffmpeg it has to end.
        std::ofstream(slow) << "#!/bin/sh\nexec '" << ffmpeg->string() << "' -re \"$@\"\n";
        std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FFMPEG_PATH", QString::fromStdString(slow.string()));
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        app.start(CLOSE_DURING_JOB_APP, {"extraction"});
        QVERIFY(app.waitForStarted());
        QVERIFY2(app.waitForFinished(30000), "the program did not end after its window closed");
        QCOMPARE(app.exitCode(), 0);
        const QByteArray out = app.readAllStandardOutput().trimmed();
        QVERIFY2(out.startsWith("closing "), out.constData());
        // Skips the eight characters of "closing ", so "closing 4321" gives 4321. toInt yields 0
        // for text that is no number, which the next check refuses.
        const pid_t running = out.mid(8).toInt();
        QVERIFY(running > 0);
        // Allows the ffmpeg process a short time to disappear after the program itself has ended.
        QVERIFY(eventually([&] { return !process_running(running); }, std::chrono::seconds(1)));
        QVERIFY(temporary_files(dir.path()).empty());
    }
};

QTEST_MAIN(CloseDuringJobTest)
#include "test_close_during_job.moc"
