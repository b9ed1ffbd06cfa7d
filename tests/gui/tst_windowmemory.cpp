// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/FsPath.h"
#include "core/document/KvelFormat.h"
#include "core/files/SafeFileWriter.h"
#include "gui/DocumentWindow.h"
#include "gui/MainWindow.h"
#include "gui/ToolbarStrip.h"
#include "support/FakePrompts.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// What the main window keeps between runs: the recent files in the 文件
// menu, its place and the toolbar's visibility. Each "run" is a new
// MainWindow over the same settings file.
class TestWindowMemory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_settingsPath;
    std::unique_ptr<FakePrompts> fakePrompts;
    std::unique_ptr<QSettings> settings;
    // Declared after settings and fakePrompts, so it is destroyed before them; it is constructed
    // with *settings and the prompts, and must not outlive either.
    std::unique_ptr<MainWindow> w;

    // Ends the current run (its window closed as by the user) and starts the next.
    void restart()
    {
        // Closing as a user would lets the window store what it keeps before it goes; if close is
        // refused, QVERIFY fails the test and returns from restart at once.
        if (w)
            QVERIFY(w->close());
        // The window goes before the QSettings it was built on, and dropping that QSettings writes
        // its values to the settings file.
        w.reset();
        settings.reset();
        // A new QSettings reads the file afresh, so the next run sees only what reached the disk
        // and nothing cached by the old object.
        settings = std::make_unique<QSettings>(m_settingsPath, QSettings::IniFormat);
        w = std::make_unique<MainWindow>(fakePrompts->appPrompts(), *settings);
    }

    // Writes a Kvel file holding one item under `name` in the temporary folder and returns its
    // path; the same name twice overwrites the file.
    QString kvelFile(const QString &name)
    {
        KvelFormat::Items items{{QStringLiteral("a"), QStringLiteral("text")}};
        PropertyBag bag;
        KvelFormat::fillPack(bag, items);
        const QString path = m_dir.filePath(name);
        writeAll(path, bag.contents());
        return path;
    }

    // The recent entries as the 文件 menu shows them when it opens.
    QList<QAction *> recentEntries() const
    {
        // Emitting the signal directly runs what the menu does before it opens, so the entries are
        // current without popping the menu up.
        Q_EMIT w->fileMenu()->aboutToShow();
        QList<QAction *> entries;
        for (QAction *action : w->fileMenu()->actions())
            if (action->text().startsWith(u'&') && action->text().at(1).isDigit())
                entries << action;
        return entries;
    }
    QStringList recentPaths() const
    {
        QStringList paths;
        // The tool tip holds the path as it is, while the caption doubles any "&" in it, as the b
        // && c check below shows.
        for (QAction *action : recentEntries())
            paths << action->toolTip();
        return paths;
    }

