// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/FsPath.h"
#include "core/files/SafeFileWriter.h"
#include "core/document/KvelFormat.h"
#include "gui/DocumentWindow.h"
#include "gui/ItemEditor.h"
#include "gui/MainWindow.h"
#include "gui/PictureButton.h"
#include "gui/ToolbarStrip.h"
#include "support/TestFiles.h"
#include "support/FakePrompts.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

namespace {

// Window titles in the order documentWindows() gives the documents.
QStringList captions(const MainWindow &w)
{
    QStringList out;
    for (DocumentWindow *doc : w.documentWindows())
        out << doc->windowTitle();
    return out;
}

// File bytes with one item per name, each item's text being the name plus " text": "a" gets "a
// text".
QByteArray kvelFile(const QStringList &names)
{
    KvelFormat::Items items;
    for (const QString &n : names)
        items.emplace_back(n, n + QStringLiteral(" text"));
    return kvelFixture(items);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // MainWindow is built from the prompts and settings, so cleanup destroys it before them.
    std::unique_ptr<FakePrompts> fakePrompts;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> w;

    // Writes a .kvel holding the given item names into the temporary folder and returns its path,
    // which is returned even if the open failed.
    QString file(const QString &name, const QStringList &items = {QStringLiteral("a"), QStringLiteral("b")})
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(kvelFile(items));
        return path;
    }

    // A drag enters the strip and is dropped there, as the toolkit delivers it.
    void dropOnToolbar(QMimeData *data)
    {
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w->toolbarStrip(), &enter);
        // Unlike dragAndDrop, this sends the drop whether or not the enter was accepted, and sends
        // no move event in between.
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w->toolbarStrip(), &drop);
    }

    // Delivers a drag as Qt does: to the widget under the mouse or the
    // nearest parent that accepts drops, entering first. False when no
    // widget would take it.
    static bool dragAndDrop(QWidget *under, QMimeData *data)
    {
        QWidget *target = under;
        // Climbs to the first ancestor that accepts drops, stopping at the top-level window.
        while (!target->acceptDrops() && !target->isWindow())
            target = target->parentWidget();
        if (!target->acceptDrops())
            return false;
        // The drop point is the centre of the widget under the mouse, mapped into the target's
        // coordinates.
        const QPoint at = under->mapTo(target, under->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        // A refused enter ends the drag here, since Qt then sends neither move nor drop.
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &drop);
        // True only when the drop itself was accepted, not merely the enter.
        return drop.isAccepted();
    }

    DocumentWindow *active() const { return w->activeDocumentWindow(); }

    // Clicks the strip's picture at that position; as used here, 0 makes a new document, 1 opens,
    // 2 saves, 3 adds an item, 4 removes one, 5 finds the next item and 6 shows the about box.
    void clickPicture(int position) { QTest::mouseClick(w->toolbarStrip()->button(position), Qt::LeftButton); }

    // Shows the window and waits until it is active before opening the paths, because several
    // tests rely on keyboard focus; an empty list leaves one untitled document.
    void start(const QStringList &paths = {})
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->openAtStart(paths);
    }

