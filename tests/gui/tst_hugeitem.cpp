// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelFormat.h"
#include "core/search/TextSearch.h"
#include "gui/DocumentWindow.h"
#include "gui/FindBar.h"
#include "gui/ItemEditor.h"
#include "gui/TextEditor.h"
#include "gui/TextView.h"
#include "core/files/WholeFile.h"
#include "support/FakePrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

namespace {

// About 1 MB of lines, several times what the editor shows at once; with
// `mixed`, some lines end in LF or CR instead of CR LF, also at the edges of
// the pieces the text goes in by.
QString hugeText(bool mixed)
{
    QString text;
    for (int line = 0; text.size() < 700000; ++line) {
        text += QStringLiteral("第%1行 some text with foo 和一些文字").arg(line);
        text += !mixed || line % 7 ? QStringLiteral("\r\n") : line % 2 ? QStringLiteral("\n") : QStringLiteral("\r");
    }
    return text + QStringLiteral("the end");
}

// The text as the editor's document holds it: one break per line.
QString asShown(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

// A short item first, then the huge one; stored as a loaded file holds
// them (slices of its bytes) or given as strings.
void fill(DocumentWindow &w, const QString &huge, bool stored)
{
    const KvelFormat::Items items{{QStringLiteral("短"), QStringLiteral("甲的内容\r\n")}, {QStringLiteral("长"), huge}};
    if (stored)
        w.model().replaceItems(KvelFormat::parseStored(KvelFormat::pack(items)).items);
    else
        w.model().replaceItems(std::vector<std::pair<QString, QString>>(items.begin(), items.end()));
    w.model().setCurrentPosition(0);
}

// Unless KVEL_TEXT_VIEW=plain, the view shows the huge item: it never fills a
// document, the whole text is its buffer from the start.
bool viewShows(DocumentWindow &w)
{
    return w.textEditor().isOwnView();
}

// The view has painted its first screen, from the lines on it alone: every
// line on screen is laid out, and no more than a screenful is.
void checkFirstScreenOnly(TextView *view)
{
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    view->viewport()->repaint();
    const auto [first, last] = view->visibleLines();
    QVERIFY(last > first);
    QVERIFY(view->cachedLayoutCount() >= std::size_t(last - first));
    QVERIFY(view->cachedLayoutCount() <= std::size_t(last - first + 2));
}

// Saves the window's document to a new file and gives its bytes.
QByteArray savedBytes(DocumentWindow &w, FakePrompts &prompts, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("saved.kvel"));
    prompts.dialogOutcomes << FakePrompts::chosen(path);
    if (!w.document().save(KvelDocument::SaveMode::AskForPath))
        return {};
    return readWholeFile(path).value_or(QByteArray());
}

} // namespace

class TestHugeItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The first screen is there at once; the rest goes in from the event
    // loop. Meanwhile the text can be read but not edited, and the item
    // still answers with its exact stored text. Once full, the document
    // holds the whole text, nothing counts as changed, nothing can be
    // undone, and an edit keeps every line's own break. The view needs no
    // fill: its first screen is painted at once from the lines on it, the
    // text is editable at once, and Ctrl+End, typing, undo and a save give
    // the user the same as the filled editor.
    void showsItsFirstScreenAtOnceAndFillsFromTheEventLoop_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("mixed");
        QTest::newRow("loaded, CR LF") << true << false;
        QTest::newRow("loaded, mixed breaks") << true << true;
        QTest::newRow("string, mixed breaks") << false << true;
    }

    void showsItsFirstScreenAtOnceAndFillsFromTheEventLoop()
    {
        QFETCH(bool, stored);
        QFETCH(bool, mixed);
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.resize(800, 600);
        w.show();
        const QString huge = hugeText(mixed);
        fill(w, huge, stored);
        ItemEditor *editor = w.editor();
        ItemText &item = w.model().text(1);
        if (viewShows(w))
            return viewShowsItsFirstScreenAtOnce(w, fakePrompts, huge, stored);

        w.model().setCurrentPosition(1);
        QVERIFY(editor->isFilling());
        QVERIFY(editor->document()->characterCount() < huge.size() / 2);
        QVERIFY(editor->document()->characterCount() > 10000);
        QVERIFY(editor->isReadOnly());
        QTest::keyClick(editor, Qt::Key_X);
        QCOMPARE(item.text(), huge);
        QCOMPARE(item.storedSlice() != nullptr, stored);

        QTRY_VERIFY_WITH_TIMEOUT(!editor->isFilling(), 60000);
        QVERIFY(!editor->isReadOnly());
        QVERIFY(!item.isEdited());
        QVERIFY(!editor->document()->isUndoAvailable());
        QCOMPARE(TextSearch::documentText(*editor->document()), asShown(huge));
        QCOMPARE(item.text(), huge);
        // The scroll bars heard of the whole text: Ctrl+End shows the last line.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editor->verticalScrollBar()->value(), editor->verticalScrollBar()->maximum());
        QCOMPARE(editor->visibleLines().second, editor->document()->blockCount() - 1);

        editor->moveCursor(QTextCursor::Start);
        QTest::keyClick(editor, Qt::Key_X, Qt::NoModifier);
        QCOMPARE(item.text(), QStringLiteral("x") + huge);
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(item.text(), huge);
    }

    // A switch to another item during the fill stops it: the other item is
    // shown and editable, the huge one is as if never shown (its text
    // exact, unchanged). Shown again it fills anew, to the end. In the view
    // a switch right after showing the huge item leaves it unchanged too,
    // and back on it the user finds the text whole, where it was left.
    void switchingAwayDuringTheFillLeavesBothItemsIntact()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        const QString huge = hugeText(true);
        fill(w, huge, true);
        if (viewShows(w))
            return viewSwitchesAwayAndBack(w, huge);
        ItemEditor *editor = w.editor();
        w.model().setCurrentPosition(1);
        QVERIFY(editor->isFilling());

        w.model().setCurrentPosition(0);
        QVERIFY(!editor->isFilling());
        QVERIFY(!editor->isReadOnly());
        QCOMPARE(editor->toPlainText(), QStringLiteral("甲的内容\n"));
        QTest::qWait(50); // a slice that went on would now change the wrong document
        QCOMPARE(editor->toPlainText(), QStringLiteral("甲的内容\n"));
        QCOMPARE(w.model().text(0).text(), QStringLiteral("甲的内容\r\n"));
        ItemText &item = w.model().text(1);
        QVERIFY(!item.hasDocument());
        QVERIFY(!item.isEdited());
        QCOMPARE(item.text(), huge);
        QVERIFY(item.storedSlice());

        w.model().setCurrentPosition(1);
        QVERIFY(editor->isFilling());
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isFilling(), 60000);
        QCOMPARE(TextSearch::documentText(*editor->document()), asShown(huge));
        QCOMPARE(item.text(), huge);
    }

    // Removing the huge item while it fills (or right after the view showed
    // it) shows the other one; nothing is left filling or editing a text
    // that is gone.
    void removingTheItemDuringTheFill()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        fill(w, hugeText(false), true);
        w.model().setCurrentPosition(1);
        if (!viewShows(w))
            QVERIFY(w.editor()->isFilling());
        w.model().removeCurrent();
        if (!viewShows(w))
            QVERIFY(!w.editor()->isFilling());
        QTest::qWait(50);
        QCOMPARE(w.model().count(), 1);
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("甲的内容\n"));
        // The editor edits the item left, not the one that went.
        w.textEditor().moveToEnd();
        QTest::keyClick(w.textEditor().widget(), Qt::Key_X);
        QCOMPARE(w.model().text(0).text(), QStringLiteral("甲的内容\r\nx"));
    }

    // A hit of find in all items far down a huge item not yet shown is
    // selected as soon as the fill has brought it in; the view selects it
    // and shows it at once.
    void aHitBeyondWhatIsInIsSelectedOnceItIs()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.show();
        const QString huge = hugeText(true);
        fill(w, huge, true);
        const int position = int(asShown(huge).indexOf(QStringLiteral("the end")));
        const int offset = int(huge.indexOf(QStringLiteral("the end"))); // in the exact text
        w.showResult({1, position, 7, offset});
        if (viewShows(w)) { // nothing to wait for: selected and scrolled to at once
            QCOMPARE(w.textEditor().selectedText(), QStringLiteral("the end"));
            QCOMPARE(w.textEditor().cursor(), (TextEditor::Place{asShown(huge).count(u'\n'), 7}));
            const TextView *view = w.textView();
            QCOMPARE(view->visibleLines().second, view->buffer()->lineCount() - 1);
            return;
        }
        QVERIFY(w.editor()->isFilling());
        QVERIFY(!w.editor()->textCursor().hasSelection());
        QTRY_COMPARE_WITH_TIMEOUT(w.editor()->textCursor().selectedText(), QStringLiteral("the end"), 60000);
        QCOMPARE(w.editor()->textCursor().selectionStart(), position);
    }

    // With the bar open, a switch to another item marks matches of the new
    // item only: never places of the old one (the scroll of the swap comes
    // before the bar hears of the new document).
    void marksFollowTheShownItem()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("out of range")));
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        w.resize(800, 600);
        w.show();
        const KvelFormat::Items items{{QStringLiteral("长"),
                                       QStringLiteral("xx foo\r\n").repeated(30)
                                           + QStringLiteral("line\r\n").repeated(500) + QStringLiteral("foo")},
                                      {QStringLiteral("短"), QStringLiteral("a foo\r\n")}};
        w.model().replaceItems(std::vector<std::pair<QString, QString>>(items.begin(), items.end()));
        w.model().setCurrentPosition(0);
        w.textEditor().setCursor({100, 0});
        w.showFind();
        w.findBar()->findField()->setText(QStringLiteral("foo"));
        QVERIFY(!w.textEditor().marks().isEmpty());
        QVERIFY(w.textEditor().verticalScrollBar()->value() > 400); // the match at the end is shown
        w.model().setCurrentPosition(1);
        QTest::qWait(20);
        const auto marks = w.textEditor().marks();
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks.first().first, (TextEditor::Place{0, 2}));
        if (!viewShows(w)) // a mark is a cursor of some document: it must be the shown one's
            QCOMPARE(w.editor()->extraSelections().first().cursor.document(), w.editor()->document());
    }

    // The find bar open during the fill counts what is in so far as a lower
    // bound, and the exact count once the whole text is in.
    void findDuringTheFillCountsToTheEnd()
    {
        FakePrompts fakePrompts;
        DocumentWindow w(fakePrompts.prompts());
        if (viewShows(w))
            QSKIP("the view shows a huge item whole at once: there is no fill whose count could be a lower bound");
        w.resize(800, 600);
        w.show();
        const QString huge = hugeText(false);
        fill(w, huge, true);
        w.model().setCurrentPosition(1);
        w.showFind();
        w.findBar()->findField()->setText(QStringLiteral("the end"));
        QVERIFY(w.findBar()->countLabel()->text().contains(QStringLiteral("≥")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.editor()->isFilling(), 60000);
        // The first-match search may have met the end of the text as it came
        // in, or not: Enter finds it either way.
        QTRY_VERIFY(w.findBar()->countLabel()->text().endsWith(QStringLiteral("共 1 处")));
        w.findBar()->findNext();
        QCOMPARE(w.editor()->textCursor().selectedText(), QStringLiteral("the end"));
        QCOMPARE(w.findBar()->countLabel()->text(), QStringLiteral("第 1 处，共 1 处"));
    }

private:
    void viewShowsItsFirstScreenAtOnce(DocumentWindow &w, FakePrompts &prompts, const QString &huge, bool stored)
    {
        ItemText &item = w.model().text(1);
        w.model().setCurrentPosition(1);
        TextView *view = w.textView();
        QVERIFY(!view->isReadOnly());
        checkFirstScreenOnly(view);
        QVERIFY(view->visibleLines().second + 1 < view->buffer()->lineCount());
        QVERIFY(!item.hasDocument() && !w.editor()); // no item editor that could fill
        QVERIFY(!item.isEdited());
        QCOMPARE(item.storedSlice() != nullptr, stored);
        QCOMPARE(item.text(), huge);
        QCOMPARE(w.textEditor().shownText(), asShown(huge));
        QVERIFY(!w.textEditor().isUndoAvailable());

        // Ctrl+End shows the last line, where typing goes on.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
        QCOMPARE(view->visibleLines().second, view->buffer()->lineCount() - 1);
        QTest::keyClicks(view, QStringLiteral("xy"));
        QTest::keyClick(view, Qt::Key_Return);
        const QString edited = huge + QStringLiteral("xy") + ItemText::lineBreakOf(huge);
        QCOMPARE(item.text(), edited);
        QTemporaryDir dir;
        const KvelFormat::Items expected{{QStringLiteral("短"), QStringLiteral("甲的内容\r\n")},
                                         {QStringLiteral("长"), edited}};
        QCOMPARE(savedBytes(w, prompts, dir), KvelFormat::pack(expected));
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(item.text(), huge);
        QCOMPARE(item.storedSlice() != nullptr, stored);
    }

    void viewSwitchesAwayAndBack(DocumentWindow &w, const QString &huge)
    {
        ItemText &item = w.model().text(1);
        w.model().setCurrentPosition(1);
        w.model().setCurrentPosition(0);
        TextView *view = w.textView();
        QVERIFY(!view->isReadOnly());
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("甲的内容\n"));
        QTest::qWait(50);
        QCOMPARE(w.textEditor().shownText(), QStringLiteral("甲的内容\n"));
        QCOMPARE(w.model().text(0).text(), QStringLiteral("甲的内容\r\n"));
        QVERIFY(!item.isEdited());
        QCOMPARE(item.text(), huge);
        QVERIFY(item.storedSlice());

        // Back on it the text is whole at once, and the caret where it was.
        w.model().setCurrentPosition(1);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        w.model().setCurrentPosition(0);
        w.model().setCurrentPosition(1);
        checkFirstScreenOnly(view);
        QCOMPARE(view->cursorPosition(), view->buffer()->size());
        QCOMPARE(w.textEditor().shownText(), asShown(huge));
        QCOMPARE(item.text(), huge);
    }
};

QTEST_MAIN(TestHugeItem)
#include "tst_hugeitem.moc"
