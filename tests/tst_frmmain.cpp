/*
 * Drives the main window through its menus, toolbar, keys and drops, with FakeToolkit standing in
 * for message boxes, file dialogs, beeps and about boxes. A test queues answers and dialog
 * outcomes before running a command, then checks the messages, dialog requests and document
 * captions that result. init builds a fresh toolkit and window for every test. cleanup destroys
 * the window before the toolkit and checks that gCdlg is cleared. Input files are written into a
 * temporary folder in the Kvel format.
 */
#include "app/ImageButton.h"
#include "app/ToolbarStrip.h"
#include "app/frmMain.h"
#include "document/ItemEditorView.h"
#include "document/KvelFormat.h"
#include "document/frmShw.h"
#include "platform/clsCdlg.h"
#include "support/FakeToolkit.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

// Captions come back in documents() order, which the tests compare as opening order.
QStringList captions(const frmMain &w)
{
    QStringList out;
    for (frmShw *doc : w.documents())
        out << doc->windowTitle();
    return out;
}

QByteArray kvelFile(const QStringList &names)
{
    KvelFormat::Items items;
    // Each item's text is its name plus " text", so the first item of a file made from "a" reads
    // "a text".
    for (const QString &n : names)
        items.emplace_back(n, n + QStringLiteral(" text"));
    PropertyBag pb;
    // fillPack stores the items in a PropertyBag, whose contents are the file's bytes.
    KvelFormat::fillPack(pb, items);
    return pb.contents();
}

} // namespace

class TestFrmMain : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeToolkit> tk;
    std::unique_ptr<frmMain> w;

    // By default the file holds items "a" and "b". The path is returned even when the write fails;
    // tests also use this to create a plain file that blocks paths beneath it.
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
        // Enter and drop are sent straight to the strip with no move event and without checking
        // whether either is accepted.
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w->picBar, &enter);
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w->picBar, &drop);
    }

    // Delivers a drag as Qt does: to the widget under the mouse or the
    // nearest parent that accepts drops, entering first. False when no
    // widget would take it.
    static bool dragAndDrop(QWidget *under, QMimeData *data)
    {
        QWidget *target = under;
        // The helper climbs parents until one accepts drops, stopping at the top-level window.
        while (!target->acceptDrops() && !target->isWindow())
            target = target->parentWidget();
        if (!target->acceptDrops())
            return false;
        // The events go to the target, so the centre of the widget under the mouse is given in the
        // target's coordinates.
        const QPoint at = under->mapTo(target, under->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        // If the enter event is not accepted, Qt would not deliver the rest of the drag, so the
        // helper stops here.
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &drop);
        // The result is whether the target accepted the drop.
        return drop.isAccepted();
    }

    frmShw *active() const { return w->activeDocument(); }

    void start(const QStringList &paths = {})
    {
        w->show();
        // The test waits until the window is active so that later focus changes and key clicks
        // reach it.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->Load(paths);
    }