private Q_SLOTS:
    void init()
    {
        fakePrompts = std::make_unique<FakePrompts>();
        const QString settingsPath = m_dir.filePath(QStringLiteral("settings.ini"));
        // Starts every test from a settings file that does not exist yet, so nothing saved by one
        // test reaches the next.
        QFile::remove(settingsPath);
        settings = std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
        w = std::make_unique<MainWindow>(fakePrompts->appPrompts(), *settings);
    }
    void cleanup()
    {
        // Close without questions: answer No to anything still asked.
        for (int i = 0; i < 20; ++i)
            fakePrompts->answers << MessageAnswer::No;
        w.reset();
        settings.reset();
        fakePrompts.reset();
    }

    void theMainWindowAsDesigned()
    {
        start();
        QCOMPARE(w->windowTitle(), QStringLiteral("KvelEditor"));
        // At 15 twips per pixel: 12015 / 15 = 801 and 8775 / 15 = 585.
        QCOMPARE(w->centralWidget()->size(), QSize(801, 585)); // 12015 x 8775 twips
        QCOMPARE(w->mdiArea()->viewMode(), QMdiArea::TabbedView);
        const MainWindow::Actions &a = w->actions();
        QCOMPARE(a.newFile->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(a.removeItem->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(a.removeAllItems->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
        QVERIFY(a.importText->isEnabled());
        QVERIFY(a.exportText->isEnabled());
        // The viewer commands exist but are hidden.
        QVERIFY(!a.loadInViewer->isVisible());
        QVERIFY(!a.viewer->isVisible());
        QVERIFY(a.showToolbar->isChecked());
        QCOMPARE(a.about->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(w->toolbarStrip()->height(), 41);
        QCOMPARE(w->toolbarStrip()->button(5)->toolTip(), QStringLiteral("查找下一项(支持模式匹配)"));
        QCOMPARE(w->toolbarStrip()->button(0)->accessibleName(), QStringLiteral("新建"));
    }

    void startUpOpensOneWindowPerPath_data()
    {
        QTest::addColumn<QStringList>("names"); // files made in the temp dir; "missing" is not made
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("messages");
        QTest::newRow("none") << QStringList{} << QStringList{QStringLiteral("未标题-1")} << 0;
        QTest::newRow("one") << QStringList{"a.kvel"} << QStringList{"a.kvel"} << 0;
        // A path that fails to open still gets a window, captioned with the failure, and exactly
        // one message.
        QTest::newRow("several with a failing one")
            << QStringList{"a.kvel", "missing.kvel", "b 2.kvel"}
            << QStringList{"a.kvel", QStringLiteral("\"missing.kvel\" 打开失败"), "b 2.kvel"} << 1;
        // Opening the same path twice gives two windows.
        QTest::newRow("the same path twice") << QStringList{"a.kvel", "a.kvel"} << QStringList{"a.kvel", "a.kvel"} << 0;
        // An empty path gives a window captioned "untlt" rather than a numbered untitled one, so
        // untitledCount stays 0.
        QTest::newRow("an empty path") << QStringList{""} << QStringList{"untlt"} << 0;
    }
    void startUpOpensOneWindowPerPath()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QFETCH(int, messages);
        QStringList paths;
        for (const QString &n : names)
            paths << (n.isEmpty() ? QString() : n == QStringLiteral("missing.kvel") ? m_dir.filePath(n) : file(n));
        start(paths);
        QCOMPARE(captions(*w), expected);
        QCOMPARE(fakePrompts->messages.size(), messages);
        // The last window opened ends up active.
        QCOMPARE(active(), w->documentWindows().constLast());
        // Only a start with no paths uses up an untitled number.
        QCOMPARE(w->untitledCount(), names.isEmpty() ? 1 : 0);
    }

    void untitledNumbersCountUpUntilCloseAll()
    {
        start();
        // The menu action and picture 0 both make new untitled documents, numbered 2 and 3 after
        // the start's 1.
        w->actions().newFile->trigger();
        clickPicture(0);
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "未标题-2", "未标题-3"}));
        QCOMPARE(active()->windowTitle(), QStringLiteral("未标题-3"));
        w->actions().closeWindow->trigger(); // the untouched active document closes silently
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "未标题-2"}));
        w->actions().newFile->trigger();
        QCOMPARE(captions(*w).constLast(), QStringLiteral("未标题-4")); // numbers are not reused

        // After the close the windows are 1, 2 and 4; adding an item marks 2 as changed, so
        // close-all asks about it and Cancel keeps it, while 1 and 4 close silently.
        w->documentWindows()[1]->model().addItem(QStringLiteral("changed"), QString());
        fakePrompts->answers << MessageAnswer::Cancel;
        w->actions().closeAll->trigger(); // one document refuses to close
        QCOMPARE(captions(*w), QStringList{"未标题-2"});
        // Close-all resets the untitled counter even though one document stayed open, so the next
        // new document is number 1 again.
        QCOMPARE(w->untitledCount(), 0);
        w->actions().newFile->trigger();
        QCOMPARE(captions(*w), (QStringList{"未标题-2", "未标题-1"}));

        // No throws the changed document's work away, so every window closes.
        fakePrompts->answers << MessageAnswer::No;
        w->actions().closeAll->trigger();
        QCOMPARE(captions(*w), QStringList{"未标题-1"}); // one fresh document after closing all
        w->actions().closeWindow->trigger();
        QCOMPARE(captions(*w), QStringList{"未标题-2"}); // the only one closed: a new one at once
        // Every question raised met a scripted answer.
        QVERIFY(fakePrompts->unscripted == 0);
    }

    // A relative path from the command line is kept whole, so a save, the
    // recent list and a recovery record name the same file from anywhere.
    void aRelativePathIsKeptWhole()
    {
        start();
        file(QStringLiteral("relative.kvel"));
        const QString before = QDir::currentPath();
        // Opens by a relative name while the temp folder is current, and restores the current
        // folder before any check can fail and return early.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        DocumentWindow *doc = w->openFile(QStringLiteral("relative.kvel"));
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(doc->document().path(), QDir(m_dir.path()).absoluteFilePath(QStringLiteral("relative.kvel")));
        QCOMPARE(doc->windowTitle(), QStringLiteral("relative.kvel"));
    }

    void openUsesTheDialog()
    {
        start();
        const QString path = file(QStringLiteral("opened.kvel"));
        // This outcome serves one dialog; the later open finds none scripted and behaves as
        // cancelled.
        fakePrompts->dialogOutcomes << FakePrompts::chosen(path);
        w->actions().open->trigger();
        QCOMPARE(fakePrompts->dialogRequests.size(), 1);
        QCOMPARE(fakePrompts->dialogRequests[0].title, QStringLiteral("打开 Kvel"));
        QCOMPARE(fakePrompts->dialogRequests[0].kind, FakePrompts::DialogRequest::Kind::Open);
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "opened.kvel"}));
        clickPicture(1); // cancelled: no window
        QCOMPARE(w->documentWindows().size(), 2);
    }

    void saveCommandsReachTheActiveDocument()
    {
        start();
        const QString target = m_dir.filePath(QStringLiteral("saved"));
        // The chosen path has no extension; the save adds ".kvel", as the file check below shows.
        fakePrompts->dialogOutcomes << FakePrompts::chosen(target, 1);
        clickPicture(2); // the save button saves, it does not reload
        QCOMPARE(fakePrompts->dialogRequests.size(), 1);
        QCOMPARE(fakePrompts->dialogRequests[0].title, QStringLiteral("保存 Kvel 文件"));
        QCOMPARE(active()->windowTitle(), QStringLiteral("saved.kvel"));
        QVERIFY(QFile::exists(target + QStringLiteral(".kvel")));

        w->actions().save->trigger(); // has a path now: no dialog
        QCOMPARE(fakePrompts->dialogRequests.size(), 1);
        fakePrompts->dialogOutcomes << FakePrompts::chosen(m_dir.filePath(QStringLiteral("as.kvel")), 1);
        w->actions().saveAs->trigger();
        QCOMPARE(fakePrompts->dialogRequests[1].title, QStringLiteral("另存为 Kvel 文件"));
        QCOMPARE(active()->windowTitle(), QStringLiteral("as.kvel"));

        // Reload would throw unsaved work away: it asks, and only yes reloads.
        active()->model().addItem(QStringLiteral("unsaved"), QString());
        fakePrompts->answers << MessageAnswer::No;
        w->actions().reload->trigger();
        // No keeps the unsaved item, so the count stays 2.
        QCOMPARE(active()->model().count(), 2);
        QCOMPARE(fakePrompts->messages.last().text,
                 QStringLiteral("重新载入将丢弃您对 \"as.kvel\" 所做的未保存修改，是否继续？"));
        QCOMPARE(fakePrompts->messages.last().style, MessageStyle::WarningYesNo);
        fakePrompts->answers << MessageAnswer::Yes;
        w->actions().reload->trigger();
        // Yes reloads the file, back to its one saved item.
        QCOMPARE(active()->model().count(), 1);
        const int asked = int(fakePrompts->messages.size());
        w->actions().reload->trigger(); // nothing unsaved: no question
        QCOMPARE(int(fakePrompts->messages.size()), asked);
        QCOMPARE(active()->model().count(), 1);
    }

    void reloadIsOnlyOfferedForADocumentWithAPath()
    {
        start();
        QAction *reload = w->actions().reload;
        // A fresh untitled document has no path, so reload starts disabled.
        QVERIFY(!reload->isEnabled());
        w->actions().reload->trigger(); // even when reached some other way: nothing happens
        QVERIFY(fakePrompts->messages.isEmpty());

        w->openFile(file(QStringLiteral("r.kvel")));
        QVERIFY(reload->isEnabled());
        // Reload follows the active document: back on the untitled one it is disabled again.
        w->mdiArea()->activatePreviousSubWindow();
        QCOMPARE(active()->windowTitle(), QStringLiteral("未标题-1"));
        QVERIFY(!reload->isEnabled());

        fakePrompts->dialogOutcomes << FakePrompts::chosen(m_dir.filePath(QStringLiteral("now-saved")), 1);
        w->actions().save->trigger();
        QVERIFY(reload->isEnabled()); // it has a path now

        w->mdiArea()->closeAllSubWindows();
        // With no document left there is nothing to reload.
        QVERIFY(!reload->isEnabled());
    }

    void aFailingSaveAtCloseKeepsTheWindow()
    {
        start();
        active()->model().addItem(QStringLiteral("work"), QStringLiteral("unsaved"));
        // A regular file is used as if it were a folder.
        const QString blocker = file(QStringLiteral("not-a-folder"));
        fakePrompts->answers << MessageAnswer::Yes; // save the changes
        // The dialog picks a path under that file, so writing there cannot succeed.
        fakePrompts->dialogOutcomes << FakePrompts::chosen(blocker + QStringLiteral("/doc"), 1);
        w->actions().closeWindow->trigger();
        // Two messages: the save question, then the failure report.
        QCOMPARE(fakePrompts->messages.size(), 2);
        QCOMPARE(fakePrompts->messages[1].title, QStringLiteral("保存失败"));
        QCOMPARE(captions(*w), QStringList{"未标题-1"}); // still open, still untitled
        QCOMPARE(active()->model().count(), 2);
    }

    void saveAllSavesEveryDocument()
    {
        start({file(QStringLiteral("one.kvel"))});
        w->actions().newFile->trigger();
        active()->model().addItem(QStringLiteral("x"), QString());
        w->documentWindows()[0]->model().addItem(QStringLiteral("y"), QString());
        fakePrompts->dialogOutcomes << FakePrompts::chosen(m_dir.filePath(QStringLiteral("untitled-saved")), 1);
        w->actions().saveAll->trigger();
        QCOMPARE(fakePrompts->dialogRequests.size(), 1); // only the untitled one asks
        QCOMPARE(captions(*w), (QStringList{"one.kvel", "untitled-saved.kvel"}));
        // Every document's contents now match the file at its path.
        for (DocumentWindow *doc : w->documentWindows())
            QVERIFY(doc->document().matchesFile(doc->document().path()));
    }

    void toolbarAndEditCommandsReachTheActiveDocument()
    {
        start({file(QStringLiteral("k.kvel"), {"k1", "k2", "k3"})});
        DocumentWindow *doc = active();
        // Three items k1, k2 and k3; picture 3 adds a fourth and picture 4 removes one again.
        clickPicture(3);
        QCOMPARE(doc->model().count(), 4);
        clickPicture(4);
        QCOMPARE(doc->model().count(), 3);
        doc->model().setCurrentPosition(0);
        // Find next matches item names against the search box text: "k3" lands on row 2.
        w->toolbarStrip()->searchBox()->setText(QStringLiteral("k3"));
        clickPicture(5);
        QCOMPARE(doc->model().currentPosition(), 2);
        w->toolbarStrip()->searchBox()->setText(QStringLiteral("k"));
        w->actions().findNextItem->trigger(); // find next from the last item starts at the first
        QCOMPARE(doc->model().currentPosition(), 0);
        // A second find moves on to the next name containing "k", row 1.
        w->actions().findNextItem->trigger();
        QCOMPARE(doc->model().currentPosition(), 1);
        // Each search found a match, so nothing beeped.
        QCOMPARE(fakePrompts->beeps, 0);
        clickPicture(6);
        QCOMPARE(fakePrompts->abouts.size(), 1);
        QCOMPARE(fakePrompts->abouts[0].first, QStringLiteral("关于 KvelEditor"));
        QVERIFY(fakePrompts->abouts[0].second.contains(QStringLiteral("KvelEditor")));

        fakePrompts->answers << MessageAnswer::No;
        // Removing all asks first: No keeps all three items, Yes leaves a single one.
        w->actions().removeAllItems->trigger();
        QCOMPARE(fakePrompts->messages.last().text, QStringLiteral("在删除全部项目之前，您需要确认此操作。"));
        QCOMPARE(fakePrompts->messages.last().title, QStringLiteral("删除全部项目"));
        QCOMPARE(fakePrompts->messages.last().style, MessageStyle::WarningYesNo);
        QCOMPARE(doc->model().count(), 3);
        fakePrompts->answers << MessageAnswer::Yes;
        w->actions().removeAllItems->trigger();
        QCOMPARE(doc->model().count(), 1);

        // Rename moves focus to the rename box with the whole current name selected.
        w->actions().renameItem->trigger();
        QCOMPARE(QApplication::focusWidget(), doc->renameBox());
        QCOMPARE(doc->renameBox()->selectedText(), doc->model().name(0));
    }

    void anyMouseButtonReleasedOnAPictureRunsIt_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }
    void anyMouseButtonReleasedOnAPictureRunsIt()
    {
        QFETCH(int, button);
        start();
        QTest::mouseClick(w->toolbarStrip()->button(3), Qt::MouseButton(button));
        // Whatever the button, picture 3 adds an item: the start's one plus one makes 2.
        QCOMPARE(active()->model().count(), 2);
    }

    void theAboutButtonKeepsItsDistanceFromTheRightEdge()
    {
        start();
        for (int width : {900, 400}) {
            // QRect::right() is the last pixel column, so right() + 1 is the button's edge; at 900
            // and at 400 px the gap to the strip's right side stays 16 px.
            w->resize(width, w->height());
            QCOMPARE(w->toolbarStrip()->button(6)->geometry().right() + 1,
                     w->toolbarStrip()->width() - 16); // 240 twips
        }
    }

    void enterInTheSearchBoxFindsNext()
    {
        start({file(QStringLiteral("s.kvel"), {"apple", "banana"})});
        w->toolbarStrip()->searchBox()->setFocus();
        QTest::keyClicks(w->toolbarStrip()->searchBox(), QStringLiteral("ban"));
        // Return in the search box runs find next and leaves the typed text as it was.
        QTest::keyClick(w->toolbarStrip()->searchBox(), Qt::Key_Return);
        QCOMPARE(active()->model().currentPosition(), 1);
        QCOMPARE(w->toolbarStrip()->searchBox()->text(), QStringLiteral("ban"));
    }

    void deleteKeysKeepTheirEditingMeaningInTextFields()
    {
        start({file(QStringLiteral("d.kvel"), {"a", "b"})});
        DocumentWindow *doc = active();
        doc->textEditor().widget()->setFocus();
        doc->textEditor().moveToStart();
        // In the editor Delete removes the first character, the "a" of "a text", leaving " text",
        // and no item goes.
        QTest::keyClick(doc->textEditor().widget(), Qt::Key_Delete);
        QCOMPARE(doc->model().count(), 2);
        QCOMPARE(doc->model().text(0).text(), QStringLiteral(" text"));
        // Shift+Delete in the editor stays a text key as well.
        QTest::keyClick(doc->textEditor().widget(), Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(fakePrompts->messages.isEmpty()); // no delete-all question

        doc->renameBox()->setFocus();
        doc->renameBox()->setCursorPosition(0);
        // In the rename box and the search box Delete also stays a text key.
        QTest::keyClick(doc->renameBox(), Qt::Key_Delete);
        QCOMPARE(doc->model().count(), 2);
        QTest::keyClick(w->toolbarStrip()->searchBox(), Qt::Key_Delete);
        QCOMPARE(doc->model().count(), 2);

        doc->itemList()->setFocus();
        // Only in the list does Delete remove the current item, and only there does Shift+Delete
        // ask to remove all.
        QTest::keyClick(doc->itemList(), Qt::Key_Delete);
        QCOMPARE(doc->model().count(), 1);
        QCOMPARE(doc->model().name(0), QStringLiteral("b"));
        fakePrompts->answers << MessageAnswer::No;
        QTest::keyClick(doc->itemList(), Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(fakePrompts->messages.size(), 1);
        QCOMPARE(fakePrompts->messages[0].title, QStringLiteral("删除全部项目"));
    }

    void shortcutsWorkFromTheList()
    {
        start();
        DocumentWindow *doc = active();
        doc->itemList()->setFocus();
        QTest::keyClick(doc->itemList(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(doc->model().count(), 2);
        QTest::keyClick(doc->itemList(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), doc->renameBox());
        QTest::keyClick(doc->renameBox(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w->documentWindows().size(), 2);
    }

    // A menu reached from the keyboard or the mouse and closed again leaves
    // the user in the rename box with the name they typed.
    void aMenuDoesNotDropTheTypedName_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("Alt+E, then Esc twice") << QStringLiteral("alt+e");
        QTest::newRow("click 编辑, then Esc") << QStringLiteral("click");
        QTest::newRow("Alt, then Esc") << QStringLiteral("alt");
    }
    void aMenuDoesNotDropTheTypedName()
    {
        QFETCH(QString, route);
        start();
        DocumentWindow *doc = active();
        QTest::keyClick(doc->itemList(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), doc->renameBox());
        QTest::keyClicks(doc->renameBox(), QStringLiteral("Typed"));
        QMenuBar *bar = w->menuBar();
        // Alt+E opens the edit menu; Esc closes it, and the focus the menu bar may keep is handed
        // back further down.
        if (route == u"alt+e") {
            QTest::keyClick(doc->renameBox(), Qt::Key_E, Qt::AltModifier);
            QTRY_VERIFY(w->editMenu()->isVisible());
            QCOMPARE(doc->renameBox()->text(), QStringLiteral("Typed"));
            QTest::keyClick(w->editMenu(), Qt::Key_Escape);
        } else if (route == u"click") {
            // Clicks the menu bar at the centre of the edit menu's title.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(w->editMenu()->menuAction()).center());
            QTRY_VERIFY(w->editMenu()->isVisible());
            QCOMPARE(doc->renameBox()->text(), QStringLiteral("Typed"));
            QTest::keyClick(w->editMenu(), Qt::Key_Escape);
        } else {
            // A lone Alt press and release may move focus to the menu bar; no menu opens.
            QTest::keyPress(doc->renameBox(), Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(doc->renameBox(), Qt::Key_Alt);
        }
        QTRY_VERIFY(!w->editMenu()->isVisible());
        QCOMPARE(doc->renameBox()->text(), QStringLiteral("Typed"));
        // Whether the bar still holds focus depends on the route, and Esc then hands it back.
        if (QApplication::focusWidget() == bar)
            QTest::keyClick(bar, Qt::Key_Escape);
        // Focus returns to the rename box with the typed name kept, and Return then commits it.
        QTRY_COMPARE(QApplication::focusWidget(), doc->renameBox());
        QCOMPARE(doc->renameBox()->text(), QStringLiteral("Typed"));
        QTest::keyClick(doc->renameBox(), Qt::Key_Return);
        QCOMPARE(doc->model().name(0), QStringLiteral("Typed"));
    }

    // From the menu bar the user may go on to another control: the name
    // typed before is dropped then.
    void aControlReachedThroughTheMenuBarDropsTheTypedName()
    {
        start();
        DocumentWindow *doc = active();
        QTest::keyClick(doc->itemList(), Qt::Key_F2);
        QTest::keyClicks(doc->renameBox(), QStringLiteral("Typed"));
        QTest::keyPress(doc->renameBox(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(doc->renameBox(), Qt::Key_Alt);
        QCOMPARE(doc->renameBox()->text(), QStringLiteral("Typed"));
        // Clicking the editor after Alt leaves the rename box for real, so the box shows the
        // current name again.
        QTest::mouseClick(doc->textEditor().viewport(), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), doc->textEditor().widget());
        QCOMPARE(doc->renameBox()->text(), QStringLiteral("Default"));
        QCOMPARE(doc->model().name(0), QStringLiteral("Default"));
    }

    void theToolbarCanBeHiddenAndShown()
    {
        start({file(QStringLiteral("t.kvel"), {"x", "y"})});
        // Hiding the strip leaves its search box in use: F3 still searches for "y" and finds row
        // 1.
        w->actions().showToolbar->trigger();
        QVERIFY(!w->toolbarStrip()->isVisible());
        QVERIFY(!w->actions().showToolbar->isChecked());
        w->toolbarStrip()->searchBox()->setText(QStringLiteral("y"));
        active()->itemList()->setFocus();
        QTest::keyClick(active()->itemList(), Qt::Key_F3); // still searches the hidden box
        QCOMPARE(active()->model().currentPosition(), 1);
        w->actions().showToolbar->trigger();
        QVERIFY(w->toolbarStrip()->isVisible());
        QVERIFY(w->actions().showToolbar->isChecked());
    }

    void droppedFilesOpenInOrder()
    {
        start();
        const QString a = file(QStringLiteral("drop-a.kvel")), b = file(QStringLiteral("drop-b.kvel"));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        // Both files open in order, each in a new window after the untitled one, and the last
        // becomes active.
        dropOnToolbar(&files);
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "drop-a.kvel", "drop-b.kvel"}));
        QCOMPARE(active()->windowTitle(), QStringLiteral("drop-b.kvel"));

        QMimeData text;
        text.setText(QStringLiteral("just text"));
        // Plain text dropped on the strip opens nothing.
        dropOnToolbar(&text);
        QCOMPARE(w->documentWindows().size(), 3);
    }

    // A file manager names such a file by its percent-encoded bytes; the
    // document opens that very file, not one whose name has U+FFFD.
    void aDroppedFileWhoseNameIsNotUtf8Opens()
    {
        start();
        // The raw 0xFF byte makes a file name that is not valid UTF-8.
        const QByteArray name = QFile::encodeName(m_dir.path()) + "/n\xff.kvel";
        // The file is written through the FsPath form of those bytes, and FsPath::encode of the
        // opened path must later give the same bytes back.
        QVERIFY(SafeFileWriter::write(FsPath::decode(name), kvelFile({QStringLiteral("mine")})).ok);
        QMimeData files;
        // The URL is built from the percent-encoded bytes with "/" kept literal.
        files.setUrls({QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))});
        dropOnToolbar(&files);
        QCOMPARE(w->documentWindows().size(), 2);
        QCOMPARE(FsPath::encode(active()->document().path()), name);
        QCOMPARE(active()->model().name(0), QStringLiteral("mine"));
    }

    // A relative path is made whole against the current folder's own
    // bytes, also when the folder's name is not UTF-8.
    void aRelativePathInAFolderNotUtf8Opens()
    {
        start();
        const QByteArray folder = QFile::encodeName(m_dir.path()) + "/d\xfe";
        // POSIX mkdir and chdir take the raw bytes, so no QString ever stands between the test and
        // the folder's name.
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(SafeFileWriter::write(FsPath::decode(folder + "/rel.kvel"), kvelFile({QStringLiteral("mine")})).ok);
        const QByteArray before = QFile::encodeName(QDir::currentPath());
        QVERIFY(::chdir(folder.constData()) == 0);
        w->openFile(QStringLiteral("rel.kvel"));
        // The current folder is restored before any check can fail and return early.
        QVERIFY(::chdir(before.constData()) == 0);
        QCOMPARE(FsPath::encode(active()->document().path()), folder + "/rel.kvel");
        QCOMPARE(active()->model().name(0), QStringLiteral("mine"));
    }

    void droppedFilesOpenWhereverTheyLand_data()
    {
        QTest::addColumn<QString>("place");
        // One data row for each place in the window where a file drag could land.
        for (const char *place : {"strip", "tabs", "list", "rename box", "editor", "search box"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }
    void droppedFilesOpenWhereverTheyLand()
    {
        QFETCH(QString, place);
        start();
        DocumentWindow *doc = active();
        // Maps each place to the widget under the mouse; dragAndDrop then finds the widget that
        // accepts the drop.
        QWidget *under = place == u"strip" ? static_cast<QWidget *>(w->toolbarStrip())
            : place == u"tabs"             ? w->mdiArea()->findChild<QTabBar *>()
            : place == u"list"             ? doc->itemList()->viewport()
            : place == u"rename box"       ? doc->renameBox()
            : place == u"editor"           ? doc->textEditor().viewport()
                                           : w->toolbarStrip()->searchBox();
        // A missing or hidden widget would make the drop mean nothing.
        QVERIFY(under && under->isVisible());
        const QString a = file(QStringLiteral("drop-a.kvel")), b = file(QStringLiteral("drop-b.kvel"));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        // File managers offer the URLs as plain text too.
        files.setText(QUrl::fromLocalFile(a).toString() + u'\n' + QUrl::fromLocalFile(b).toString());
        // The files open and nothing else changes: no widget took the URLs in as text.
        QVERIFY(dragAndDrop(under, &files));
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "drop-a.kvel", "drop-b.kvel"}));
        QVERIFY(doc->model().isPristineDefault()); // no URL typed into the item
        QCOMPARE(doc->renameBox()->text(), QStringLiteral("Default"));
        QVERIFY(w->toolbarStrip()->searchBox()->text().isEmpty());
    }

    void textDraggedIntoTheEditorIsStillText()
    {
        start();
        DocumentWindow *doc = active();
        QMimeData text;
        text.setText(QStringLiteral("moved "));
        // Plain text dropped on the editor goes into the item instead of opening anything.
        QVERIFY(dragAndDrop(doc->textEditor().viewport(), &text));
        QVERIFY(doc->model().text(0).text().contains(QStringLiteral("moved ")));
        QCOMPARE(w->documentWindows().size(), 1);
    }

    void theWindowMenuListsTheDocuments()
    {
        start({file(QStringLiteral("w1.kvel")), file(QStringLiteral("w2.kvel"))});
        // Emitting aboutToShow directly lets the menu build its entries without being shown.
        Q_EMIT w->windowMenu()->aboutToShow();
        QList<QAction *> listed;
        // Document entries are told apart by the ".kvel" in their text.
        for (QAction *a : w->windowMenu()->actions())
            if (a->text().contains(QStringLiteral(".kvel")))
                listed << a;
        QCOMPARE(listed.size(), 2);
        QVERIFY(listed[0]->text().endsWith(QStringLiteral("w1.kvel")));
        QVERIFY(!listed[0]->isChecked());
        // Only the active document's entry, the last one opened, is checked.
        QVERIFY(listed[1]->isChecked());
        listed[0]->trigger();
        QCOMPARE(active()->windowTitle(), QStringLiteral("w1.kvel"));
    }

    // Captions are shown as they are: an "&" is no keyboard underline in a
    // tab or in 窗口's list, and only the first nine entries of the list
    // take a digit as their key.
    void captionsWithAnAmpersandAreShownWhole()
    {
        QStringList paths;
        // Eleven files, so the list runs past the nine entries that can take a digit.
        for (int i = 1; i <= 11; ++i)
            paths << file(QStringLiteral("R&D %1.kvel").arg(i));
        start(paths);
        auto *tabs = w->mdiArea()->findChild<QTabBar *>();
        QVERIFY(tabs);
        QAccessibleInterface *tabsShown = QAccessible::queryAccessibleInterface(tabs);
        QCOMPARE(tabs->count(), 11);
        for (int i = 0; i < 11; ++i) {
            // Each tab's accessible name is its caption, literal ampersand included.
            QCOMPARE(tabsShown->child(i)->text(QAccessible::Name), QStringLiteral("R&D %1.kvel").arg(i + 1));
            // The tab text carries no mnemonic, so no Alt shortcut comes from the "&".
            QVERIFY(QKeySequence::mnemonic(tabs->tabText(i)).isEmpty());
        }
        QCOMPARE(captions(*w).constFirst(), QStringLiteral("R&D 1.kvel"));
        QCOMPARE(w->windowTitle(), QStringLiteral("KvelEditor"));

        Q_EMIT w->windowMenu()->aboutToShow();
        QList<QAction *> listed;
        for (QAction *a : w->windowMenu()->actions())
            if (a->text().contains(QStringLiteral(".kvel")))
                listed << a;
        QCOMPARE(listed.size(), 11);
        QAccessibleInterface *menuShown = QAccessible::queryAccessibleInterface(w->windowMenu());
        QStringList shown;
        for (int i = 0; i < menuShown->childCount(); ++i)
            shown << menuShown->child(i)->text(QAccessible::Name);
        for (int i = 0; i < 11; ++i) {
            const QString caption = QStringLiteral("R&D %1.kvel").arg(i + 1);
            // Every caption appears whole at the end of some entry's accessible name, after a
            // space.
            QVERIFY2(
                std::any_of(shown.begin(), shown.end(), [&](const QString &s) { return s.endsWith(u' ' + caption); }),
                qPrintable(caption));
            const QKeySequence key = QKeySequence::mnemonic(listed[i]->text());
            // Entries 1 to 9 get Alt+1 to Alt+9 (i = 0 gives Alt+1), while entries 10 and 11 get
            // none.
            QCOMPARE(key, i < 9 ? QKeySequence(Qt::ALT | Qt::Key(Qt::Key_1 + i)) : QKeySequence());
        }
    }

    void theListsPopupIsTheEditMenu()
    {
        start();
        DocumentWindow *doc = active();
        const QPoint at = doc->itemList()->visualRect(doc->model().index(0)).center();
        // A right click on row 0 opens the edit menu as the list's popup; it is hidden before the
        // test ends.
        QTest::mouseClick(doc->itemList()->viewport(), Qt::RightButton, {}, at);
        QVERIFY(w->editMenu()->isVisible());
        w->editMenu()->hide();
    }

    // The popup acts on the row it was opened over; over empty space the
    // current item stays the one it works on.
    void thePopupActsOnTheItemUnderTheMouse_data()
    {
        QTest::addColumn<bool>("overARow");
        QTest::newRow("over the first row") << true;
        QTest::newRow("below the rows") << false;
    }
    void thePopupActsOnTheItemUnderTheMouse()
    {
        QFETCH(bool, overARow);
        start({file(QStringLiteral("p.kvel"), {"a", "b"})});
        DocumentWindow *doc = active();
        QWidget *rows = doc->itemList()->viewport();
        // First b is made current with a left click.
        QTest::mouseClick(rows, Qt::LeftButton, {}, doc->itemList()->visualRect(doc->model().index(1)).center());
        QCOMPARE(doc->model().currentName(), QStringLiteral("b"));
        const QPoint at =
            overARow ? doc->itemList()->visualRect(doc->model().index(0)).center() : QPoint(5, rows->height() - 5);
        // The right press alone changes the current item when it lands on a row; below the rows b
        // stays current, and the rename box follows either way.
        QTest::mousePress(rows, Qt::RightButton, {}, at);
        QCOMPARE(doc->model().currentName(), overARow ? QStringLiteral("a") : QStringLiteral("b"));
        QCOMPARE(doc->renameBox()->text(), doc->model().currentName());
        QTest::mouseRelease(rows, Qt::RightButton, {}, at);
        QMenu *popup = w->editMenu();
        QTRY_VERIFY(popup->isVisible());
        // Remove in the popup removes the item chosen by the press: a when over a row, so b is
        // left, and b otherwise, so a is left.
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(w->actions().removeItem).center());
        QTRY_VERIFY(!popup->isVisible());
        QCOMPARE(doc->model().count(), 1);
        QCOMPARE(doc->model().name(0), overARow ? QStringLiteral("b") : QStringLiteral("a"));
    }

    // Quitting stops at the first document that refuses; the others stay
    // open and are not asked.
    void aRefusedCloseStopsTheQuit_data()
    {
        QTest::addColumn<bool>("byExit"); // 文件 > 退出, or closing the main window
        QTest::addColumn<QString>("refusal");
        // Each kind of refusal is tried with both ways of quitting.
        for (bool byExit : {false, true}) {
            const char *how = byExit ? "exit" : "close";
            QTest::addRow("%s, cancel", how) << byExit << "cancel";
            QTest::addRow("%s, save dialog cancelled", how) << byExit << "dialog";
            QTest::addRow("%s, save fails", how) << byExit << "fails";
        }
    }
    void aRefusedCloseStopsTheQuit()
    {
        QFETCH(bool, byExit);
        QFETCH(QString, refusal);
        start();
        w->actions().newFile->trigger();
        w->actions().newFile->trigger();
        // Three untitled documents, all changed, so each of them would ask.
        for (DocumentWindow *doc : w->documentWindows())
            doc->model().addItem(QStringLiteral("changed"), QString());
        // Cancel refuses at once; Yes refuses too when the save dialog then gets no outcome, or
        // when the chosen path lies under a regular file.
        if (refusal == QStringLiteral("cancel")) {
            fakePrompts->answers << MessageAnswer::Cancel;
        } else {
            fakePrompts->answers << MessageAnswer::Yes;
            if (refusal == QStringLiteral("fails"))
                fakePrompts->dialogOutcomes
                    << FakePrompts::chosen(file(QStringLiteral("not-a-folder")) + QStringLiteral("/doc"), 1);
        }
        fakePrompts->answers << MessageAnswer::No << MessageAnswer::No; // would throw the other two away
        if (byExit)
            w->actions().exit->trigger();
        else
            QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "未标题-2", "未标题-3"}));
        // Counts only the save questions, since a failed save adds a warning message as well.
        const int questions =
            int(std::count_if(fakePrompts->messages.cbegin(), fakePrompts->messages.cend(),
                              [](const auto &m) { return m.style == MessageStyle::QuestionYesNoCancel; }));
        // Only the first document was asked before the quit stopped.
        QCOMPARE(questions, 1);
        for (DocumentWindow *doc : w->documentWindows())
            QCOMPARE(doc->model().count(), 2);

        // Now each of the three documents is answered No, and the close goes through.
        fakePrompts->answers = {MessageAnswer::No, MessageAnswer::No, MessageAnswer::No};
        QVERIFY(w->close());
        QVERIFY(fakePrompts->answers.isEmpty()); // each document asked once
    }

    void commandsWithoutADocumentDoNothing()
    {
        start();
        // Closing every subwindow leaves no document at all.
        w->mdiArea()->closeAllSubWindows();
        QVERIFY(w->documentWindows().isEmpty());
        const MainWindow::Actions &a = w->actions();
        // Every document command, from the menus and from pictures 2 to 5, must then do nothing:
        // no message, no dialog, no new window.
        for (QAction *action : {a.reload, a.save, a.saveAs, a.newItem, a.removeItem, a.removeAllItems, a.renameItem,
                                a.findNextItem, a.importText, a.exportText})
            action->trigger();
        for (int i : {2, 3, 4, 5})
            clickPicture(i);
        QVERIFY(fakePrompts->messages.isEmpty());
        QVERIFY(fakePrompts->dialogRequests.isEmpty());
        QVERIFY(w->documentWindows().isEmpty());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
