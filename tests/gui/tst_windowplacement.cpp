// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/WindowPlacement.h"

#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "support/TestFiles.h"

using WindowPlacement::isPlaceVisible;

namespace {

const QRect LeftScreen(0, 0, 1920, 1080);
// It lies right of the left screen from x 1920 and is shorter, 1024 pixels against 1080, which
// some rows below rely on.
const QRect RightScreen(1920, 0, 1280, 1024);

// The bytes a real main window at `place` saves.
QByteArray savedAt(const QRect &place, bool maximized)
{
    // A real QMainWindow, never shown, so the bytes are exactly what saveGeometry writes.
    QMainWindow window;
    window.setGeometry(place);
    if (maximized)
        window.setWindowState(Qt::WindowMaximized);
    return window.saveGeometry();
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offScreenPlacesAreDropped_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("visible");
        QTest::newRow("inside the left screen") << QRect(100, 100, 800, 600) << true;
        QTest::newRow("on the right screen") << QRect(2000, 50, 800, 600) << true;
        // It spans x 1500 to 2399, partly on each screen.
        QTest::newRow("across both") << QRect(1500, 100, 900, 600) << true;
        QTest::newRow("a screen that is gone") << QRect(4000, 100, 800, 600) << false;
        QTest::newRow("far negative") << QRect(-5000, -5000, 800, 600) << false;
        QTest::newRow("title bar above the screens") << QRect(100, -500, 800, 600) << false;
        // Starting at x -700 and 800 wide, its columns 0 to 99 fall on the left screen, exactly
        // 100 pixels; one step left leaves 99, which is not enough.
        QTest::newRow("title strip just on, 100 px wide") << QRect(-700, 100, 800, 600) << true;
        QTest::newRow("title strip 99 px on") << QRect(-701, 100, 800, 600) << false;
        // At y 1065 only the lowest 15 rows of the left screen hold the window's top strip, which
        // does not count as visible.
        QTest::newRow("only 15 px of the top strip on") << QRect(100, 1080 - 15, 800, 600) << false;
        // At x 2000 it is only over the right screen, whose last row is 1023, so y 1030 is below
        // it.
        QTest::newRow("below the short right screen") << QRect(2000, 1030, 800, 600) << false;
        QTest::newRow("a small window fully on") << QRect(10, 10, 50, 10) << true;
        QTest::newRow("empty rectangle") << QRect() << false;
    }
    void offScreenPlacesAreDropped()
    {
        QFETCH(QRect, place);
        QFETCH(bool, visible);
        QCOMPARE(isPlaceVisible(place, {LeftScreen, RightScreen}), visible);
    }

    // With no screens at all, no place counts as visible.
    void noScreensNoPlace() { QVERIFY(!isPlaceVisible(QRect(0, 0, 800, 600), {})); }