private Q_SLOTS:
    void init()
    {
        // The toolkit is made before the window and, in cleanup, destroyed after it, so the window
        // never runs without the fake toolkit.
        tk = std::make_unique<FakeToolkit>();
        w = std::make_unique<frmMain>();
    }
    void cleanup()
    {
        // Close without questions: answer No to anything still asked.
        for (int i = 0; i < 20; ++i)
            tk->answers << MsgAnswer::No;
        w.reset();
        tk.reset();
        // Destroying the window must also clear gCdlg.
        QVERIFY(!gCdlg);
    }

    void theMainWindowAsDesigned()
    {
        // Constructing the main window sets gCdlg; cleanup checks that destroying it clears gCdlg
        // again.
        QVERIFY(gCdlg);
        start();
        QCOMPARE(w->windowTitle(), QStringLiteral("KvelEditor"));
        // At 15 twips per pixel, 12015 × 8775 twips is 801 × 585 pixels.
        QCOMPARE(w->centralWidget()->size(), QSize(801, 585)); // 12015 x 8775 twips
        QCOMPARE(w->mdiArea->viewMode(), QMdiArea::TabbedView);
        QCOMPARE(w->mnuFile->title(), QStringLiteral("文件(&F)"));
        QCOMPARE(w->mnuFc[0]->text(), QStringLiteral("新建 Kvel 文件(&N)"));
        QCOMPARE(w->mnuFc[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(w->mnuEc[1]->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(w->mnuEc[2]->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
        // These fixed menu entries start disabled or hidden, and the toolbar's entry starts
        // checked.
        QVERIFY(!w->mnuEc[5]->isEnabled());
        QVERIFY(!w->mnuEc[6]->isEnabled());
        QVERIFY(!w->mnuEc[7]->isVisible());
        QVERIFY(!w->mnuWc[4]->isVisible());
        QVERIFY(w->mnuWc[5]->isChecked());
        QCOMPARE(w->mnuAbout->text(), QStringLiteral("关于 KvelEditor"));
        QCOMPARE(w->mnuAbout->shortcut(), QKeySequence(Qt::Key_F1));
        // The strip is 41 pixels high.
        QCOMPARE(w->picBar->height(), 41);
        QCOMPARE(w->picBar->imgBtn[5]->toolTip(), QStringLiteral("查找下一项(支持模式匹配)"));
        QCOMPARE(w->picBar->imgBtn[0]->accessibleName(), QStringLiteral("新建"));
    }

    void startUpOpensOneWindowPerPath_data()
    {
        // The messages column counts the messages the toolkit recorded.
        QTest::addColumn<QStringList>("names"); // files made in the temp dir; "missing" is not made
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("messages");
        QTest::newRow("none") << QStringList{} << QStringList{QStringLiteral("未标题-1")} << 0;
        QTest::newRow("one") << QStringList{"a.kvel"} << QStringList{"a.kvel"} << 0;
        // A missing file still gets a window, whose caption reports the failure, and produces
        // exactly one message.
        QTest::newRow("several with a failing one")
            << QStringList{"a.kvel", "missing.kvel", "b 2.kvel"}
            << QStringList{"a.kvel", QStringLiteral("\"missing.kvel\" 打开失败"), "b 2.kvel"} << 1;
        QTest::newRow("the same path twice") << QStringList{"a.kvel", "a.kvel"} << QStringList{"a.kvel", "a.kvel"} << 0;
        // An empty path gives a document captioned "untlt", which does not use the untitled
        // counter.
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
        QCOMPARE(tk->messages.size(), messages);
        // The last path opened is the active document.
        QCOMPARE(active(), w->documents().constLast());
        // The untitled counter stays at one only when no paths were given, because only then is an
        // untitled document made.
        QCOMPARE(w->untitledCount(), names.isEmpty() ? 1 : 0);
    }

    void untitledNumbersCountUpUntilCloseAll()
    {
        start();
        // fileCommand(0) and toolbarCommand(0) both make a new untitled document, numbered on from
        // the counter.
        w->fileCommand(0);
        w->toolbarCommand(0);
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "未标题-2", "未标题-3"}));
        QCOMPARE(active()->windowTitle(), QStringLiteral("未标题-3"));
        w->windowCommand(0); // the untouched active document closes silently
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "未标题-2"}));
        w->fileCommand(0);
        QCOMPARE(captions(*w).constLast(), QStringLiteral("未标题-4")); // numbers are not reused

        // Changing document 1 makes closing it ask a question.
        w->documents()[1]->NewItem(QStringLiteral("changed"), QString());
        tk->answers << MsgAnswer::Cancel;
        // windowCommand(1) closes all documents. The unchanged ones close silently, the changed
        // one is kept by Cancel, and the untitled counter resets to zero, so the next new document
        // is numbered 1 again.
        w->windowCommand(1); // one document refuses to close
        QCOMPARE(captions(*w), QStringList{"未标题-2"});
        QCOMPARE(w->untitledCount(), 0);
        w->fileCommand(0);
        QCOMPARE(captions(*w), (QStringList{"未标题-2", "未标题-1"}));

        // Answering No discards the change, so every window closes and one fresh untitled document
        // appears.
        tk->answers << MsgAnswer::No;
        w->windowCommand(1);
        QCOMPARE(captions(*w), QStringList{"未标题-1"}); // one fresh document after closing all
        // Closing the last document opens a new one at once, numbered on from the counter.
        w->windowCommand(0);
        QCOMPARE(captions(*w), QStringList{"未标题-2"}); // the only one closed: a new one at once
        // unscripted counts questions asked with no answer queued; zero shows every question here
        // was expected.
        QVERIFY(tk->unscripted == 0);
    }

    void openUsesTheDialog()
    {
        start();
        const QString path = file(QStringLiteral("opened.kvel"));
        // Each queued outcome answers one file dialog; each request's title, kind and owner is
        // recorded for the checks below.
        tk->dialogOutcomes << FakeToolkit::chosen(path);
        w->fileCommand(1);
        QCOMPARE(tk->dialogRequests.size(), 1);
        QCOMPARE(tk->dialogRequests[0].title, QStringLiteral("打开 Kvel"));
        QCOMPARE(tk->dialogRequests[0].kind, FileDialogRequest::Kind::Open);
        QCOMPARE(tk->dialogRequests[0].owner, w.get());
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "opened.kvel"}));
        // After a successful open the dialog's FileName is left empty.
        QVERIFY(gCdlg->FileName.isEmpty());
        // No dialog outcome is queued here, so the fake dialog is cancelled and no window opens.
        w->toolbarCommand(1); // cancelled: no window
        QCOMPARE(w->documents().size(), 2);
    }

    void saveCommandsReachTheActiveDocument()
    {
        start();
        const QString target = m_dir.filePath(QStringLiteral("saved"));
        // The chosen path has no extension, so the save appends ".kvel", as the caption and the
        // file check show.
        tk->dialogOutcomes << FakeToolkit::chosen(target, 1);
        w->toolbarCommand(2); // the save button saves, it does not reload
        QCOMPARE(tk->dialogRequests.size(), 1);
        QCOMPARE(tk->dialogRequests[0].title, QStringLiteral("保存 Kvel 文件"));
        QCOMPARE(active()->windowTitle(), QStringLiteral("saved.kvel"));
        QVERIFY(QFile::exists(target + QStringLiteral(".kvel")));

        // fileCommand(3) saves to the known path without a dialog; fileCommand(4) always asks with
        // a save-as dialog.
        w->fileCommand(3); // has a path now: no dialog
        QCOMPARE(tk->dialogRequests.size(), 1);
        tk->dialogOutcomes << FakeToolkit::chosen(m_dir.filePath(QStringLiteral("as.kvel")), 1);
        w->fileCommand(4);
        QCOMPARE(tk->dialogRequests[1].title, QStringLiteral("另存为 Kvel 文件"));
        QCOMPARE(active()->windowTitle(), QStringLiteral("as.kvel"));

        active()->NewItem(QStringLiteral("unsaved"), QString());
        w->fileCommand(2); // reload throws the change away
        // Reload reads back the saved file with its single item and drops the unsaved one.
        QCOMPARE(active()->model().count(), 1);
    }

    void reloadIsOnlyOfferedForADocumentWithAPath()
    {
        start();
        QAction *reload = w->mnuFc[2];
        QVERIFY(!reload->isEnabled());
        // fileCommand(2) is reload; for a document without a path it must do nothing, not report
        // an error.
        w->fileCommand(2); // even when reached some other way: nothing happens
        QVERIFY(tk->messages.isEmpty());

        w->NewFile(file(QStringLiteral("r.kvel")));
        QVERIFY(reload->isEnabled());
        // The enabled state follows the active document, so switching back to the untitled one
        // turns reload off.
        w->mdiArea->activatePreviousSubWindow();
        QCOMPARE(active()->windowTitle(), QStringLiteral("未标题-1"));
        QVERIFY(!reload->isEnabled());

        tk->dialogOutcomes << FakeToolkit::chosen(m_dir.filePath(QStringLiteral("now-saved")), 1);
        w->fileCommand(3);
        QVERIFY(reload->isEnabled()); // it has a path now

        // Once no document is left, reload must be disabled again.
        w->mdiArea->closeAllSubWindows();
        QVERIFY(!reload->isEnabled());
    }

    void aFailingSaveAtCloseKeepsTheWindow()
    {
        start();
        active()->NewItem(QStringLiteral("work"), QStringLiteral("unsaved"));
        // The file is created so that a path beneath it cannot be written, which makes the save
        // fail.
        const QString blocker = file(QStringLiteral("not-a-folder"));
        tk->answers << MsgAnswer::Yes; // save the changes
        tk->dialogOutcomes << FakeToolkit::chosen(blocker + QStringLiteral("/doc"), 1);
        w->windowCommand(0);
        // The two messages are the save question and then the failure report, and the document
        // stays open.
        QCOMPARE(tk->messages.size(), 2);
        QCOMPARE(tk->messages[1].title, QStringLiteral("保存失败"));
        QCOMPARE(captions(*w), QStringList{"未标题-1"}); // still open, still untitled
        // The two items are the default one plus "work", so nothing was lost by the failed save.
        QCOMPARE(active()->model().count(), 2);
    }

    void saveAllSavesEveryDocument()
    {
        // One document has a path and one untitled document is added; windowCommand(2) saves both,
        // and only the untitled one needs the dialog.
        start({file(QStringLiteral("one.kvel"))});
        w->fileCommand(0);
        active()->NewItem(QStringLiteral("x"), QString());
        w->documents()[0]->NewItem(QStringLiteral("y"), QString());
        tk->dialogOutcomes << FakeToolkit::chosen(m_dir.filePath(QStringLiteral("untitled-saved")), 1);
        w->windowCommand(2);
        QCOMPARE(tk->dialogRequests.size(), 1); // only the untitled one asks
        QCOMPARE(captions(*w), (QStringList{"one.kvel", "untitled-saved.kvel"}));
        for (frmShw *doc : w->documents())
            QVERIFY(doc->KvelCompare(doc->document().sDocPath()));
    }

    void toolbarAndEditCommandsReachTheActiveDocument()
    {
        start({file(QStringLiteral("k.kvel"), {"k1", "k2", "k3"})});
        frmShw *doc = active();
        // toolbarCommand(3) adds an item to the three loaded ones and toolbarCommand(4) deletes
        // one again.
        w->toolbarCommand(3);
        QCOMPARE(doc->model().count(), 4);
        w->toolbarCommand(4);
        QCOMPARE(doc->model().count(), 3);
        doc->model().setCurrentPosition(0);
        w->picBar->txtSrch->setText(QStringLiteral("k3"));
        // toolbarCommand(5) searches with the search box text from the item after the current one;
        // from position 0 it finds "k3" at 2.
        w->toolbarCommand(5);
        QCOMPARE(doc->model().currentPosition(), 2);
        w->picBar->txtSrch->setText(QStringLiteral("k"));
        // The search starts after the current item, so from position 2, the last item, it wraps to
        // 0, and the next search goes on to 1.
        w->editCommand(9); // find next from the last item starts at the first
        QCOMPARE(doc->model().currentPosition(), 0);
        w->editCommand(9);
        QCOMPARE(doc->model().currentPosition(), 1);
        // Neither search failed, so no beep was recorded.
        QCOMPARE(tk->beeps, 0);
        w->toolbarCommand(6);
        QCOMPARE(tk->abouts.size(), 1);
        QCOMPARE(tk->abouts[0].first, QStringLiteral("关于 KvelEditor"));
        QVERIFY(tk->abouts[0].second.contains(QStringLiteral("KvelEditor")));

        tk->answers << MsgAnswer::No;
        // editCommand(2) asks a warning question before deleting all. No keeps the three items;
        // Yes leaves a single item.
        w->editCommand(2);
        QCOMPARE(tk->messages.last().text, QStringLiteral("在删除全部项目之前，您需要确认此操作。"));
        QCOMPARE(tk->messages.last().title, QStringLiteral("删除全部项目"));
        QCOMPARE(tk->messages.last().style, MsgStyle::WarningYesNo);
        QCOMPARE(doc->model().count(), 3);
        tk->answers << MsgAnswer::Yes;
        w->editCommand(2);
        QCOMPARE(doc->model().count(), 1);

        // editCommand(3) moves focus to the name box and selects the current item's whole name,
        // ready for renaming.
        w->editCommand(3);
        QCOMPARE(QApplication::focusWidget(), doc->txtName);
        QCOMPARE(doc->txtName->selectedText(), doc->model().name(0));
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
        // Each button row clicks the add picture; every mouse button must run it, taking the new
        // document from one item to two.
        QTest::mouseClick(w->picBar->imgBtn[3], Qt::MouseButton(button));
        QCOMPARE(active()->model().count(), 2);
    }

    void theAboutButtonKeepsItsDistanceFromTheRightEdge()
    {
        start();
        for (int width : {900, 400}) {
            w->resize(width, w->height());
            // At both widths the about button's right edge stays 16 pixels, the 240 twips at 15
            // twips per pixel, from the strip's right edge.
            QCOMPARE(w->picBar->imgBtn[6]->geometry().right() + 1, w->picBar->width() - 16); // 240 twips
        }
    }

    void enterInTheSearchBoxFindsNext()
    {
        start({file(QStringLiteral("s.kvel"), {"apple", "banana"})});
        w->picBar->txtSrch->setFocus();
        QTest::keyClicks(w->picBar->txtSrch, QStringLiteral("ban"));
        // Return in the search box finds the next match, "banana" at position 1, and leaves the
        // typed text in place.
        QTest::keyClick(w->picBar->txtSrch, Qt::Key_Return);
        QCOMPARE(active()->model().currentPosition(), 1);
        QCOMPARE(w->picBar->txtSrch->text(), QStringLiteral("ban"));
    }

    void deleteKeysKeepTheirEditingMeaningInTextFields()
    {
        start({file(QStringLiteral("d.kvel"), {"a", "b"})});
        frmShw *doc = active();
        doc->txtView->setFocus();
        doc->txtView->moveCursor(QTextCursor::Start);
        // In the text editor Delete removes a character, turning "a text" into " text", not the
        // item. Shift+Delete there asks no delete-all question.
        QTest::keyClick(doc->txtView, Qt::Key_Delete);
        QCOMPARE(doc->model().count(), 2);
        QCOMPARE(doc->model().text(0).text(), QStringLiteral(" text"));
        QTest::keyClick(doc->txtView, Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(tk->messages.isEmpty()); // no delete-all question

        doc->txtName->setFocus();
        doc->txtName->setCursorPosition(0);
        // Delete in the name box or the search box must not delete the item either.
        QTest::keyClick(doc->txtName, Qt::Key_Delete);
        QCOMPARE(doc->model().count(), 2);
        QTest::keyClick(w->picBar->txtSrch, Qt::Key_Delete);
        QCOMPARE(doc->model().count(), 2);

        doc->lstItem->setFocus();
        // Only in the list does Delete remove the current item; "a" goes and "b" is left.
        // Shift+Delete there asks the delete-all question.
        QTest::keyClick(doc->lstItem, Qt::Key_Delete);
        QCOMPARE(doc->model().count(), 1);
        QCOMPARE(doc->model().name(0), QStringLiteral("b"));
        tk->answers << MsgAnswer::No;
        QTest::keyClick(doc->lstItem, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(tk->messages.size(), 1);
        QCOMPARE(tk->messages[0].title, QStringLiteral("删除全部项目"));
    }

    void shortcutsWorkFromTheList()
    {
        start();
        frmShw *doc = active();
        doc->lstItem->setFocus();
        QTest::keyClick(doc->lstItem, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(doc->model().count(), 2);
        QTest::keyClick(doc->lstItem, Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), doc->txtName);
        QTest::keyClick(doc->txtName, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(w->documents().size(), 2);
    }

    void theToolbarCanBeHiddenAndShown()
    {
        start({file(QStringLiteral("t.kvel"), {"x", "y"})});
        // windowCommand(5) toggles the toolbar and its check mark. F3 from the list still searches
        // with the hidden search box's text, finding "y" at position 1.
        w->windowCommand(5);
        QVERIFY(!w->picBar->isVisible());
        QVERIFY(!w->mnuWc[5]->isChecked());
        w->picBar->txtSrch->setText(QStringLiteral("y"));
        active()->lstItem->setFocus();
        QTest::keyClick(active()->lstItem, Qt::Key_F3); // still searches the hidden box
        QCOMPARE(active()->model().currentPosition(), 1);
        w->mnuWc[5]->trigger();
        QVERIFY(w->picBar->isVisible());
        QVERIFY(w->mnuWc[5]->isChecked());
    }

    void droppedFilesOpenInOrder()
    {
        start();
        const QString a = file(QStringLiteral("drop-a.kvel")), b = file(QStringLiteral("drop-b.kvel"));
        // URLs dropped on the strip open in their listed order and the last one becomes active. A
        // drop holding only text opens nothing.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        dropOnToolbar(&files);
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "drop-a.kvel", "drop-b.kvel"}));
        QCOMPARE(active()->windowTitle(), QStringLiteral("drop-b.kvel"));

        QMimeData text;
        text.setText(QStringLiteral("just text"));
        dropOnToolbar(&text);
        QCOMPARE(w->documents().size(), 3);
    }

    void droppedFilesOpenWhereverTheyLand_data()
    {
        QTest::addColumn<QString>("place");
        for (const char *place : {"strip", "tabs", "list", "rename box", "editor", "search box"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }
    void droppedFilesOpenWhereverTheyLand()
    {
        QFETCH(QString, place);
        start();
        frmShw *doc = active();
        // The row name chooses the widget under the mouse. dragAndDrop then climbs to whichever
        // ancestor accepts drops, as Qt would.
        QWidget *under = place == u"strip"        ? static_cast<QWidget *>(w->picBar)
                       : place == u"tabs"         ? w->mdiArea->findChild<QTabBar *>()
                       : place == u"list"         ? doc->lstItem->viewport()
                       : place == u"rename box"   ? doc->txtName
                       : place == u"editor"       ? doc->txtView->viewport()
                                                  : w->picBar->txtSrch;
        // The tab bar exists only in the tabbed view, so a null or hidden widget here would make
        // the drop test meaningless.
        QVERIFY(under && under->isVisible());
        const QString a = file(QStringLiteral("drop-a.kvel")), b = file(QStringLiteral("drop-b.kvel"));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        // File managers offer the URLs as plain text too.
        files.setText(QUrl::fromLocalFile(a).toString() + u'\n' + QUrl::fromLocalFile(b).toString());
        QVERIFY(dragAndDrop(under, &files));
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "drop-a.kvel", "drop-b.kvel"}));
        // The URLs also travel as plain text, so a text widget could paste them. These checks show
        // the item, the name box and the search box stay untouched.
        QVERIFY(doc->model().isPristineDefault()); // no URL typed into the item
        QCOMPARE(doc->txtName->text(), QStringLiteral("Default"));
        QVERIFY(w->picBar->txtSrch->text().isEmpty());
    }

    void textDraggedIntoTheEditorIsStillText()
    {
        start();
        frmShw *doc = active();
        QMimeData text;
        text.setText(QStringLiteral("moved "));
        // Plain text with no URLs must still be inserted by the editor, and must not open a
        // document.
        QVERIFY(dragAndDrop(doc->txtView->viewport(), &text));
        QVERIFY(doc->model().text(0).text().contains(QStringLiteral("moved ")));
        QCOMPARE(w->documents().size(), 1);
    }

    void theWindowMenuListsTheDocuments()
    {
        start({file(QStringLiteral("w1.kvel")), file(QStringLiteral("w2.kvel"))});
        // The menu is filled when it is about to show. Entries that are neither the fixed mnuWc
        // actions nor separators are the documents, in opening order, and only the active one is
        // checked.
        Q_EMIT w->mnuWindows->aboutToShow();
        QList<QAction *> listed;
        for (QAction *a : w->mnuWindows->actions())
            if (!w->mnuWc.contains(a) && !a->isSeparator())
                listed << a;
        QCOMPARE(listed.size(), 2);
        QVERIFY(listed[0]->text().endsWith(QStringLiteral("w1.kvel")));
        QVERIFY(!listed[0]->isChecked());
        QVERIFY(listed[1]->isChecked());
        listed[0]->trigger();
        QCOMPARE(active()->windowTitle(), QStringLiteral("w1.kvel"));
    }

    void theListsPopupIsTheEditMenu()
    {
        start();
        frmShw *doc = active();
        // The click lands at the centre of the first item's row, so the right-click reaches the
        // list and not empty space below it.
        const QPoint at = doc->lstItem->visualRect(doc->model().index(0)).center();
        QTest::mouseClick(doc->lstItem->viewport(), Qt::RightButton, {}, at);
        QVERIFY(w->mnuEdit->isVisible());
        // Hiding the menu keeps the popup from staying open after the test ends.
        w->mnuEdit->hide();
    }

    // Quitting stops at the first document that refuses; the others stay
    // open and are not asked.
    void aRefusedCloseStopsTheQuit_data()
    {
        // Each of the three refusals is run twice, once through the exit command fileCommand(6)
        // and once by closing the main window.
        QTest::addColumn<bool>("byExit"); // 文件 > 退出, or closing the main window
        QTest::addColumn<QString>("refusal");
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
        w->fileCommand(0);
        w->fileCommand(0);
        for (frmShw *doc : w->documents())
            doc->NewItem(QStringLiteral("changed"), QString());
        // The three refusals come from the queue. Cancel refuses outright. Yes with no dialog
        // outcome queued means the save dialog is cancelled. Yes followed by a path under a plain
        // file makes the save fail.
        if (refusal == QStringLiteral("cancel")) {
            tk->answers << MsgAnswer::Cancel;
        } else {
            tk->answers << MsgAnswer::Yes;
            if (refusal == QStringLiteral("fails"))
                tk->dialogOutcomes << FakeToolkit::chosen(file(QStringLiteral("not-a-folder")) + QStringLiteral("/doc"), 1);
        }
        // These two No answers would throw away the other documents' changes if they were ever
        // asked; the item counts checked later prove they were not.
        tk->answers << MsgAnswer::No << MsgAnswer::No; // would throw the other two away
        if (byExit)
            w->fileCommand(6);
        else
            QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QCOMPARE(captions(*w), (QStringList{"未标题-1", "未标题-2", "未标题-3"}));
        // Only the yes/no/cancel save questions are counted; a count of one means the quit stopped
        // at the first document and never asked the other two.
        const int questions = int(std::count_if(tk->messages.cbegin(), tk->messages.cend(), [](const auto &m) {
            return m.style == MsgStyle::QuestionYesNoCancel;
        }));
        QCOMPARE(questions, 1);
        for (frmShw *doc : w->documents())
            QCOMPARE(doc->model().count(), 2);
        QVERIFY(gCdlg);

        // Only three answers are queued, so the close must ask each document exactly once before
        // it succeeds; the emptied list checked next proves none was asked twice.
        tk->answers = {MsgAnswer::No, MsgAnswer::No, MsgAnswer::No};
        QVERIFY(w->close());
        QVERIFY(tk->answers.isEmpty()); // each document asked once
    }

    void commandsWithoutADocumentDoNothing()
    {
        start();
        w->mdiArea->closeAllSubWindows();
        QVERIFY(w->documents().isEmpty());
        // With every document closed, each of these file, edit and toolbar commands finds no
        // active document and must return without a message, a dialog or a new window.
        for (int i : {2, 3, 4})
            w->fileCommand(i);
        for (int i : {0, 1, 2, 3, 9})
            w->editCommand(i);
        for (int i : {2, 3, 4, 5})
            w->toolbarCommand(i);
        QVERIFY(tk->messages.isEmpty());
        QVERIFY(tk->dialogRequests.isEmpty());
        QVERIFY(w->documents().isEmpty());
    }
};

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
