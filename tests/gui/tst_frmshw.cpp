/*
 * Drives an frmShw item window through its public widgets (lstItem, txtName, txtView, picBar) and
 * its model(), and checks that the list, the rename box and the editor always follow the model's
 * current item. Each test first builds a FakePrompts, whose beep count the rename tests read, and
 * then the window. The three helpers read back what the list view shows: its row texts, its
 * current row and the centre of a row for mouse clicks. Text tests compare the model's stored text
 * with what the editor shows, because the editor holds one LF per line while the model keeps each
 * item's own breaks.
 */
#include "gui/ItemEditorView.h"
#include "gui/frmShw.h"
#include "support/FakePrompts.h"

#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads every row's display text in order from the model the list view itself holds, so the result
// is what the list shows, not what the item model stores.
QStringList listNames(const frmShw &w)
{
    QStringList out;
    const QAbstractItemModel *m = w.lstItem->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

// Row of the selection model's current index; an invalid index gives -1, so a list with nothing
// current reads as -1.
int listCurrentRow(const frmShw &w)
{
    return w.lstItem->selectionModel()->currentIndex().row();
}

QPoint rowCentre(const frmShw &w, int row)
{
    // Centre of the row's visual rect in viewport coordinates, which is what QTest mouse events
    // sent to lstItem->viewport() expect.
    return w.lstItem->visualRect(w.lstItem->model()->index(row, 0)).center();
}

} // namespace