    void readsWhatAWindowSaved_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << QRect(120, 80, 700, 500) << false;
        QTest::newRow("off-screen") << QRect(-6000, 3000, 700, 500) << false;
        QTest::newRow("maximized") << QRect(200, 150, 640, 480) << true;
    }
    void readsWhatAWindowSaved()
    {
        QFETCH(QRect, place);
        QFETCH(bool, maximized);
        const std::optional<WindowPlacement::Geometry> g = WindowPlacement::readGeometry(savedAt(place, maximized));
        QVERIFY(g);
        // The normal place is read back even for a maximized window.
        QCOMPARE(g->normal, place);
        QCOMPARE(g->maximized, maximized);
        // With only the left screen given, a negative left edge means the place is off it; the
        // off-screen row is the only one with one.
        const bool onScreen = place.left() >= 0;
        QCOMPARE(WindowPlacement::shouldRestore(savedAt(place, maximized), {LeftScreen}), onScreen);
    }

    void damagedGeometryIsNotRestored_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("nothing stored") << QByteArray();
        QTest::newRow("random bytes") << QByteArray("\x01\x02\x03\x04garbage garbage garbage garbage");
        QByteArray cut = savedAt(QRect(10, 10, 400, 300), false);
        // Cut to its first 20 bytes, so the data ends early.
        cut.truncate(20);
        QTest::newRow("cut short") << cut;
        QByteArray future = savedAt(QRect(10, 10, 400, 300), false);
        future[4] = 9; // an unknown major version
        QTest::newRow("unknown version") << future;
    }
    void damagedGeometryIsNotRestored()
    {
        QFETCH(QByteArray, saved);
        QVERIFY(!WindowPlacement::shouldRestore(saved, {LeftScreen}));
    }

    void storedValuesRoundTripAndGarbageReadsAsAbsent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        // The state has a NUL inside it, with its length of 6 given, so the round trip must keep
        // all of its bytes.
        const WindowPlacement::Stored stored{savedAt(QRect(10, 10, 400, 300), false), QByteArray("state\0", 6), false};
        {
            // Each QSettings is in its own block, so it writes the file when the block ends and
            // the next one reads it from disk.
            QSettings settings(path, QSettings::IniFormat);
            WindowPlacement::save(settings, stored);
        }
        {
            QSettings settings(path, QSettings::IniFormat);
            const WindowPlacement::Stored back = WindowPlacement::load(settings);
            QCOMPARE(back.geometry, stored.geometry);
            QCOMPARE(back.state, stored.state);
            QCOMPARE(back.toolbarVisible, false);
        }
        // Values of the wrong types must load as empty geometry and state, with the toolbar shown.
        writeAll(path, "[mainWindow]\ngeometry=12\nstate=@Rect(1 2 3 4)\ntoolbarVisible=@Invalid()\n");
        QSettings settings(path, QSettings::IniFormat);
        const WindowPlacement::Stored garbage = WindowPlacement::load(settings);
        QVERIFY(garbage.geometry.isEmpty());
        QVERIFY(garbage.state.isEmpty());
        QVERIFY(garbage.toolbarVisible);
    }

    // Every quit saves the place; the file is rewritten only when a value
    // changed. A comment line shows whether QSettings wrote it again.
    void anUnchangedPlaceLeavesTheFileAlone_data()
    {
        QTest::addColumn<int>("changed"); // -1: nothing, else which value
        QTest::newRow("same place") << -1;
        QTest::newRow("geometry") << 0;
        QTest::newRow("state") << 1;
        QTest::newRow("toolbar") << 2;
    }
    void anUnchangedPlaceLeavesTheFileAlone()
    {
        QFETCH(int, changed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        const WindowPlacement::Stored stored{savedAt(QRect(10, 10, 400, 300), false), QByteArray("state"), false};
        {
            QSettings settings(path, QSettings::IniFormat);
            WindowPlacement::save(settings, stored);
        }
        // QSettings drops a comment line when it writes the file again, so the file still equal to
        // `marked` means nothing was rewritten.
        const QByteArray marked = "; untouched\n" + readAll(path);
        writeAll(path, marked);
        WindowPlacement::Stored next = stored;
        if (changed == 0)
            next.geometry = savedAt(QRect(20, 10, 400, 300), false);
        if (changed == 1)
            next.state = QByteArray("other");
        if (changed == 2)
            next.toolbarVisible = true;
        {
            QSettings settings(path, QSettings::IniFormat);
            WindowPlacement::save(settings, next);
        }
        // The file is untouched only in the "same place" row, and changing any one value rewrites
        // it.
        QCOMPARE(readAll(path) == marked, changed < 0);
        QSettings settings(path, QSettings::IniFormat);
        const WindowPlacement::Stored back = WindowPlacement::load(settings);
        // Whatever was written, loading gives back exactly the values last saved.
        QCOMPARE(back.geometry, next.geometry);
        QCOMPARE(back.state, next.state);
        QCOMPARE(back.toolbarVisible, next.toolbarVisible);
    }
};

// Runs every private slot as a test.
QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
