// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

// The benchmark's start-up group starts the real editor many times. The
// user's folders here hold what a crashed editor left: a recovery record
// (whichever its content, the editor would ask about it at start). The
// benchmark must finish without asking, and leave the record alone.
class TestBenchChildren : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCrashedEditorsRecordDoesNotStopTheBenchmark()
    {
        QTemporaryDir home;
        const QString recovery = home.filePath(QStringLiteral("data/KvelEditor/KvelEditor/recovery"));
        QVERIFY(QDir().mkpath(recovery));
        const QString record = recovery + QStringLiteral("/crashed-1.kvelrec");
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left by an editor that crashed");
        file.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        QProcess bench;
        bench.setProcessEnvironment(env);
        // A group of its own, so that a hung editor it started goes with it.
        bench.setChildProcessModifier([] { ::setpgid(0, 0); });
        bench.start(QStringLiteral(KVEL_BENCH_BINARY), {QStringLiteral("--startup")});
        const bool finished = bench.waitForFinished(60000);
        if (!finished) {
            ::kill(-pid_t(bench.processId()), SIGKILL);
            bench.waitForFinished();
        }
        QVERIFY2(finished, "a child of the benchmark waited for an answer");
        QCOMPARE(bench.exitStatus(), QProcess::NormalExit);
        QCOMPARE(bench.exitCode(), 0);
        QVERIFY(bench.readAllStandardOutput().contains("RESULT startup_editor "));
        QCOMPARE(QDir(recovery).entryList(QDir::Files), QStringList{QStringLiteral("crashed-1.kvelrec")});
    }
};

QTEST_GUILESS_MAIN(TestBenchChildren)
#include "tst_benchchildren.moc"