class TestFrmShw : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aNewWindowShowsTheDefaultItem()
    {
        FakePrompts tk;
        frmShw w;
        QCOMPARE(listNames(w), QStringList{QStringLiteral("Default")});
        QCOMPARE(listCurrentRow(w), 0);
        QCOMPARE(w.txtName->text(), QStringLiteral("Default"));
        // The editor shows a single LF where the model, checked next, still holds the stored CR
        // LF.
        QCOMPARE(w.txtView->toPlainText(), QStringLiteral("DefaultText\n"));
        QCOMPARE(w.model().text(0).text(), QStringLiteral("DefaultText\r\n"));
        QCOMPARE(w.windowTitle(), QStringLiteral("untlt"));
        QVERIFY(w.lstItem->uniformItemSizes());
        QCOMPARE(w.txtView->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(w.txtName->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }

    void laysOutItsControls()
    {
        FakePrompts tk;
        frmShw w;
        w.resize(600, 400); // 9000 x 6000 twips
        w.show();
        // For a 600 x 400 window the editor spans x 241..591 and y 8..391, leaving 8 px on the
        // right and bottom; the list runs from y 41 down to the bottom edge, 41 + 359 = 400, and
        // the bar above it has the list's width.
        QCOMPARE(w.txtView->geometry(), QRect(241, 8, 351, 384));
        QCOMPARE(w.lstItem->geometry(), QRect(0, 41, 233, 359));
        QCOMPARE(w.picBar->geometry().width(), 233);
        QCOMPARE(w.txtName->geometry(), QRect(48, 8, 137, 25));
        // Adding an item must not move the editor.
        w.addItem(QStringLiteral("second"), QString());
        QCOMPARE(w.txtView->geometry(), QRect(241, 8, 351, 384));

        w.resize(240, 500); // too narrow for the editor's margins
        // Below the width its margins need, the editor keeps its last geometry instead of
        // shrinking, while the list still takes the new height: 41 + 459 = 500.
        QCOMPARE(w.txtView->geometry(), QRect(241, 8, 351, 384));
        QCOMPARE(w.lstItem->geometry(), QRect(0, 41, 233, 459));
    }

    void itemOperationsUpdateListBoxAndEditor()
    {
        FakePrompts tk;
        frmShw w;
        // Each addItem appends the item and makes it current, so after two additions row 2, the
        // last one added, is current.
        w.addItem(QStringLiteral("甲"), QStringLiteral("甲的内容"));
        w.addItem(QStringLiteral("乙"), QStringLiteral("乙的内容"));
        QCOMPARE(listNames(w), (QStringList{QStringLiteral("Default"), QStringLiteral("甲"), QStringLiteral("乙")}));
        QCOMPARE(listCurrentRow(w), 2);
        QCOMPARE(w.txtName->text(), QStringLiteral("乙"));
        QCOMPARE(w.txtView->toPlainText(), QStringLiteral("乙的内容"));

        // findNext matches by name, makes the matching item current and returns true.
        QVERIFY(w.findNext(QStringLiteral("甲")));
        QCOMPARE(listCurrentRow(w), 1);
        QCOMPARE(w.txtName->text(), QStringLiteral("甲"));
        QCOMPARE(w.txtView->toPlainText(), QStringLiteral("甲的内容"));

        // Removing row 1 makes the item that followed it current, now at row 1 itself.
        w.removeCurrent();
        QCOMPARE(listNames(w), (QStringList{QStringLiteral("Default"), QStringLiteral("乙")}));
        QCOMPARE(listCurrentRow(w), 1);
        QCOMPARE(w.txtName->text(), QStringLiteral("乙"));
        QCOMPARE(w.txtView->toPlainText(), QStringLiteral("乙的内容"));

        // Removing everything leaves one freshly named item, and the editor shows that same name
        // as its text.
        w.removeAll();
        QCOMPARE(listNames(w), QStringList{QStringLiteral("新建项2014-6-28,13:45:10")});
        QCOMPARE(w.txtView->toPlainText(), QStringLiteral("新建项2014-6-28,13:45:10"));

        w.reset(); // no current item; the box keeps what it showed
        QCOMPARE(listNames(w), QStringList{QStringLiteral("Default")});
        QCOMPARE(w.txtName->text(), QStringLiteral("新建项2014-6-28,13:45:10"));
        QCOMPARE(w.txtView->toPlainText(), QStringLiteral("DefaultText\n"));
    }

    void clickingAnEntryMakesItCurrent()
    {
        FakePrompts tk;
        frmShw w;
        w.resize(600, 400);
        w.show();
        w.addItem(QStringLiteral("b"), QStringLiteral("B"));
        // A real left click goes through the view's selection, not through a model call.
        QTest::mouseClick(w.lstItem->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
        QCOMPARE(w.model().currentPosition(), 0);
        QCOMPARE(w.txtName->text(), QStringLiteral("Default"));
        QCOMPARE(w.txtView->toPlainText(), QStringLiteral("DefaultText\n"));
    }

    void textsComeBackExactly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("edit"); // none, undo, type-delete, append
        QTest::addColumn<QString>("expected");
        // Every break style, and characters a plain-text editor may treat specially (no-break
        // space, U+2028, NUL), must come back verbatim. fromUtf16 with an explicit length of 5
        // keeps the embedded NUL, which a length of -1 would stop at.
        const QList<QPair<const char *, QString>> texts = {
            {"crlf", QStringLiteral("a\r\nb\r\n")},
            {"cr", QStringLiteral("a\rb\r")},
            {"lf", QStringLiteral("a\nb\n")},
            {"mixed", QStringLiteral("a\r\nb\nc\rd")},
            {"nbsp", QString::fromUtf16(u"a\u00A0b")},
            {"u2028", QString::fromUtf16(u"a\u2028b")},
            {"nul", QString::fromUtf16(u"a\0b\r\n", 5)},
            {"no break", QStringLiteral("plain")},
        };
        // Each sample gets three edits that leave the text as it was, each expecting the stored
        // string back; rows are tagged like "crlf, undo".
        for (const auto &[tag, text] : texts) {
            for (const char *edit : {"none", "undo", "type-delete"})
                QTest::addRow("%s, %s", tag, edit) << text << edit << text;
        }
        // With a single break style, typing x at the end adds just the x and keeps every earlier
        // break as stored.
        QTest::newRow("crlf, append") << QStringLiteral("a\r\nb") << "append" << QStringLiteral("a\r\nbx");
        QTest::newRow("cr, append") << QStringLiteral("a\rb") << "append" << QStringLiteral("a\rbx");
        QTest::newRow("mixed, append") << QStringLiteral("a\nb\r\nc") << "append" << QStringLiteral("a\nb\ncx");
        QTest::newRow("no break, append") << QStringLiteral("a") << "append" << QStringLiteral("ax");
        QTest::newRow("nbsp, append") << QString::fromUtf16(u"a\u00A0\u2028b") << "append"
                                      << QString::fromUtf16(u"a\u00A0\u2028bx");
    }
    void textsComeBackExactly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        FakePrompts tk;
        frmShw w;
        w.addItem(QStringLiteral("item"), stored);
        // Every edit happens at the end of the text, so Backspace removes only the character typed
        // before it.
        w.txtView->moveCursor(QTextCursor::End);
        if (edit == QStringLiteral("undo")) {
            // Typing and then undoing returns the editor to the stored text; the model must then
            // answer with the exact stored string.
            QTest::keyClicks(w.txtView, QStringLiteral("xyz"));
            w.txtView->undo();
        } else if (edit == QStringLiteral("type-delete")) {
            QTest::keyClick(w.txtView, Qt::Key_Q);
            QTest::keyClick(w.txtView, Qt::Key_Backspace);
        } else if (edit == QStringLiteral("append")) {
            QTest::keyClick(w.txtView, Qt::Key_X);
        }
        QCOMPARE(w.model().text(1).text(), expected);
        // Editing item 1 must never rewrite the default item's CR LF text.
        QVERIFY(w.model().text(0).text() == QStringLiteral("DefaultText\r\n"));
    }

    void aNewLineInAnEditedItemUsesItsStyle()
    {
        FakePrompts tk;
        frmShw w;
        w.addItem(QStringLiteral("fresh"), QStringLiteral("x"));
        w.txtView->moveCursor(QTextCursor::End);
        // For text that has no break of its own, Return stores a CR LF.
        QTest::keyClick(w.txtView, Qt::Key_Return);
        QCOMPARE(w.model().text(1).text(), QStringLiteral("x\r\n"));
    }

    void eachItemKeepsItsCaret()
    {
        FakePrompts tk;
        frmShw w;
        w.addItem(QStringLiteral("a"), QStringLiteral("0123456789"));
        // Anchor 3 and position 6 select three characters, so both ends have to be restored, not
        // only the caret position.
        QTextCursor c = w.txtView->textCursor();
        c.setPosition(3);
        c.setPosition(6, QTextCursor::KeepAnchor);
        w.txtView->setTextCursor(c);
        w.addItem(QStringLiteral("b"), QStringLiteral("other text"));
        // The newly added item starts with its caret at 0, not at the previous item's caret.
        QCOMPARE(w.txtView->textCursor().position(), 0);
        // Switching back through the model restores anchor 3 and position 6, which select "345" of
        // "0123456789".
        w.model().setCurrentPosition(1);
        QCOMPARE(w.txtView->textCursor().anchor(), 3);
        QCOMPARE(w.txtView->textCursor().position(), 6);
        QCOMPARE(w.txtView->textCursor().selectedText(), QStringLiteral("345"));
    }

    void theRightButtonAsksForThePopup()
    {
        FakePrompts tk;
        frmShw w;
        w.resize(600, 400);
        w.show();
        w.addItem(QStringLiteral("b"), QString());
        // Records each popupRequested emission together with its point argument.
        QSignalSpy popups(&w, &frmShw::popupRequested);
        // Neither a left click nor a middle click may ask for the popup.
        QTest::mouseClick(w.lstItem->viewport(), Qt::LeftButton, {}, rowCentre(w, 1));
        QTest::mouseClick(w.lstItem->viewport(), Qt::MiddleButton, {}, rowCentre(w, 1));
        QCOMPARE(popups.count(), 0);
        QTest::mouseClick(w.lstItem->viewport(), Qt::RightButton, {}, rowCentre(w, 0));
        QCOMPARE(popups.count(), 1);
        // The signal carries the click point mapped to global screen coordinates.
        QCOMPARE(popups[0][0].toPoint(), w.lstItem->viewport()->mapToGlobal(rowCentre(w, 0)));
        QCOMPARE(w.model().currentPosition(), 1); // the right button selects nothing
    }

    void renameBoxKeys()
    {
        FakePrompts tk;
        frmShw w;
        w.show();
        w.addItem(QStringLiteral("a"), QStringLiteral("text"));
        w.txtName->setFocus();
        w.txtName->clear();
        QTest::keyClicks(w.txtName, QStringLiteral("n e/w"));
        QCOMPARE(w.txtName->text(), QStringLiteral("new")); // space and "/" never arrive
        // Return commits the box's text as item 1's name and leaves the item's text alone.
        QTest::keyClick(w.txtName, Qt::Key_Return);
        QCOMPARE(w.model().name(1), QStringLiteral("new"));
        QCOMPARE(w.txtName->text(), QStringLiteral("new"));
        QCOMPARE(w.model().text(1).text(), QStringLiteral("text"));
        // A successful rename does not beep.
        QCOMPARE(tk.beeps, 0);

        QTest::keyClick(w.txtName, Qt::Key_Return); // unchanged name
        QCOMPARE(tk.beeps, 1);

        w.txtName->clear();
        QTest::keyClick(w.txtName, Qt::Key_Return); // empty box
        // An empty box is not committed: the current name comes back and the caret sits at its
        // end, 3 for "new".
        QCOMPARE(w.txtName->text(), QStringLiteral("new"));
        QCOMPARE(w.txtName->cursorPosition(), 3);
        QCOMPARE(tk.beeps, 2);

        // Ctrl+A in the box selects the box's own text.
        QTest::keyClick(w.txtName, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.txtName->selectedText(), QStringLiteral("new"));
        QCOMPARE(w.txtName->text(), QStringLiteral("new"));
    }

    void pastedSpacesNeverReachAName()
    {
        FakePrompts tk;
        frmShw w;
        w.show();
        QGuiApplication::clipboard()->setText(QStringLiteral("x y/z"));
        w.txtName->selectAll();
        // A paste bypasses the key filter, so the box does hold "x y/z"; Return must then reject
        // that name with one beep and keep "Default".
        w.txtName->paste();
        QCOMPARE(w.txtName->text(), QStringLiteral("x y/z"));
        QTest::keyClick(w.txtName, Qt::Key_Return);
        QCOMPARE(w.model().name(0), QStringLiteral("Default"));
        QCOMPARE(tk.beeps, 1);
    }

    void leavingTheRenameBoxDropsTheTypedName()
    {
        FakePrompts tk;
        frmShw w;
        w.show();
        // Waits for the window to become active so that the focus moves below deliver focus
        // events.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.txtName->setFocus();
        QTest::keyClicks(w.txtName, QStringLiteral("typed"));
        // A FocusOut with PopupFocusReason is what the box receives when a menu opens over it.
        QFocusEvent menuOpens(QEvent::FocusOut, Qt::PopupFocusReason);
        QCoreApplication::sendEvent(w.txtName, &menuOpens);
        QCOMPARE(w.txtName->text(), QStringLiteral("Defaulttyped")); // a menu is not leaving the box
        // Moving focus to the editor is a real leave: the typed text is dropped and the current
        // name is shown again.
        w.txtView->setFocus();
        QCOMPARE(w.txtName->text(), QStringLiteral("Default"));
        QCOMPARE(w.model().name(0), QStringLiteral("Default"));
    }

    void ctrlASelectsTheWholeEditor()
    {
        FakePrompts tk;
        frmShw w;
        QTest::keyClick(w.txtView, Qt::Key_A, Qt::ControlModifier);
        // QTextCursor::selectedText reports the block break as U+2029; selecting must not change
        // the model's stored CR LF.
        QCOMPARE(w.txtView->textCursor().selectedText(), QString::fromUtf16(u"DefaultText\u2029"));
        QCOMPARE(w.model().text(0).text(), QStringLiteral("DefaultText\r\n"));
    }

    void aLoadedDocumentShowsItsFirstItem()
    {
        FakePrompts tk;
        frmShw w;
        std::vector<std::pair<QString, QString>> items{{QStringLiteral("x"), QStringLiteral("1")},
                                                       {QStringLiteral("y"), QStringLiteral("2")}};
        // replaceItems swaps the whole item set, and the window follows by showing item 0.
        w.model().replaceItems(std::move(items));
        QCOMPARE(listNames(w), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        QCOMPARE(w.txtName->text(), QStringLiteral("x"));
        QCOMPARE(w.txtView->toPlainText(), QStringLiteral("1"));
    }
};

QTEST_MAIN(TestFrmShw)
#include "tst_frmshw.moc"
