// Closing the window while a job runs ends the process at once, even when
// the recognition in progress never returns.
#include "ui_test_support.h"

#include <QProcess>
#include <QtTest>

using namespace qiravox::test;

class CloseDuringJobTest : public QObject {
    Q_OBJECT

  private slots:
    void processEndsWithoutWaitingForTheWorker() {
        TempDir dir;
        QProcess app;
        app.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        app.start(CLOSE_DURING_JOB_APP, {});
        QVERIFY(app.waitForStarted());
        QVERIFY2(app.waitForFinished(30000), "the program did not end after its window closed");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(app.readAllStandardOutput().trimmed(), QByteArray("closing"));
    }
};

QTEST_MAIN(CloseDuringJobTest)
#include "test_close_during_job.moc"
