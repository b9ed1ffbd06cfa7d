// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recovery/RecoveryKeeper.h"
#include "core/recovery/RecoveryRecord.h"
#include "core/recovery/RecoveryStore.h"
#include "core/files/WholeFile.h"
#include "gui/DocumentWindow.h"
#include "gui/FindBar.h"
#include "gui/FlatBorder.h"
#include "support/FakePrompts.h"
#include "support/TestFiles.h"

#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads column 0 of each row from the list's model, so the tests check what the list shows.
QStringList listNames(const DocumentWindow &w)
{
    QStringList out;
    const QAbstractItemModel *m = w.itemList()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

// An invalid current index gives row -1.
int listCurrentRow(const DocumentWindow &w)
{
    return w.itemList()->selectionModel()->currentIndex().row();
}

// Viewport coordinates, as the mouse helpers expect; the rectangle is only meaningful after the
// window is shown and laid out.
QPoint rowCentre(const DocumentWindow &w, int row)
{
    return w.itemList()->visualRect(w.itemList()->model()->index(row, 0)).center();
}

} // namespace

class TestDocumentWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aNewWindowShowsTheDefaultItem()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        QCOMPARE(listNames(w), QStringList{QStringLiteral("Default")});
        QCOMPARE(listCurrentRow(w), 0);
        QCOMPARE(w.renameBox()->text(), QStringLiteral("Default"));
        // The editor shows each break as LF, while the item's stored text keeps its CRLF.
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("DefaultText\n"));
        QCOMPARE(w.model().text(0).text(), QStringLiteral("DefaultText\r\n"));
        QCOMPARE(w.windowTitle(), QStringLiteral("untlt"));
        QCOMPARE(w.renameBox()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }

    void laysOutItsControls()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.resize(600, 400);
        w.show();
        // 600 by 400 pixels is 9000 by 6000 twips at 15 twips a pixel, so this is the layout
        // test's example rectangle converted.
        QCOMPARE(w.textEditor().widget()->geometry(), QRect(241, 8, 351, 384));
        // 615 / 15 = 41, 3495 / 15 = 233, 5385 / 15 = 359.
        QCOMPARE(w.itemList()->geometry(), QRect(0, 41, 233, 359));
        QCOMPARE(w.renameBox()->geometry(), QRect(48, 8, 137, 25));
        w.model().addItem(QStringLiteral("second"), QString());
        // A new item changes the list's contents but must not move the editor.
        QCOMPARE(w.textEditor().widget()->geometry(), QRect(241, 8, 351, 384));
    }

    void itemOperationsUpdateListBoxAndEditor()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.model().addItem(QStringLiteral("甲"), QStringLiteral("甲的内容"));
        w.model().addItem(QStringLiteral("乙"), QStringLiteral("乙的内容"));
        QCOMPARE(listNames(w), (QStringList{QStringLiteral("Default"), QStringLiteral("甲"), QStringLiteral("乙")}));
        // Adding an item makes it current, so the newest row, 2, is selected.
        QCOMPARE(listCurrentRow(w), 2);
        QCOMPARE(w.renameBox()->text(), QStringLiteral("乙"));
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("乙的内容"));

        // A find by name moves the current item to the match, and the box and editor follow.
        QVERIFY(w.model().findNext(QStringLiteral("甲")));
        QCOMPARE(listCurrentRow(w), 1);
        QCOMPARE(w.renameBox()->text(), QStringLiteral("甲"));
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("甲的内容"));

        // Removing row 1 makes the item that followed it current; that item is now at row 1.
        w.model().removeCurrent();
        QCOMPARE(listNames(w), (QStringList{QStringLiteral("Default"), QStringLiteral("乙")}));
        QCOMPARE(listCurrentRow(w), 1);
        QCOMPARE(w.renameBox()->text(), QStringLiteral("乙"));
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("乙的内容"));

        w.model().removeAll();
        // After removing everything, one fresh item is left, and its name also fills the editor.
        QCOMPARE(listNames(w), QStringList{QStringLiteral("新建项2014-6-28,13:45:10")});
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("新建项2014-6-28,13:45:10"));

        w.document().reset(); // no current item; the box keeps what it showed
        QCOMPARE(listNames(w), QStringList{QStringLiteral("Default")});
        QCOMPARE(w.renameBox()->text(), QStringLiteral("新建项2014-6-28,13:45:10"));
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("DefaultText\n"));
    }

    void clickingAnEntryMakesItCurrent()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.resize(600, 400);
        w.show();
        w.model().addItem(QStringLiteral("b"), QStringLiteral("B"));
        // Row 0 is clicked while row 1, the item just added, is current.
        QTest::mouseClick(w.itemList()->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
        QCOMPARE(w.model().currentPosition(), 0);
        QCOMPARE(w.renameBox()->text(), QStringLiteral("Default"));
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("DefaultText\n"));
    }

    // Each stored text goes through three edits that should leave no net change, so it must come
    // back character for character.
    void textsComeBackExactly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("edit"); // none, undo, type-delete, append
        QTest::addColumn<QString>("expected");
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
        for (const auto &[tag, text] : texts) {
            for (const char *edit : {"none", "undo", "type-delete"})
                QTest::addRow("%s, %s", tag, edit) << text << edit << text;
        }
        // The append rows end without a break, so the typed x lands right after the last
        // character.
        QTest::newRow("crlf, append") << QStringLiteral("a\r\nb") << "append" << QStringLiteral("a\r\nbx");
        QTest::newRow("cr, append") << QStringLiteral("a\rb") << "append" << QStringLiteral("a\rbx");
        QTest::newRow("mixed, append") << QStringLiteral("a\nb\r\nc") << "append" << QStringLiteral("a\nb\r\ncx");
        QTest::newRow("no break, append") << QStringLiteral("a") << "append" << QStringLiteral("ax");
        QTest::newRow("nbsp, append")
            << QString::fromUtf16(u"a\u00A0\u2028b") << "append" << QString::fromUtf16(u"a\u00A0\u2028bx");
    }
    void textsComeBackExactly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.model().addItem(QStringLiteral("item"), stored);
        // With the caret at the end, the typed keys go after the stored text.
        w.textEditor().moveToEnd();
        if (edit == QStringLiteral("undo")) {
            QTest::keyClicks(w.textEditor().widget(), QStringLiteral("xyz"));
            w.textEditor().undo();
        } else if (edit == QStringLiteral("type-delete")) {
            QTest::keyClick(w.textEditor().widget(), Qt::Key_Q);
            QTest::keyClick(w.textEditor().widget(), Qt::Key_Backspace);
        } else if (edit == QStringLiteral("append")) {
            QTest::keyClick(w.textEditor().widget(), Qt::Key_X);
        }
        // Item 1 is the one just added; item 0 is the default item and must stay unchanged.
        QCOMPARE(w.model().text(1).text(), expected);
        QVERIFY(w.model().text(0).text() == QStringLiteral("DefaultText\r\n"));
    }

    // Each break the user did not touch is saved as it was read; a break the
    // user types takes the item's first style.
    void untouchedLinesKeepTheirBreaks_data()
    {
        QTest::addColumn<QString>("stored");
        // Line and column count the editor's shown lines, where each break of any style ends one
        // line.
        QTest::addColumn<int>("line"); // where the caret goes; -1 for the end
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed"); // "\n" stands for Enter
        QTest::addColumn<QString>("expected");
        const QString crlfFirst = QStringLiteral("a\r\nb\nc\rd");
        const QString lfFirst = QStringLiteral("a\nb\rc\r\nd");
        // The first break is CRLF here and LF in lfFirst; only a newly typed break depends on it.
        QTest::newRow("crlf first, start") << crlfFirst << 0 << 0 << "x" << QStringLiteral("xa\r\nb\nc\rd");
        QTest::newRow("crlf first, middle") << crlfFirst << 1 << 1 << "x" << QStringLiteral("a\r\nbx\nc\rd");
        QTest::newRow("crlf first, end") << crlfFirst << -1 << 0 << "x" << QStringLiteral("a\r\nb\nc\rdx");
        QTest::newRow("lf first, start") << lfFirst << 0 << 0 << "x" << QStringLiteral("xa\nb\rc\r\nd");
        QTest::newRow("lf first, middle") << lfFirst << 2 << 0 << "x" << QStringLiteral("a\nb\rxc\r\nd");
        QTest::newRow("lf first, end") << lfFirst << -1 << 0 << "x" << QStringLiteral("a\nb\rc\r\ndx");
        QTest::newRow("trailing break") << QStringLiteral("a\rb\n") << 0 << 0 << "x" << QStringLiteral("xa\rb\n");
        QTest::newRow("paragraph separator kept")
            << QString::fromUtf16(u"a\r\nb\u2029c") << 0 << 0 << "x" << QString::fromUtf16(u"xa\r\nb\u2029c");
        // The first break is LF, so Enter at the start types LF.
        QTest::newRow("enter at the start") << QStringLiteral("a\nb\r\nc") << 0 << 0 << "\n"
                                            << QStringLiteral("\na\nb\r\nc");
        QTest::newRow("enter at a line's end keeps the line's break below")
            << QStringLiteral("a\nb\r\nc") << 1 << 1 << "\n"
            << QStringLiteral("a\nb\n\r\nc");
        // The first break is CRLF, so Enter at the end appends CRLF.
        QTest::newRow("enter at the end") << QStringLiteral("a\r\nb\nc") << -1 << 0 << "\n"
                                          << QStringLiteral("a\r\nb\nc\r\n");
        QTest::newRow("backspace joins, later lines kept")
            << QStringLiteral("a\nb\rc\r\nd") << 1 << 0 << "\b" << QStringLiteral("ab\rc\r\nd");
    }
    void untouchedLinesKeepTheirBreaks()
    {
        QFETCH(QString, stored);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.model().addItem(QStringLiteral("item"), stored);
        if (line < 0)
            w.textEditor().moveToEnd();
        else
            w.textEditor().setCursor({line, column});
        // Enter and Backspace are sent as keys rather than as characters, which keyClicks would
        // send.
        if (typed == QStringLiteral("\n"))
            QTest::keyClick(w.textEditor().widget(), Qt::Key_Return);
        else if (typed == QStringLiteral("\b"))
            QTest::keyClick(w.textEditor().widget(), Qt::Key_Backspace);
        else
            QTest::keyClicks(w.textEditor().widget(), typed);
        QCOMPARE(w.model().text(1).text(), expected);
    }

    // Only the untouched default document closes without a question: text
    // typed into its one item would otherwise be lost.
    void textTypedIntoTheDefaultItemIsAskedAboutOnClose()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.textEditor().moveToEnd();
        QTest::keyClicks(w.textEditor().widget(), QStringLiteral("typed"));
        // Typing changes the text but not the name, so the document still looks like the default
        // one by its name alone.
        QCOMPARE(w.model().name(0), QStringLiteral("Default"));
        // The queued Cancel answers the one save question, so queryClose returns false.
        fakePrompts.answers << MessageAnswer::Cancel;
        QVERIFY(!w.document().queryClose());
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].title, QStringLiteral("保存文件"));
    }

    // Scrolled away from the caret, an item comes back where it was left.
    void eachItemKeepsItsScrollPosition()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.resize(600, 400);
        w.show();
        // Small enough to go into its document at once: a huge one still
        // going in when left is shown anew from the top.
        QStringList lines;
        // 300 lines of more than 150 characters each give both scroll bars a range beyond 150.
        for (int i = 0; i < 300; ++i)
            lines << QStringLiteral("line %1 ").arg(i) + QString(150, u'x');
        w.model().addItem(QStringLiteral("long"), lines.join(QStringLiteral("\r\n")));
        QScrollBar *down = w.textEditor().verticalScrollBar();
        QScrollBar *across = w.textEditor().horizontalScrollBar();
        QVERIFY(down->maximum() > 150);
        QVERIFY(across->maximum() > 150);
        down->setValue(150); // the caret stays at the top, out of sight
        across->setValue(120);
        // Item 0 is short and shows from the top.
        w.model().setCurrentPosition(0);
        QCOMPARE(down->value(), 0);
        w.model().setCurrentPosition(1);
        // Coming back to item 1 restores both scroll values, and the caret is still at the start,
        // not scrolled into view.
        QCOMPARE(down->value(), 150);
        QCOMPARE(across->value(), 120);
        QCOMPARE(w.textEditor().cursor(), TextEditor::Place{});
    }

    // The list's themed sunken frame is painted over flat, in the list's own
    // background colour.
    void theItemListIsFramedFlatInItsOwnColour()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.resize(600, 400);
        w.show();
        QListView *list = w.itemList();
        // The list's base colour is white here, and the border must match it.
        const QColor base = list->palette().color(QPalette::Base);
        QCOMPARE(base, QColor(Qt::white));
        const QImage shot = list->grab().toImage();
        QStringList off;
        // Only the outer ring is scanned: the top and bottom rows, then the left and right
        // columns. Each pixel that differs is listed as (x,y).
        for (int x = 0; x < shot.width(); ++x)
            for (int y : {0, shot.height() - 1})
                if (shot.pixelColor(x, y) != base)
                    off << QStringLiteral("(%1,%2)").arg(x).arg(y);
        for (int y = 0; y < shot.height(); ++y)
            for (int x : {0, shot.width() - 1})
                if (shot.pixelColor(x, y) != base)
                    off << QStringLiteral("(%1,%2)").arg(x).arg(y);
        // At most the first 8 pixels that differ are shown in the failure message.
        QVERIFY2(off.isEmpty(), qPrintable(off.mid(0, 8).join(u' ')));
        QCOMPARE(FlatBorder::of(list)->colour(), base);
    }

    void aNewLineInAnEditedItemUsesItsStyle()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.model().addItem(QStringLiteral("fresh"), QStringLiteral("x"));
        w.textEditor().moveToEnd();
        QTest::keyClick(w.textEditor().widget(), Qt::Key_Return);
        // The item had no break to copy, so Enter types CRLF.
        QCOMPARE(w.model().text(1).text(), QStringLiteral("x\r\n"));
    }

    // A text loaded from a file stays a slice of the file's bytes until it is
    // edited; Enter there types the text's own first break.
    void enterInALoadedTextTypesItsFirstBreak_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("CRLF") << QStringLiteral("第一行\r\n第二行") << QStringLiteral("\r\n");
        QTest::newRow("CR") << QStringLiteral("第一行\r第二行") << QStringLiteral("\r");
        QTest::newRow("LF") << QStringLiteral("第一行\n第二行") << QStringLiteral("\n");
        QTest::newRow("CR first, then CRLF") << QStringLiteral("一\r二\r\n三") << QStringLiteral("\r");
        QTest::newRow("LF first, then CR") << QStringLiteral("一\n二\r三") << QStringLiteral("\n");
        QTest::newRow("no break") << QStringLiteral("一行") << QStringLiteral("\r\n");
    }
    void enterInALoadedTextTypesItsFirstBreak()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("loaded.kvel"));
        // The file holds one item with the row's text; the window then loads it from disk.
        writeAll(path, kvelFixture({{QStringLiteral("item"), stored}}));
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        QVERIFY(w.document().load(path));
        QVERIFY(w.model().text(0).storedSlice()); // the file's bytes, not a string
        w.textEditor().moveToEnd();
        QTest::keyClick(w.textEditor().widget(), Qt::Key_Return);
        // For example, the stored text "一\r二\r\n三" has CR as its first break, so the text comes
        // back with "\r" appended.
        QCOMPARE(w.model().text(0).text(), stored + typed);
    }

    // An item edited in the editor, by keys or by an import, marks the
    // document changed and is in its recovery record exactly, each break as
    // the item holds it.
    void editsInTheEditorAreRecordedExactly_data()
    {
        QTest::addColumn<QString>("edit"); // typed, imported
        QTest::addColumn<QString>("expected");
        // Enter after the loaded "一\r二\r\n三" types its first break, CR, then x follows.
        QTest::newRow("typed") << "typed" << QStringLiteral("一\r二\r\n三\rx");
        QTest::newRow("imported") << "imported" << QStringLiteral("导入\n的\r\n文字");
    }
    void editsInTheEditorAreRecordedExactly()
    {
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("loaded.kvel"));
        writeAll(path, kvelFixture({{QStringLiteral("item"), QStringLiteral("一\r二\r\n三")}}));
        FakePrompts fakePrompts;
        RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        // Passing the store gives the window a recovery keeper that writes under the temporary
        // folder.
        DocumentWindow w(fakePrompts.prompts(), &store);
        QVERIFY(w.document().load(path));
        if (edit == u"typed") {
            w.textEditor().moveToEnd();
            QTest::keyClick(w.textEditor().widget(), Qt::Key_Return);
            QTest::keyClick(w.textEditor().widget(), Qt::Key_X);
        } else {
            // replaceAll replaces the item's whole text, as an import does; the expected text
            // itself is the new content.
            w.model().text(0).replaceAll(expected);
        }
        QCOMPARE(w.model().text(0).text(), expected);
        QVERIFY(w.document().isModified());
        // writeNow writes the record at once, so the file can be read back within the test.
        QVERIFY(w.recoveryKeeper()->writeNow());
        const RecoveryRecord::Decoded decoded =
            RecoveryRecord::decode(readWholeFile(w.recoveryKeeper()->recordPath()).value());
        QCOMPARE(decoded.status, RecoveryRecord::Status::Ok);
        QCOMPARE(decoded.document.items.size(), size_t(1));
        // The recovered text must equal the item's text, breaks included, rather than a version
        // with its breaks made uniform.
        QCOMPARE(decoded.document.items[0].second, expected);
    }

    void eachItemKeepsItsCaret()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.model().addItem(QStringLiteral("a"), QStringLiteral("0123456789"));
        // Selecting from column 3 to column 6 leaves the anchor at 3 and the cursor at 6.
        w.textEditor().select({0, 3}, {0, 6});
        w.model().addItem(QStringLiteral("b"), QStringLiteral("other text"));
        // The new item b opens with its caret at the start.
        QCOMPARE(w.textEditor().cursor(), TextEditor::Place{});
        // Position 1 is item a, since Default is at 0; its anchor, cursor and selection come back.
        w.model().setCurrentPosition(1);
        QCOMPARE(w.textEditor().anchor(), (TextEditor::Place{0, 3}));
        QCOMPARE(w.textEditor().cursor(), (TextEditor::Place{0, 6}));
        QCOMPARE(w.textEditor().selectedText(), QStringLiteral("345"));
    }

    // The left button selects; the right selects the row under it and, when
    // released, asks for the popup; other buttons do nothing on the list.
    void theLeftAndRightButtonsSelectAndTheRightAsksForThePopup()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.resize(600, 400);
        w.show();
        w.model().addItem(QStringLiteral("b"), QString());
        QSignalSpy popups(&w, &DocumentWindow::popupRequested);
        // The left click selects row 1; the middle click and the middle double click on row 0 must
        // change neither the current item nor the popup count.
        QTest::mouseClick(w.itemList()->viewport(), Qt::LeftButton, {}, rowCentre(w, 1));
        QTest::mouseClick(w.itemList()->viewport(), Qt::MiddleButton, {}, rowCentre(w, 0));
        QTest::mouseDClick(w.itemList()->viewport(), Qt::MiddleButton, {}, rowCentre(w, 0));
        QCOMPARE(w.model().currentPosition(), 1);
        QCOMPARE(popups.count(), 0);
        // The right press alone selects row 0 and does not yet ask for the popup.
        QTest::mousePress(w.itemList()->viewport(), Qt::RightButton, {}, rowCentre(w, 0));
        QCOMPARE(w.model().currentPosition(), 0);
        QCOMPARE(popups.count(), 0);
        QTest::mouseRelease(w.itemList()->viewport(), Qt::RightButton, {}, rowCentre(w, 0));
        QCOMPARE(popups.count(), 1);
        // The signal carries the release point in global coordinates.
        QCOMPARE(popups[0][0].toPoint(), w.itemList()->viewport()->mapToGlobal(rowCentre(w, 0)));
    }

    void renameBoxKeys()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        w.model().addItem(QStringLiteral("a"), QStringLiteral("text"));
        w.renameBox()->setFocus();
        w.renameBox()->clear();
        // The keys are sent one at a time, so the box filters the space and "/" as they arrive.
        QTest::keyClicks(w.renameBox(), QStringLiteral("n e/w"));
        QCOMPARE(w.renameBox()->text(), QStringLiteral("new")); // space and "/" never arrive
        // Enter renames the current item, item 1, and leaves its text as it was.
        QTest::keyClick(w.renameBox(), Qt::Key_Return);
        QCOMPARE(w.model().name(1), QStringLiteral("new"));
        QCOMPARE(w.renameBox()->text(), QStringLiteral("new"));
        QCOMPARE(w.model().text(1).text(), QStringLiteral("text"));
        QCOMPARE(fakePrompts.beeps, 0);

        QTest::keyClick(w.renameBox(), Qt::Key_Return); // unchanged name
        QCOMPARE(fakePrompts.beeps, 1);

        w.renameBox()->clear();
        // An empty box is refused: the name is put back with the caret at its end (3, the length
        // of "new"), and a beep counts as the refusal.
        QTest::keyClick(w.renameBox(), Qt::Key_Return); // empty box
        QCOMPARE(w.renameBox()->text(), QStringLiteral("new"));
        QCOMPARE(w.renameBox()->cursorPosition(), 3);
        QCOMPARE(fakePrompts.beeps, 2);

        // Ctrl+A here selects the box's own text, not the editor's.
        QTest::keyClick(w.renameBox(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.renameBox()->selectedText(), QStringLiteral("new"));
        QCOMPARE(w.renameBox()->text(), QStringLiteral("new"));
    }

    void pastedSpacesNeverReachAName()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        QGuiApplication::clipboard()->setText(QStringLiteral("x y/z"));
        w.renameBox()->selectAll();
        w.renameBox()->paste();
        // Pasting skips the key filter, so the space and "/" do reach the box.
        QCOMPARE(w.renameBox()->text(), QStringLiteral("x y/z"));
        // The commit refuses a name with those characters: it beeps and keeps the old name.
        QTest::keyClick(w.renameBox(), Qt::Key_Return);
        QCOMPARE(w.model().name(0), QStringLiteral("Default"));
        QCOMPARE(fakePrompts.beeps, 1);
    }

    // A pasted name is never cut: up to the limit of 32,767 characters it
    // becomes the name whole; a longer one is refused with a message that
    // names the limit, and the item keeps its name.
    void aPastedNameIsWholeOrRefused_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("at the limit") << 32'767;
        QTest::newRow("40,000 characters") << 40'000;
    }
    void aPastedNameIsWholeOrRefused()
    {
        QFETCH(int, length);
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        // length - 3 copies of one character plus "end" make exactly length characters, with a
        // tail that shows whether the name was cut.
        const QString name = QString(length - 3, u'名') + QStringLiteral("end");
        QGuiApplication::clipboard()->setText(name);
        w.renameBox()->setFocus();
        QTest::keyClick(w.renameBox(), Qt::Key_A, Qt::ControlModifier);
        // Select all, then paste, so the box holds only the pasted name.
        QTest::keyClick(w.renameBox(), Qt::Key_V, Qt::ControlModifier);
        // The box takes the whole paste, even beyond the limit, so the refusal comes only on
        // Enter.
        QCOMPARE(w.renameBox()->text().size(), length);
        QTest::keyClick(w.renameBox(), Qt::Key_Return);
        if (length <= 32'767) {
            QCOMPARE(w.model().name(0), name);
            QVERIFY(fakePrompts.messages.isEmpty());
            return;
        }
        QCOMPARE(w.model().name(0), QStringLiteral("Default"));
        QCOMPARE(fakePrompts.messages.size(), 1);
        QCOMPARE(fakePrompts.messages[0].text, QStringLiteral("项名称最多 32,767 个字符，这个名称有 40,000 个字符。"));
        QCOMPARE(fakePrompts.messages[0].title, QStringLiteral("重命名"));
        QCOMPARE(fakePrompts.messages[0].style, MessageStyle::WarningOk);
    }

    // Another window coming to the front (a message box, another program)
    // keeps the typed name; moving to another control drops it.
    void leavingTheRenameBoxDropsTheTypedName()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        // The window must really be active, or the focus changes below would not happen.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.renameBox()->setFocus();
        QTest::keyClicks(w.renameBox(), QStringLiteral("typed"));
        QLineEdit other;
        other.show();
        other.activateWindow();
        // Another window becoming active takes the focus away from the box, but this must not drop
        // the typed name.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        other.setFocus();
        QCOMPARE(w.renameBox()->text(), QStringLiteral("Defaulttyped"));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // When the window is active again, the focus comes back to the box with the typed text
        // still in it.
        QCOMPARE(QApplication::focusWidget(), w.renameBox());
        QCOMPARE(w.renameBox()->text(), QStringLiteral("Defaulttyped"));
        w.textEditor().widget()->setFocus();
        // Moving the focus to the editor inside the same window puts the item's name back without
        // renaming.
        QCOMPARE(w.renameBox()->text(), QStringLiteral("Default"));
        QCOMPARE(w.model().name(0), QStringLiteral("Default"));
    }

    // Esc in the rename box puts the item's name back, as in every rename
    // field, and leaves the box ready for another try.
    void escapeInTheRenameBoxPutsTheNameBack()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // startRename puts the focus on the box; the typed text goes after the name.
        w.startRename();
        QTest::keyClicks(w.renameBox(), QStringLiteral("Typed"));
        QTest::keyClick(w.renameBox(), Qt::Key_Escape);
        QCOMPARE(w.renameBox()->text(), QStringLiteral("Default"));
        // After Esc the whole name is selected, so the next typed text replaces it.
        QCOMPARE(w.renameBox()->selectedText(), QStringLiteral("Default"));
        QCOMPARE(QApplication::focusWidget(), w.renameBox());
        QTest::keyClick(w.renameBox(), Qt::Key_Return);
        QCOMPARE(w.model().name(0), QStringLiteral("Default"));
        QCOMPARE(fakePrompts.beeps, 1); // an unchanged name, as Enter on it always beeps
    }

    // Ctrl+Y redoes what Ctrl+Z undid in the text, as Ctrl+Shift+Z does.
    void ctrlYRedoesInTheEditor_data()
    {
        QTest::addColumn<QKeyCombination>("redo");
        QTest::newRow("Ctrl+Y") << QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
        QTest::newRow("Ctrl+Shift+Z") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    }
    void ctrlYRedoesInTheEditor()
    {
        QFETCH(QKeyCombination, redo);
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.textEditor().moveToEnd();
        QTest::keyClicks(w.textEditor().widget(), QStringLiteral("xyz"));
        // Ctrl+Z undoes all three typed characters in one step.
        QTest::keyClick(w.textEditor().widget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.model().text(0).text(), QStringLiteral("DefaultText\r\n"));
        // The row's key combination must redo the whole typing.
        QTest::keyClick(w.textEditor().widget(), redo.key(), redo.keyboardModifiers());
        QCOMPARE(w.model().text(0).text(), QStringLiteral("DefaultText\r\nxyz"));
    }

    void ctrlASelectsTheWholeEditor()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        // Ctrl+A in the editor selects the shown text, whose break is LF, and leaves the stored
        // CRLF text untouched.
        QTest::keyClick(w.textEditor().widget(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.textEditor().selectedText(), QStringLiteral("DefaultText\n"));
        QCOMPARE(w.model().text(0).text(), QStringLiteral("DefaultText\r\n"));
    }

    // Esc in the find bar closes it and gives the focus back to the text.
    void closingTheFindBarGivesTheTextTheFocus()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.textEditor().widget()->setFocus();
        w.showFind();
        // showFind puts the focus in the find field.
        QCOMPARE(QApplication::focusWidget(), w.findBar()->findField());
        QTest::keyClick(w.findBar()->findField(), Qt::Key_Escape);
        QVERIFY(w.findBar()->isHidden());
        QCOMPARE(QApplication::focusWidget(), w.textEditor().widget());
    }

    void aLoadedDocumentShowsItsFirstItem()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        std::vector<std::pair<QString, QString>> items{{QStringLiteral("x"), QStringLiteral("1")},
                                                       {QStringLiteral("y"), QStringLiteral("2")}};
        // replaceItems takes name and text pairs; the first pair becomes the current item.
        w.model().replaceItems(std::move(items));
        QCOMPARE(listNames(w), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
        QCOMPARE(w.renameBox()->text(), QStringLiteral("x"));
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("1"));
    }
};

QTEST_MAIN(TestDocumentWindow)
#include "tst_documentwindow.moc"