private Q_SLOTS:
    void init()
    {
        m_settingsPath = m_dir.filePath(QStringLiteral("settings.ini"));
        // Every test starts with nothing stored, although all tests share the one temporary
        // folder.
        QFile::remove(m_settingsPath);
        fakePrompts = std::make_unique<FakePrompts>();
        restart();
    }
    void cleanup()
    {
        // Ten No answers are queued so that any questions asked while the windows go (up to ten)
        // leave the files as they are.
        for (int i = 0; i < 10; ++i)
            fakePrompts->answers << MessageAnswer::No;
        w.reset();
        settings.reset();
        fakePrompts.reset();
    }

    void recentFilesNewestFirstInTheFileMenu()
    {
        const QString a = kvelFile(QStringLiteral("a.kvel"));
        const QString b = kvelFile(QStringLiteral("b & c.kvel"));
        const QString c = kvelFile(QStringLiteral("c.kvel"));
        // a is opened twice; the second open moves it to the front instead of listing it again, so
        // newest first is a, c, b.
        w->openFiles({a, b, c, a});
        w->newUntitled();                                            // never listed
        w->openFile(m_dir.filePath(QStringLiteral("missing.kvel"))); // failed: not listed
        QCOMPARE(recentPaths(), (QStringList{a, c, b}));
        const QList<QAction *> entries = recentEntries();
        QCOMPARE(entries[0]->text(), QStringLiteral("&1 ") + a);
        QCOMPARE(entries[1]->text(), QStringLiteral("&2 ") + c);
        // The "&" in the file name is doubled in the caption so that it shows as a plain "&" and
        // is not taken as a mnemonic.
        QCOMPARE(entries[2]->text(), QStringLiteral("&3 ") + m_dir.filePath(QStringLiteral("b && c.kvel")));
        // Between the file commands and 退出, with 清除列表 after them.
        const QList<QAction *> menu = w->fileMenu()->actions();
        QVERIFY(menu.indexOf(entries[0]) > menu.indexOf(w->actions().saveAs));
        QCOMPARE(menu.indexOf(w->actions().clearRecentFiles), menu.indexOf(entries[2]) + 1);
        QVERIFY(menu.indexOf(w->actions().exit) > menu.indexOf(w->actions().clearRecentFiles));
        QCOMPARE(w->actions().clearRecentFiles->text(), QStringLiteral("清除列表(&C)"));
        QVERIFY(w->actions().clearRecentFiles->isEnabled());

        // A save puts its file first, and the untitled document, once saved, enters.
        const QString saved = m_dir.filePath(QStringLiteral("saved.kvel"));
        // The queued outcome answers the file dialog that Save As asks for, so the document is
        // saved to `saved` without a real dialog.
        fakePrompts->dialogOutcomes << FakePrompts::chosen(saved);
        w->actions().saveAs->trigger();
        QCOMPARE(recentPaths().value(0), saved);

        restart(); // the list outlives the run
        // The saved file is first and the three opened files keep their order behind it.
        QCOMPARE(recentPaths(), (QStringList{saved, a, c, b}));
    }

    void aChosenEntryOpensItsFile()
    {
        const QString a = kvelFile(QStringLiteral("a.kvel"));
        const QString b = kvelFile(QStringLiteral("b.kvel"));
        w->openFiles({a, b});
        // After opening a then b the list is b, a, so the last entry is a.
        recentEntries().constLast()->trigger(); // "&2 a.kvel"
        QCOMPARE(w->activeDocumentWindow()->document().path(), a);
        // Choosing a moves it to the front, giving a, b.
        QCOMPARE(recentPaths(), (QStringList{a, b}));
    }

    // A file whose name is not UTF-8 is listed and reopened by its bytes,
    // also in the next run, not reported as missing.
    void anEntryWhoseNameIsNotUtf8Opens()
    {
        // The name is built as bytes with 0xff, which cannot be valid UTF-8, and FsPath::decode
        // turns those bytes into the path string.
        const QByteArray name = QFile::encodeName(m_dir.path()) + "/n\xff.kvel";
        const QString path = FsPath::decode(name);
        QVERIFY(SafeFileWriter::write(path, KvelFormat::pack({{QStringLiteral("mine"), QStringLiteral("x")}})).ok);
        w->openFile(path);
        restart();
        recentEntries().constFirst()->trigger();
        QVERIFY(fakePrompts->messages.isEmpty());
        // Encoding the open document's path gives the original bytes back, so the same file was
        // found through the recent list.
        QCOMPARE(FsPath::encode(w->activeDocumentWindow()->document().path()), name);
        // The item name proves that the file's contents were read, not only that a window opened.
        QCOMPARE(w->activeDocumentWindow()->model().name(0), QStringLiteral("mine"));
    }

    void onlyTheLastEightAreKept()
    {
        QStringList opened;
        for (int i = 0; i < 10; ++i) {
            // prepend keeps `opened` newest first, matching the order of the menu.
            opened.prepend(kvelFile(QStringLiteral("%1.kvel").arg(i)));
            w->openFile(opened.constFirst());
        }
        // Of ten files only 9 down to 2 are kept; 0 and 1, the oldest, drop off.
        QCOMPARE(recentPaths(), opened.mid(0, 8));
        QCOMPARE(recentEntries().constLast()->text().left(3), QStringLiteral("&8 "));
        restart();
        QCOMPARE(recentPaths(), opened.mid(0, 8));
    }

    void aMissingFileIsReportedAndRemoved()
    {
        const QString a = kvelFile(QStringLiteral("a.kvel"));
        const QString gone = kvelFile(QStringLiteral("gone.kvel"));
        // The list is gone, a, so the first entry is the file deleted next.
        w->openFiles({a, gone});
        QVERIFY(QFile::remove(gone));
        const int windows = int(w->documentWindows().size());

        recentEntries().constFirst()->trigger();

        QCOMPARE(fakePrompts->messages.size(), 1);
        QCOMPARE(fakePrompts->messages[0].text,
                 QStringLiteral("文件 \"") + gone
                     + QStringLiteral("\" 已被移动或删除，\r\n已将它从最近的文件列表中移除。"));
        QCOMPARE(fakePrompts->messages[0].title, QStringLiteral("文件未找到"));
        QCOMPARE(fakePrompts->messages[0].style, MessageStyle::WarningOk);
        QCOMPARE(w->documentWindows().size(), windows); // nothing opened
        // The missing file leaves the list at once, and after the restart it stays gone.
        QCOMPARE(recentPaths(), QStringList{a});
        fakePrompts->answers << MessageAnswer::Yes; // close the document whose file has gone
        restart();
        QCOMPARE(recentPaths(), QStringList{a});
    }

    void clearingEmptiesTheList()
    {
        w->openFiles({kvelFile(QStringLiteral("a.kvel")), kvelFile(QStringLiteral("b.kvel"))});
        w->actions().clearRecentFiles->trigger();
        QVERIFY(recentPaths().isEmpty());
        // With the list empty the clear command is disabled, and it is still disabled in the next
        // run.
        QVERIFY(!w->actions().clearRecentFiles->isEnabled());
        restart();
        QVERIFY(recentPaths().isEmpty());
        QVERIFY(!w->actions().clearRecentFiles->isEnabled());
    }

    void placeIsRestoredWhenOnAScreen_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("restored");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // 30 and 20 pixels inside the primary screen's top left, well within it.
        QTest::newRow("on the screen") << QRect(screen.topLeft() + QPoint(30, 20), QSize(500, 400)) << true;
        // 3000 pixels past the right edge and 2000 above the top are both meant to be off any
        // screen.
        QTest::newRow("off every screen") << QRect(screen.right() + 3000, screen.top() + 50, 500, 400) << false;
        QTest::newRow("above the screen") << QRect(screen.left() + 30, screen.top() - 2000, 500, 400) << false;
    }
    void placeIsRestoredWhenOnAScreen()
    {
        QFETCH(QRect, place);
        QFETCH(bool, restored);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The window is shown before its geometry is read, so the value is where it really
        // appears.
        const QRect designed = w->geometry(); // nothing stored yet: centred at the designed size
        w->setGeometry(place);                // where a user could have dragged it
        // restart closes this window, which stores the place set just above.
        restart();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // An off-screen place is not used; the window falls back to the designed place of a first
        // run.
        QCOMPARE(w->geometry(), restored ? place : designed);
    }

    void maximizedStateAndToolbarAreRestored()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->showMaximized();
        // Triggering the action toggles the toolbar from its visible default to hidden.
        w->actions().showToolbar->trigger();
        QVERIFY(!w->toolbarStrip()->isVisible());
        restart();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->isMaximized());
        QVERIFY(!w->toolbarStrip()->isVisible());
        QVERIFY(!w->actions().showToolbar->isChecked());

        w->actions().showToolbar->trigger();
        restart();
        QVERIFY(w->actions().showToolbar->isChecked());
        // isVisibleTo is used because this run's window has not been shown yet.
        QVERIFY(w->toolbarStrip()->isVisibleTo(w.get()));
    }

    void aDamagedSettingsFileIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // The length is given because the bytes contain a NUL, which would end a plain C string
        // early.
        QTest::newRow("binary garbage") << QByteArray("\x00\xFF\xFE[[[\x01\n=\n\xC3", 11);
        QTest::newRow("wrong types") << QByteArray("[mainWindow]\ngeometry=@Rect(1 2 3 4)\nstate=7\n"
                                                   "toolbarVisible=@Invalid()\n[General]\nrecentFiles=@Size(1 2)\n");
        QTest::newRow("cut-off geometry")
            << QByteArray("[mainWindow]\ngeometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3)\n");
    }
    void aDamagedSettingsFileIsIgnored()
    {
        QFETCH(QByteArray, contents);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QRect designed = w->geometry();
        // The window is dropped without close, unlike in restart, so no closing save overwrites
        // the damaged file written next.
        w.reset();
        settings.reset();
        writeAll(m_settingsPath, contents);
        settings = std::make_unique<QSettings>(m_settingsPath, QSettings::IniFormat);
        w = std::make_unique<MainWindow>(fakePrompts->appPrompts(), *settings);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Each damaged file leads to first-run defaults: the designed place, a visible toolbar and
        // no recent files.
        QCOMPARE(w->geometry(), designed);
        QVERIFY(w->toolbarStrip()->isVisible());
        QVERIFY(recentPaths().isEmpty());
        w->openFile(kvelFile(QStringLiteral("a.kvel"))); // and the list works again
        QCOMPARE(recentPaths().size(), 1);
    }
};

// Runs every private slot as a test, with init before and cleanup after each one.
QTEST_MAIN(TestWindowMemory)
#include "tst_windowmemory.moc"
