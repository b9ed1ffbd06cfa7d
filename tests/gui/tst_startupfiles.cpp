// SPDX-License-Identifier: GPL-3.0-or-later
// The files the editor reads before its window shows: a settings file that
// is no regular file never holds up the start.
#include "core/settings/SettingsFile.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Puts something at `path` that is no regular settings file.
bool plant(const QString &kind, const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (kind == u"fifo")
        return ::mkfifo(bytes.constData(), 0644) == 0;
    if (kind == u"folder")
        return QDir().mkpath(path);
    if (kind == u"regular") {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("[General]\nkept=1\n") > 0;
    }
    return true; // "missing"
}

bool isFifo(const QString &path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

class TestStartupFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // A regular file (or none yet) is the settings file; anything else is
    // left alone, the settings of this run start empty, and why is said.
    void onlyARegularFileHoldsTheSettings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem"); // empty: the file is used
        QTest::newRow("missing") << "missing"
                                 << "";
        QTest::newRow("regular file") << "regular"
                                      << "";
        QTest::newRow("FIFO") << "fifo"
                              << "命名管道";
        QTest::newRow("folder") << "folder"
                                << "文件夹";
    }
    void onlyARegularFileHoldsTheSettings()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        const QString path = m_dir.filePath(kind + QStringLiteral("/KvelEditor.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(plant(kind, path));
        SettingsFile file(path);
        if (problem.isEmpty()) {
            QVERIFY(file.problem().isEmpty());
            QCOMPARE(file.settings().fileName(), path);
            QCOMPARE(file.settings().value(QStringLiteral("kept")).toInt(), kind == u"regular" ? 1 : 0);
            return;
        }
        QCOMPARE(file.problem(),
                 QStringLiteral("设置文件 \"%1\" 不是普通文件（是%2），本次使用默认设置启动，设置不会保存。")
                     .arg(path, problem));
        QVERIFY(file.settings().fileName() != path);
        file.settings().setValue(QStringLiteral("written"), 1);
        file.settings().sync();
        QCOMPARE(file.settings().status(), QSettings::NoError);
        QCOMPARE(isFifo(path), kind == u"fifo");
        QCOMPARE(QFileInfo(path).isDir(), kind == u"folder");
    }

    // The real editor with a FIFO as its settings file paints its first
    // frame (it used to wait in open() for a writer for ever).
    void theEditorStartsWithAFifoAsItsSettingsFile()
    {
        const QString config = m_dir.filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(config + QStringLiteral("/KvelEditor")));
        const QString fifo = config + QStringLiteral("/KvelEditor/KvelEditor.conf");
        QVERIFY(plant(QStringLiteral("fifo"), fifo));
        QProcess editor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KVEL_QUIT_AFTER_SHOW"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        editor.setProcessEnvironment(env);
        editor.setReadChannel(QProcess::StandardError);
        editor.start(QStringLiteral(KVEL_EDITOR_BINARY), {});
        QVERIFY(editor.waitForStarted());
        QByteArray errors;
        for (QDeadlineTimer deadline(20000); !errors.contains("first_paint_ms") && !deadline.hasExpired();)
            if (editor.waitForReadyRead(int(deadline.remainingTime())))
                errors += editor.readAllStandardError();
        editor.kill(); // the settings message keeps it open
        editor.waitForFinished();
        QVERIFY2(errors.contains("first_paint_ms"), errors.constData());
        QVERIFY(isFifo(fifo));
    }
};

QTEST_GUILESS_MAIN(TestStartupFiles)
#include "tst_startupfiles.moc"
