// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/EditorArguments.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QProcess>
#include <QStyle>
#include <QtTest>

// The test's QApplication is built the way the editor builds its own, from
// a command line full of names that Qt would take as its options.
namespace {
char program[] = "kvel-editor";
// The arrays are writable because QApplication takes a non-const argv. The list ends with nullptr,
// which userArgc, 4, does not count.
char reverse[] = "-reverse";
char styleOption[] = "-style";
char styleName[] = "windows";
char *userArgv[] = {program, reverse, styleOption, styleName, nullptr};
constexpr int userArgc = 4;
} // namespace

class TestEditorArguments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void everyArgumentButTheOptionsIsAFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("files");
        // Actions are stored as ints so the data table can hold them.
        const int open = int(EditorArguments::Action::Open);
        QTest::newRow("none") << QStringList{} << open << QStringList{};
        QTest::newRow("in order")
            << QStringList{"b.kvel", "a.kvel", "b.kvel"} << open << QStringList{"b.kvel", "a.kvel", "b.kvel"};
        // Names that start with a dash, even "-h" and "-v", are files.
        QTest::newRow("dash names") << QStringList{"-notes.kvel", "-h", "-v", "-", "--x"} << open
                                    << QStringList{"-notes.kvel", "-h", "-v", "-", "--x"};
        QTest::newRow("qt's options") << QStringList{"-reverse", "-style", "fusion", "-platform", "xcb"} << open
                                      << QStringList{"-reverse", "-style", "fusion", "-platform", "xcb"};
        // --help anywhere on the line wins and no files are returned, even though a.kvel comes
        // first.
        QTest::newRow("help") << QStringList{"a.kvel", "--help"} << int(EditorArguments::Action::Help) << QStringList{};
        QTest::newRow("version")
            << QStringList{"--version", "a.kvel"} << int(EditorArguments::Action::Version) << QStringList{};
        // The first "--" is dropped and makes everything after it a file, including a second "--".
        QTest::newRow("after --, options are files") << QStringList{"a", "--", "--help", "--", "--version"} << open
                                                     << QStringList{"a", "--help", "--", "--version"};
    }
    void everyArgumentButTheOptionsIsAFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, files);
        const EditorArguments parsed = EditorArguments::parse(arguments);
        QCOMPARE(int(parsed.action), action);
        QCOMPARE(parsed.files, files);
    }

    void qtTakesNoneOfTheArguments()
    {
        // Everything after the program name comes back untouched, options included.
        QCOMPARE(EditorArguments::fromArgv(userArgc, userArgv), (QStringList{"-reverse", "-style", "windows"}));
        // The application in main was built without these arguments, so Qt applied neither
        // -reverse nor -style.
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(QApplication::style()->name().compare(u"windows", Qt::CaseInsensitive) != 0);
        QCOMPARE(QCoreApplication::arguments(), QStringList{"kvel-editor"});
        // The platform chosen by the environment still applies.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen")); // the environment still counts
    }

    // The real program opens files whose names look like options.
    void theEditorOpensDashNames()
    {
        // A sample document is copied under two names that look like options.
        const QByteArray file = readAll(QStringLiteral(KVEL_CORPUS_DIR "/chinese-names.kvel"));
        QVERIFY(!file.isEmpty());
        writeAll(m_dir.filePath(QStringLiteral("-notes.kvel")), file);
        writeAll(m_dir.filePath(QStringLiteral("-reverse")), file);
        QProcess editor;
        editor.setWorkingDirectory(m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The editor is given the offscreen platform and this variable so that it can run, and
        // finish, without a display.
        env.insert(QStringLiteral("KVEL_QUIT_AFTER_SHOW"), QStringLiteral("1"));
        editor.setProcessEnvironment(env);
        editor.start(QStringLiteral(KVEL_EDITOR_BINARY), {QStringLiteral("-reverse"), QStringLiteral("-notes.kvel")});
        QVERIFY(editor.waitForFinished(30000));
        const QString errors = QString::fromUtf8(editor.readAllStandardError());
        // The error output must not contain the unknown-option message, which would mean
        // "-reverse" or "-notes.kvel" was read as an option.
        QVERIFY2(!errors.contains(QStringLiteral("未知选项")), qPrintable(errors));
        QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(editor.exitCode(), 0);

        // The same process object, with the same environment, runs --help, which must exit with 0
        // and print the usage line.
        editor.start(QStringLiteral(KVEL_EDITOR_BINARY), {QStringLiteral("--help")});
        QVERIFY(editor.waitForFinished(30000));
        QCOMPARE(editor.exitCode(), 0);
        QVERIFY(QString::fromUtf8(editor.readAllStandardOutput()).contains(QStringLiteral("kvel-editor [FILE...]")));
    }
};

int main(int argc, char *argv[])
{
    // QtArgv keeps only the program name, so QApplication sees none of the user's arguments.
    QtArgv qtArgv(userArgv[0]);
    QApplication app(qtArgv.argc(), qtArgv.argv());
    TestEditorArguments test;
    // qExec gets the real command line, so test-runner options still work.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editorarguments.moc"
