// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/TextBuffer.h"
#include "gui/DocumentWindow.h"
#include "gui/TextView.h"
#include "support/FakePrompts.h"

#include <QAccessible>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// A key as a test table holds it: the key and its modifiers.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
using Keys = QList<Key>;

// Ten UTF-16 units of right-to-left text with one space inside; rows below count positions on that
// length, so after "X" it spans 1 to 11 and a space after it starts at 11.
const QString Arabic = QStringLiteral("سلام عليكم");

// A shown, focused view over its own buffer.
struct ShownView {
    // Takes raw bytes rather than text, so rows can hold CR, CR LF and multi-byte UTF-8 exactly as
    // a stored file would.
    explicit ShownView(const QByteArray &bytes)
        : buffer(std::make_unique<TextBuffer>(bytes))
    {
        // The fixed size keeps pixel-based checks (page height, painted columns, clicks every few
        // pixels) the same on every run. Showing, activating and focusing let QTest key clicks
        // reach the view.
        view.resize(400, 200);
        view.setBuffer(buffer.get());
        view.show();
        view.activateWindow();
        view.setFocus();
    }
    // Clicks the keys in the given order, each with its own modifiers, on the view widget itself.
    void press(const Keys &keys)
    {
        for (const Key &key : keys)
            QTest::keyClick(&view, key.key, key.modifiers);
    }

    // Declared before the view, so it is built first and destroyed after the view. The view
    // therefore never outlives the buffer it shows.
    std::unique_ptr<TextBuffer> buffer;
    TextView view;
};

// Types text as key events, one character (or surrogate pair) at a time.
void type(QWidget *widget, const QString &text)
{
    // Example: for "a😀" the loop sends "a" at i=0. At i=1 it sees a high surrogate, sends both
    // units as one event, and i += 1 skips the low half. The emoji thus arrives as one character,
    // never as two broken halves.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
        i += length - 1;
    }
}

// Right-clicks the view at `point` and returns the menu that opened.
QMenu *openContextMenu(TextView &view, const QPoint &point)
{
    // The event carries both the local and the global position and goes straight to the viewport.
    // The helper then reads whichever popup is active, so it returns null when no menu opened,
    // which every caller checks with QVERIFY.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, view.viewport()->mapToGlobal(point));
    QApplication::sendEvent(view.viewport(), &event);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// The names of the menu's enabled actions, in order.
QStringList enabledActions(const QMenu *menu)
{
    // Separators are skipped. The list keeps menu order, so comparing it checks both which actions
    // are enabled and the order they are offered in.
    QStringList names;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator() && action->isEnabled())
            names << action->objectName();
    return names;
}

// Clicks the menu's action called `name`, as a user picks it.
void pick(QMenu *menu, const QString &name)
{
    // The action is found by object name among the menu's children. On failure QVERIFY2 returns
    // from this void helper, printing the name. The click lands on the centre of the action's
    // rectangle, as a user's would.
    QAction *action = menu->findChild<QAction *>(name);
    QVERIFY2(action, qPrintable(name));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// A function-local static shared with the handler below. That handler is a plain function pointer
// and cannot capture, so its record lives here, and the test clears it before acting.
QList<QAccessible::Event> &seenEvents()
{
    static QList<QAccessible::Event> events;
    return events;
}

// The last text change an accessibility event reported. removed stays empty for an insertion and
// inserted stays empty for a removal; position -1 means none has been seen.
struct SeenChange {
    int position = -1;
    QString removed;
    QString inserted;
};

// Overwritten by each text event, so a check sees only the most recent change.
SeenChange &lastChange()
{
    static SeenChange change;
    return change;
}

// Installed as QAccessible's update handler. Every event type is appended to seenEvents, and the
// three text events are downcast by their type tag, since the handler receives the base class.
void recordAccessibleEvent(QAccessibleEvent *event)
{
    seenEvents() << event->type();
    if (event->type() == QAccessible::TextInserted) {
        auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        lastChange() = {inserted->changePosition(), QString(), inserted->textInserted()};
    } else if (event->type() == QAccessible::TextRemoved) {
        auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        lastChange() = {removed->changePosition(), removed->textRemoved(), QString()};
    } else if (event->type() == QAccessible::TextUpdated) {
        auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        lastChange() = {updated->changePosition(), updated->textRemoved(), updated->textInserted()};
    }
}

// The columns of the view's first line painted in the selection's colour,
// as [first, last]; {-1, -1} when none is.
std::pair<int, int> paintedSelection(TextView &view)
{
    // Grabs the viewport and scans it column by column, looking only at rows 0 to lineHeight of
    // the first line. A column counts once any pixel matches the highlight colour exactly, then
    // the inner loop breaks. first keeps the leftmost such column, last the rightmost. Example: a
    // highlight drawn over x=30..59 gives {30, 59}, so last + 1 is its right edge.
    const QImage image = view.viewport()->grab().toImage();
    const QRgb selected = view.palette().color(QPalette::Highlight).rgb();
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < view.lineHeight(); ++y)
            if (image.pixel(x, y) == selected) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

// Registers the helper types so addColumn and QFETCH can carry a Key or a Keys list in data rows.
Q_DECLARE_METATYPE(Key)
Q_DECLARE_METATYPE(Keys)

class TestTextView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives bytes, a start caret in UTF-16 units, the keys, and the expected position and
    // anchor afterwards; equal values mean no selection remains.
    void keysMoveTheCaret_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<qsizetype>("anchor");

        // Offsets: a0 b1, CR 2, LF 3, c4 d5, CR 6, LF 7, e8 f9, end 10. So Right from 2 skips both
        // break units to 4, Up from 5 keeps column 1 and lands at 1, and Ctrl+Left from 4 stops at
        // 2, the end of the line before.
        const QByteArray crlf = "ab\r\ncd\r\nef";
        QTest::newRow("right")
            << QByteArray("hello") << qsizetype(0) << Keys{{Qt::Key_Right}} << qsizetype(1) << qsizetype(1);
        QTest::newRow("left")
            << QByteArray("hello") << qsizetype(3) << Keys{{Qt::Key_Left}} << qsizetype(2) << qsizetype(2);
        QTest::newRow("right over a CR LF")
            << crlf << qsizetype(2) << Keys{{Qt::Key_Right}} << qsizetype(4) << qsizetype(4);
        QTest::newRow("left over a CR LF")
            << crlf << qsizetype(4) << Keys{{Qt::Key_Left}} << qsizetype(2) << qsizetype(2);
        QTest::newRow("right over a CR")
            << QByteArray("a\rb") << qsizetype(1) << Keys{{Qt::Key_Right}} << qsizetype(2) << qsizetype(2);
        // The four UTF-8 bytes become one character held in two UTF-16 units at 1 and 2, with b at
        // 3. The caret never stops at 2, between the halves.
        QTest::newRow("right over a surrogate pair")
            << QByteArray("a\xF0\x9F\x98\x80"
                          "b")
            << qsizetype(1) << Keys{{Qt::Key_Right}} << qsizetype(3) << qsizetype(3);
        QTest::newRow("shift+left over a surrogate pair")
            << QByteArray("a\xF0\x9F\x98\x80"
                          "b")
            << qsizetype(3) << Keys{{Qt::Key_Left, Qt::ShiftModifier}} << qsizetype(1) << qsizetype(3);
        // Shift keeps the anchor at 1 while the position moves to 3. The next row shows that a
        // plain Left then collapses to the selection's left end instead of moving one further.
        QTest::newRow("shift+right twice")
            << QByteArray("hello") << qsizetype(1)
            << Keys{{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}} << qsizetype(3)
            << qsizetype(1);
        QTest::newRow("left on a selection goes to its start")
            << QByteArray("hello") << qsizetype(1)
            << Keys{{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Left}}
            << qsizetype(1) << qsizetype(1);
        // Ctrl+Right lands at the start of the next word past the space (0 to 6 in "hello big
        // world"). Ctrl+Left from 11, inside "world", goes back only to that word's start at 10.
        QTest::newRow("ctrl+right") << QByteArray("hello big world") << qsizetype(0)
                                    << Keys{{Qt::Key_Right, Qt::ControlModifier}} << qsizetype(6) << qsizetype(6);
        QTest::newRow("ctrl+left") << QByteArray("hello big world") << qsizetype(11)
                                   << Keys{{Qt::Key_Left, Qt::ControlModifier}} << qsizetype(10) << qsizetype(10);
        QTest::newRow("ctrl+left into the previous line")
            << crlf << qsizetype(4) << Keys{{Qt::Key_Left, Qt::ControlModifier}} << qsizetype(2) << qsizetype(2);
        QTest::newRow("ctrl+shift+right")
            << QByteArray("hello big") << qsizetype(0) << Keys{{Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier}}
            << qsizetype(6) << qsizetype(0);
        QTest::newRow("end") << crlf << qsizetype(4) << Keys{{Qt::Key_End}} << qsizetype(6) << qsizetype(6);
        QTest::newRow("home") << crlf << qsizetype(5) << Keys{{Qt::Key_Home}} << qsizetype(4) << qsizetype(4);
        QTest::newRow("shift+end")
            << crlf << qsizetype(4) << Keys{{Qt::Key_End, Qt::ShiftModifier}} << qsizetype(6) << qsizetype(4);
        QTest::newRow("ctrl+end")
            << crlf << qsizetype(0) << Keys{{Qt::Key_End, Qt::ControlModifier}} << qsizetype(10) << qsizetype(10);
        QTest::newRow("ctrl+home")
            << crlf << qsizetype(9) << Keys{{Qt::Key_Home, Qt::ControlModifier}} << qsizetype(0) << qsizetype(0);
        // Ctrl+A puts the anchor at 0 and the position at the end, 10, wherever the caret was.
        QTest::newRow("ctrl+a")
            << crlf << qsizetype(5) << Keys{{Qt::Key_A, Qt::ControlModifier}} << qsizetype(10) << qsizetype(0);
        // Offsets: a0 b1 c2 LF3, x4 y5 LF6, l7 m8 n9. The first Down stops at 6, the end of the
        // two-letter line, yet the second lands at 9, column 2 again, so the wanted column
        // survives a short line.
        QTest::newRow("down keeps the column") << QByteArray("abc\nxy\nlmnop") << qsizetype(2)
                                               << Keys{{Qt::Key_Down}, {Qt::Key_Down}} << qsizetype(9) << qsizetype(9);
        QTest::newRow("up") << crlf << qsizetype(5) << Keys{{Qt::Key_Up}} << qsizetype(1) << qsizetype(1);
        // A lone CR breaks the line as well. With c at 3 and d at 4, Down from column 1 goes to 4.
        QTest::newRow("down in a CR text")
            << QByteArray("ab\rcd") << qsizetype(1) << Keys{{Qt::Key_Down}} << qsizetype(4) << qsizetype(4);
        // Arabic runs right to left: Left goes on to the next character.
        QTest::newRow("left in an Arabic line")
            << ("ab\n" + Arabic.toUtf8()) << qsizetype(3) << Keys{{Qt::Key_Left}} << qsizetype(4) << qsizetype(4);
        QTest::newRow("right in an Arabic line")
            << ("ab\n" + Arabic.toUtf8()) << qsizetype(5) << Keys{{Qt::Key_Right}} << qsizetype(4) << qsizetype(4);
        // Where directions meet the caret goes over the character next to it
        // on screen: after "X" that is the Arabic word's last letter; out of
        // the word it stops before the space, where typed Latin text goes.
        const QByteArray mixed = "X" + Arabic.toUtf8() + " cd";
        // With X at 0 the word fills 1 to 11. From 1, Right crosses the word's last letter back to
        // 10; from 2 it leaves the word at 11.
        QTest::newRow("right after X into an Arabic word")
            << mixed << qsizetype(1) << Keys{{Qt::Key_Right}} << qsizetype(10) << qsizetype(10);
        QTest::newRow("right out of an Arabic word")
            << mixed << qsizetype(2) << Keys{{Qt::Key_Right}} << qsizetype(11) << qsizetype(11);
        QTest::newRow("and left back into it")
            << mixed << qsizetype(2) << Keys{{Qt::Key_Right}, {Qt::Key_Left}} << qsizetype(2) << qsizetype(2);
        // The Arabic line begins at 3, which is at that line's right on screen. Right therefore
        // leaves the line for the end of "ab" at 2.
        QTest::newRow("right off an Arabic line's start")
            << ("ab\n" + Arabic.toUtf8()) << qsizetype(3) << Keys{{Qt::Key_Right}} << qsizetype(2) << qsizetype(2);
    }
    // setCursorPosition collapses any selection before the keys. QTEST compares against the row's
    // columns by name.
    void keysMoveTheCaret()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, start);
        QFETCH(Keys, keys);
        ShownView shown(bytes);
        shown.view.setCursorPosition(start);
        shown.press(keys);
        QTEST(shown.view.cursorPosition(), "position");
        QTEST(shown.view.anchorPosition(), "anchor");
    }

    // Each Chinese character and each emoji is a word of its own, as
    // QTextBoundaryFinder has it; white space is passed over.
    void ctrlArrowsStopAtWords()
    {
        // Offsets: 中0 文1 字2 符3, space 4, "and" 5 to 7, space 8, emoji 9 to 10, space 11, 词12, end
        // 13. Each Ctrl+Right stops after one Chinese character, then at the start of the next
        // word past a space (3 to 5, 5 to 9, 9 to 12), then at the end.
        const QString line = QStringLiteral("中文字符 and 😀 词");
        ShownView shown(line.toUtf8());
        const QList<qsizetype> stops{1, 2, 3, 5, 9, 12, 13};
        for (qsizetype stop : stops) {
            QTest::keyClick(&shown.view, Qt::Key_Right, Qt::ControlModifier);
            QCOMPARE(shown.view.cursorPosition(), stop);
        }
        // Walks back through the stops, skipping the last one where the caret now stands: 12, 9,
        // 5, 3, 2, 1, and finally 0 when i reaches -1.
        for (qsizetype i = stops.size() - 2; i >= -1; --i) {
            QTest::keyClick(&shown.view, Qt::Key_Left, Qt::ControlModifier);
            QCOMPARE(shown.view.cursorPosition(), i < 0 ? 0 : stops[i]);
        }
    }

    // In a line of mixed directions Right moves the caret to the right on
    // screen every time, through the Arabic word too, and Left back.
    void arrowsMoveVisuallyInAMixedLine()
    {
        // Each Right must raise the caret's x on screen, including inside the Arabic run.
        const QString line = QStringLiteral("ab ") + Arabic + QStringLiteral(" cd");
        ShownView shown(line.toUtf8());
        shown.view.setCursorPosition(0);
        QSet<qsizetype> visited{0};
        int x = shown.view.cursorRect().x();
        for (int step = 0; step < line.size(); ++step) {
            QTest::keyClick(&shown.view, Qt::Key_Right);
            QVERIFY2(shown.view.cursorRect().x() > x, qPrintable(QString::number(step)));
            x = shown.view.cursorRect().x();
            visited.insert(shown.view.cursorPosition());
        }
        // line.size() presses visiting size + 1 distinct offsets (0 included) means no offset was
        // skipped or visited twice on the way.
        QCOMPARE(visited.size(), line.size() + 1);
        for (int step = 0; step < line.size(); ++step) {
            QTest::keyClick(&shown.view, Qt::Key_Left);
            QVERIFY(shown.view.cursorRect().x() < x);
            x = shown.view.cursorRect().x();
        }
        QCOMPARE(shown.view.cursorPosition(), 0);
    }

    // Shift+arrows in a line of two directions take one character per key,
    // the one next to the caret on screen, and the selection painted is the
    // stretch the caret went over: typing "X" before an Arabic line and
    // selecting on took the whole Arabic run.
    void shiftArrowsSelectOneCharacterOnScreen_data()
    {
        const QString hebrew = QStringLiteral("שלום עולם");
        // Each row gives the line, the start caret, text typed first, the key pressed with Shift,
        // and the selected text expected after each press.
        QTest::addColumn<QString>("line");
        QTest::addColumn<qsizetype>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QStringList>("selections");

        // Moving right from the left edge of a right-to-left run crosses its logical end first, so
        // the selection grows as the run's last one, two and three characters.
        const QStringList arabicEnd{Arabic.right(1), Arabic.right(2), Arabic.right(3)};
        QTest::newRow("X typed before an Arabic line")
            << Arabic + "\nnext" << qsizetype(0) << "X" << Qt::Key_Right << arabicEnd;
        QTest::newRow("X, Arabic, Latin")
            << "X" + Arabic + " cd" << qsizetype(1) << QString() << Qt::Key_Right << arabicEnd;
        QTest::newRow("X, Hebrew, Latin") << "X" + hebrew + " cd" << qsizetype(1) << QString() << Qt::Key_Right
                                          << QStringList{hebrew.right(1), hebrew.right(2), hebrew.right(3)};
        QTest::newRow("Latin, Arabic, Latin")
            << "ab " + Arabic + " cd" << qsizetype(3) << QString() << Qt::Key_Right << arabicEnd;
        // A line starting with Arabic runs right to left; "ab" stands at its left.
        QTest::newRow("Arabic, then Latin, leftwards")
            << Arabic + " ab" << qsizetype(Arabic.size() + 1) << QString() << Qt::Key_Left << QStringList{"b", "ab"};
        QTest::newRow("Hebrew line, leftwards")
            << hebrew << qsizetype(0) << QString() << Qt::Key_Left << QStringList{hebrew.left(1), hebrew.left(2)};
    }
    void shiftArrowsSelectOneCharacterOnScreen()
    {
        QFETCH(QString, line);
        QFETCH(qsizetype, caret);
        QFETCH(QString, typed);
        QFETCH(Qt::Key, key);
        QFETCH(QStringList, selections);
        ShownView shown(line.toUtf8());
        shown.view.setCursorPosition(caret);
        type(&shown.view, typed);
        // start is the caret's x after typing. Each press must move x in the key's direction, and
        // the painted highlight must run from start to the new x, within a pixel at each end.
        const int start = shown.view.cursorRect().x();
        int x = start;
        for (const QString &selection : selections) {
            QTest::keyClick(&shown.view, key, Qt::ShiftModifier);
            QCOMPARE(shown.view.selectedText(), selection);
            const int moved = shown.view.cursorRect().x();
            QVERIFY2(key == Qt::Key_Right ? moved > x : moved < x, qPrintable(QString::number(moved)));
            x = moved;
            const auto [first, last] = paintedSelection(shown.view);
            QVERIFY(first >= 0);
            // last is the rightmost painted column, so last + 1 is the highlight's right edge. One
            // pixel of slack is allowed at either end.
            QVERIFY2(std::abs(first - std::min(start, x)) <= 1 && std::abs(last + 1 - std::max(start, x)) <= 1,
                     qPrintable(QStringLiteral("%1..%2 from %3 to %4").arg(first).arg(last).arg(start).arg(x)));
        }
        // Shift+arrow the other way gives the characters back one by one.
        const Qt::Key back = key == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right;
        // Walks the expected selections backwards from the second-to-last down to none (i = -1).
        // After that the caret's x must be back at start exactly.
        for (qsizetype i = selections.size() - 2; i >= -1; --i) {
            QTest::keyClick(&shown.view, back, Qt::ShiftModifier);
            QCOMPARE(shown.view.selectedText(), i < 0 ? QString() : selections[i]);
        }
        QCOMPARE(shown.view.cursorRect().x(), start);
    }

    // A right-to-left line starts at the left margin like every other line,
    // as in Qt's plain text editor without wrapping.
    void rightToLeftLinesStartAtTheLeft()
    {
        // The caret starts at 0, the left margin of "ab". The buffer's end is the logical end of
        // the Arabic line, expected at that same x. Its start at 3 must lie in the viewport's left
        // half, not at the right edge.
        ShownView shown("ab\n" + Arabic.toUtf8());
        const int left = shown.view.cursorRect().x();
        shown.view.setCursorPosition(shown.buffer->size());
        QCOMPARE(shown.view.cursorRect().x(), left);
        shown.view.setCursorPosition(3);
        QVERIFY(shown.view.cursorRect().x() < shown.view.viewport()->width() / 2);
    }

    // A line longer than the threshold is laid out in segments; caret
    // places, keys, clicks and selections go as in the line laid out whole,
    // across the segments' edges too.
    void longLineBehavesAsOneLayout_data()
    {
        QTest::addColumn<QString>("line");
        // One line with spaces between short words, at least 300 units long, and one of Chinese
        // characters with no spaces, at least 200 long.
        QString words;
        for (int i = 0; words.size() < 300; ++i)
            words += QStringLiteral("word%1 ").arg(i);
        QString chinese;
        while (chinese.size() < 200)
            chinese += QStringLiteral("中文字符和汉字");
        QTest::newRow("words") << words;
        QTest::newRow("no spaces, Chinese") << chinese;
    }
    void longLineBehavesAsOneLayout()
    {
        QFETCH(QString, line);
        // Two views over equal bytes: whole keeps the default threshold, and cut is set to 64, so
        // only its line is laid out in segments.
        ShownView whole(line.toUtf8());
        ShownView cut(line.toUtf8());
        cut.view.setLongLineThreshold(64);
        // The lambda checks that caret, anchor, caret x and horizontal scroll agree, x and scroll
        // within a pixel. `what` names the step in the failure message.
        const auto same = [&](const char *what) {
            QVERIFY2(cut.view.cursorPosition() == whole.view.cursorPosition(), what);
            QVERIFY2(cut.view.anchorPosition() == whole.view.anchorPosition(), what);
            QVERIFY2(std::abs(cut.view.cursorRect().x() - whole.view.cursorRect().x()) <= 1, what);
            QVERIFY2(std::abs(cut.view.horizontalScrollBar()->value() - whole.view.horizontalScrollBar()->value()) <= 1,
                     what);
        };
        // Every offset up to and including the end, so each segment boundary is crossed.
        for (qsizetype at = 0; at <= line.size(); ++at) {
            whole.view.setCursorPosition(at);
            cut.view.setCursorPosition(at);
            same(qPrintable(QStringLiteral("caret at %1").arg(at)));
        }
        whole.view.setCursorPosition(0);
        cut.view.setCursorPosition(0);
        for (qsizetype step = 0; step < line.size(); ++step) {
            whole.press({{Qt::Key_Right}});
            cut.press({{Qt::Key_Right}});
            same("Right");
        }
        for (qsizetype step = 0; step < line.size(); ++step) {
            whole.press({{Qt::Key_Left}});
            cut.press({{Qt::Key_Left}});
            same("Left");
        }
        for (const Keys &keys : {Keys{{Qt::Key_End}}, Keys{{Qt::Key_Home}}}) {
            whole.press(keys);
            cut.press(keys);
            same("Home/End");
        }
        // From the middle, Home then Shift+End selects the whole line in both views, and the cut
        // view must return the full text.
        whole.view.setCursorPosition(line.size() / 2);
        cut.view.setCursorPosition(line.size() / 2);
        whole.press({{Qt::Key_Home}, {Qt::Key_End, Qt::ShiftModifier}});
        cut.press({{Qt::Key_Home}, {Qt::Key_End, Qt::ShiftModifier}});
        same("Shift+End");
        QCOMPARE(cut.view.selectedText(), line);
        // The cut view copies the whole view's scroll value. Then the two grabs must match pixel
        // for pixel, and the first line's bottom row must show the highlight every 50 pixels.
        whole.view.horizontalScrollBar()->setValue(whole.view.horizontalScrollBar()->maximum() / 2);
        cut.view.horizontalScrollBar()->setValue(whole.view.horizontalScrollBar()->value());
        const QImage painted = cut.view.viewport()->grab().toImage();
        QCOMPARE(painted, whole.view.viewport()->grab().toImage());
        const QColor highlight = cut.view.palette().color(QPalette::Highlight);
        for (int x = 0; x < painted.width(); x += 50)
            QCOMPARE(painted.pixelColor(x, cut.view.lineHeight() - 1), highlight);
        // Clicks every 13 pixels across the middle of the first line; each must place the caret
        // the same in both views.
        for (int x = 0; x < whole.view.viewport()->width(); x += 13) {
            const QPoint point(x, whole.view.lineHeight() / 2);
            QTest::mouseClick(whole.view.viewport(), Qt::LeftButton, {}, point);
            QTest::mouseClick(cut.view.viewport(), Qt::LeftButton, {}, point);
            same(qPrintable(QStringLiteral("click at %1").arg(x)));
        }
        const QString typed = QStringLiteral("xy 中");
        for (qsizetype at : {qsizetype(1), line.size() / 3, line.size()}) {
            whole.view.setCursorPosition(at);
            cut.view.setCursorPosition(at);
            type(&whole.view, typed);
            type(&cut.view, typed);
            same("typed");
            whole.press({{Qt::Key_Backspace}});
            cut.press({{Qt::Key_Backspace}});
            same("Backspace");
        }
        QCOMPARE(cut.buffer->lineText(0), whole.buffer->lineText(0));
        for (qsizetype at = 0; at <= cut.buffer->size(); ++at)
            QVERIFY(std::abs(cut.view.characterRect(at).x() - whole.view.characterRect(at).x()) <= 1);
    }

    // An edit in a long line lays out again only the segments around it,
    // however long the line; an edit that adds a line break lays it out anew.
    void longLineEditLaysOutOnlyItsSegments()
    {
        // Words up to at least 4000 units, cut into segments of 64. The caret goes in the middle,
        // and a forced repaint lays out what is visible before segmentLayoutCount is read.
        QString line;
        for (int i = 0; line.size() < 4000; ++i)
            line += QStringLiteral("word%1 ").arg(i);
        ShownView shown(line.toUtf8());
        shown.view.setLongLineThreshold(64);
        shown.view.setCursorPosition(line.size() / 2);
        shown.view.viewport()->repaint();
        const std::size_t all = shown.view.segmentLayoutCount();
        QVERIFY(all > 100);
        // Typing, Backspace, Delete and undo may each add at most three segment layouts. Return,
        // which splits the line, must add more than three.
        for (const Keys &keys : {Keys{{Qt::Key_A}}, Keys{{Qt::Key_Backspace}}, Keys{{Qt::Key_Delete}},
                                 Keys{{Qt::Key_Z, Qt::ControlModifier}}}) {
            const std::size_t before = shown.view.segmentLayoutCount();
            shown.press(keys);
            shown.view.viewport()->repaint();
            QVERIFY(shown.view.segmentLayoutCount() - before <= 3);
        }
        const std::size_t before = shown.view.segmentLayoutCount();
        shown.press({{Qt::Key_Return}});
        shown.view.viewport()->repaint();
        QVERIFY(shown.view.segmentLayoutCount() - before > 3);
    }

    void pageKeysMoveByAScreen()
    {
        QByteArray bytes;
        for (int i = 0; i < 500; ++i)
            bytes += "line " + QByteArray::number(i) + "\n";
        ShownView shown(bytes);
        // The count of whole lines that fit the viewport. PageDown must move both the caret's line
        // and the top visible line by exactly that much.
        const qsizetype page = shown.view.viewport()->height() / shown.view.lineHeight();
        QTest::keyClick(&shown.view, Qt::Key_PageDown);
        QCOMPARE(shown.buffer->lineColumn(shown.view.cursorPosition()).line, page);
        QCOMPARE(shown.view.visibleLines().first, page);
        // Shift+PageDown keeps the anchor where the caret stood, the start of line page, and moves
        // the caret another page down.
        QTest::keyClick(&shown.view, Qt::Key_PageDown, Qt::ShiftModifier);
        QCOMPARE(shown.buffer->lineColumn(shown.view.cursorPosition()).line, 2 * page);
        QCOMPARE(shown.view.anchorPosition(), shown.buffer->lineStart(page));
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(shown.view.visibleLines().second, 500);
        // Only what is on screen keeps a layout.
        QVERIFY(shown.view.cachedLayoutCount() <= std::size_t(page + 2));
    }

    void editsGiveExactBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // anchor and position go to select() before typing or keys; equal values give a plain
        // caret.
        QTest::addColumn<qsizetype>("anchor");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QByteArray>("expected");

        // a at 0, the pair at 1 and 2, b at 3. Backspace at 3 and Delete at 1 each remove all four
        // bytes.
        const QByteArray pair = "a\xF0\x9F\x98\x80"
                                "b";
        QTest::newRow("type")
            << QByteArray("ab") << qsizetype(1) << qsizetype(1) << QStringLiteral("x") << Keys{} << QByteArray("axb");
        QTest::newRow("type Chinese") << QByteArray("ab\r\n") << qsizetype(4) << qsizetype(4) << QStringLiteral("中文")
                                      << Keys{} << QByteArray("ab\r\n中文");
        QTest::newRow("type over a selection")
            << QByteArray("abcd") << qsizetype(1) << qsizetype(3) << QStringLiteral("Z") << Keys{} << QByteArray("aZd");
        // Enter copies the break the text already uses: CR LF here, and a lone CR in the next row,
        // whose first break is a CR. LF is used when the text has no break at all.
        QTest::newRow("enter in a CR LF text") << QByteArray("a\r\nb") << qsizetype(1) << qsizetype(1) << QString()
                                               << Keys{{Qt::Key_Return}} << QByteArray("a\r\n\r\nb");
        QTest::newRow("enter in a CR text") << QByteArray("a\rb\nc") << qsizetype(0) << qsizetype(0) << QString()
                                            << Keys{{Qt::Key_Enter}} << QByteArray("\ra\rb\nc");
        QTest::newRow("enter without a break") << QByteArray("ab") << qsizetype(2) << qsizetype(2) << QString()
                                               << Keys{{Qt::Key_Return}} << QByteArray("ab\n");
        // Backspace with the caret at 3, after the LF, removes both units of the CR LF. Delete at
        // 1, before the CR, does the same.
        QTest::newRow("backspace over a CR LF") << QByteArray("a\r\nb") << qsizetype(3) << qsizetype(3) << QString()
                                                << Keys{{Qt::Key_Backspace}} << QByteArray("ab");
        QTest::newRow("delete over a CR LF") << QByteArray("a\r\nb") << qsizetype(1) << qsizetype(1) << QString()
                                             << Keys{{Qt::Key_Delete}} << QByteArray("ab");
        QTest::newRow("backspace over a surrogate pair")
            << pair << qsizetype(3) << qsizetype(3) << QString() << Keys{{Qt::Key_Backspace}} << QByteArray("ab");
        QTest::newRow("delete over a surrogate pair")
            << pair << qsizetype(1) << qsizetype(1) << QString() << Keys{{Qt::Key_Delete}} << QByteArray("ab");
        QTest::newRow("backspace over Chinese") << QByteArray("中文") << qsizetype(2) << qsizetype(2) << QString()
                                                << Keys{{Qt::Key_Backspace}} << QByteArray("中");
        // Offsets: a0 b1 CR2 LF3 c4 d5 CR6 e7 f8. Selecting 1 to 8 removes everything between a
        // and f.
        QTest::newRow("delete a selection across breaks") << QByteArray("ab\r\ncd\ref") << qsizetype(1) << qsizetype(8)
                                                          << QString() << Keys{{Qt::Key_Delete}} << QByteArray("af");
        // From the end of "hello big", Ctrl+Backspace removes back to the start of "big" and keeps
        // the space.
        QTest::newRow("ctrl+backspace a word")
            << QByteArray("hello big") << qsizetype(9) << qsizetype(9) << QString()
            << Keys{{Qt::Key_Backspace, Qt::ControlModifier}} << QByteArray("hello ");
        QTest::newRow("tab") << QByteArray("ab") << qsizetype(1) << qsizetype(1) << QString() << Keys{{Qt::Key_Tab}}
                             << QByteArray("a\tb");
    }
    // The selection is set first, typed text replaces it, and keys follow. The bytes are then
    // compared exactly, so break styles and UTF-8 must come out unchanged.
    void editsGiveExactBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, anchor);
        QFETCH(qsizetype, position);
        QFETCH(QString, typed);
        QFETCH(Keys, keys);
        ShownView shown(bytes);
        shown.view.select(anchor, position);
        if (!typed.isEmpty())
            type(&shown.view, typed);
        shown.press(keys);
        QTEST(shown.buffer->toBytes(), "expected");
        // Every edit comes back out with undo, to the very bytes.
        while (shown.buffer->canUndo())
            QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        // After undoing until canUndo is false, the buffer must be byte-identical to the input.
        QCOMPARE(shown.buffer->toBytes(), bytes);
    }

    void typingIsOneUndoStepAndRedoKeysRedo_data()
    {
        QTest::addColumn<Key>("redo");
        QTest::newRow("ctrl+y") << Key{Qt::Key_Y, Qt::ControlModifier};
        QTest::newRow("ctrl+shift+z") << Key{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier};
    }
    void typingIsOneUndoStepAndRedoKeysRedo()
    {
        QFETCH(Key, redo);
        // Trace: the caret at 3, "abc" moves it to 6, and Right crosses the CR LF to 8 before
        // "de". The move splits typing into two undo steps. The first Ctrl+Z removes only "de" and
        // leaves the caret at 8; the second removes "abc" and leaves the buffer untouched. Redo
        // restores "abc" with the caret after it at 6.
        ShownView shown("one\r\ntwo");
        shown.view.setCursorPosition(3);
        QTest::keyClicks(&shown.view, QStringLiteral("abc"));
        QTest::keyClick(&shown.view, Qt::Key_Right);
        QTest::keyClicks(&shown.view, QStringLiteral("de"));
        QCOMPARE(shown.buffer->toBytes(), QByteArray("oneabc\r\ndetwo"));
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("oneabc\r\ntwo"));
        QCOMPARE(shown.view.cursorPosition(), 8);
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("one\r\ntwo"));
        QVERIFY(shown.buffer->isUntouched());
        QTest::keyClick(&shown.view, redo.key, redo.modifiers);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("oneabc\r\ntwo"));
        QCOMPARE(shown.view.cursorPosition(), 6);
    }

    void undoAndViewStateSurviveSwitchingBuffers()
    {
        // Trace: End goes to 5, "XY" brings the caret to 7, and Shift+Left selects Y, so position
        // is 6 and anchor 7. Another buffer starts at caret 0 and receives the "q". Back on this
        // buffer, one Ctrl+Z removes "XY" while other keeps its q, so each buffer has its own
        // history.
        ShownView shown("first\nitem");
        TextBuffer other("other");
        QTest::keyClick(&shown.view, Qt::Key_End);
        QTest::keyClicks(&shown.view, QStringLiteral("XY"));
        QTest::keyClick(&shown.view, Qt::Key_Left, Qt::ShiftModifier);
        const TextView::ViewState state = shown.view.viewState();
        QCOMPARE(state.position, 6);
        QCOMPARE(state.anchor, 7);

        shown.view.setBuffer(&other);
        QCOMPARE(shown.view.cursorPosition(), 0);
        QTest::keyClicks(&shown.view, QStringLiteral("q"));
        shown.view.setBuffer(shown.buffer.get());
        shown.view.applyViewState(state);
        QCOMPARE(shown.view.viewState(), state);
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("first\nitem"));
        QCOMPARE(other.toBytes(), QByteArray("qother"));
    }

    // Switching back to a buffer shown before paints from the lines laid
    // out then, and paints exactly what a new view would: also when the
    // buffer changed while away, when another buffer took its address, or
    // when the font changed meanwhile.
    void switchingBackPaintsWhatAFreshViewPaints_data()
    {
        // meanwhile names what happens while the view shows another buffer. reused says whether
        // the old line layouts must be taken back as they were.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("reused");
        QTest::newRow("nothing") << "nothing" << true;
        QTest::newRow("an edit of the buffer") << "edit" << false;
        QTest::newRow("another buffer at its address") << "address" << false;
        QTest::newRow("another font") << "font" << false;
    }
    void switchingBackPaintsWhatAFreshViewPaints()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, reused);
        // Thirty CR LF lines mixing Latin, Chinese and Arabic, enough that the first repaint lays
        // out more than five lines.
        QByteArray lines;
        for (int i = 0; i < 30; ++i)
            lines += "line " + QByteArray::number(i) + " 中文 " + Arabic.toUtf8() + "\r\n";
        // Held in an optional so the "address" row can destroy the buffer and build one with other
        // text in the same storage. Layouts kept for the old buffer must not be reused for it.
        std::optional<TextBuffer> first(std::in_place, lines);
        TextBuffer other("other\ntext");
        TextView view; // no caret, which blinks, in either picture
        view.setFocusPolicy(Qt::NoFocus);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setBuffer(&*first);
        view.viewport()->repaint();
        // The layouts made for the visible lines. After switching back, the count equals this only
        // when nothing changed meanwhile.
        const std::size_t screen = view.cachedLayoutCount();
        QVERIFY(screen > 5);
        view.setBuffer(&other);
        view.viewport()->repaint();
        if (meanwhile == u"edit")
            first->insert(0, QStringLiteral("X"));
        else if (meanwhile == u"address")
            first.emplace(lines.replace("line", "LINE"));
        else if (meanwhile == u"font")
            view.setFont(QFont(view.font().family(), view.font().pointSize() + 3));
        view.setBuffer(&*first);
        QCOMPARE(view.cachedLayoutCount() == screen, reused);

        // A fresh view with the same size and font over the same buffer. Its grab must equal the
        // switched-back view's, whether layouts were reused or rebuilt.
        TextView fresh;
        fresh.setFocusPolicy(Qt::NoFocus);
        fresh.resize(400, 200);
        fresh.setFont(view.font());
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        fresh.setBuffer(&*first);
        QCOMPARE(view.viewport()->grab().toImage(), fresh.viewport()->grab().toImage());
    }

    // Only a few buffers keep their laid-out lines, and only short ones.
    void keptLayoutsAreBounded()
    {
        TextView view;
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        std::vector<std::unique_ptr<TextBuffer>> buffers;
        // Twenty buffers of four lines ("a", "b", "c" and a number), each shown and painted in
        // turn. Once the view lets go of the last one it keeps layouts for 32 lines, eight
        // buffers' worth, not twenty.
        for (int i = 0; i < 20; ++i) {
            buffers.push_back(std::make_unique<TextBuffer>(QByteArray("a\nb\nc\n") + QByteArray::number(i)));
            view.setBuffer(buffers.back().get());
            view.viewport()->repaint();
        }
        view.setBuffer(nullptr);
        QCOMPARE(view.keptLayoutCount(), std::size_t(4 * 8));
        // One 40000-character line is shown, painted and left. The kept count stays 32, so a
        // buffer this long is not kept.
        TextBuffer longLine(QByteArray(40000, 'x'));
        view.setBuffer(&longLine);
        view.viewport()->repaint();
        view.setBuffer(nullptr);
        QCOMPARE(view.keptLayoutCount(), std::size_t(4 * 8));
    }

    void viewStateIsKeptInsideTheText()
    {
        // Offsets: a0, the pair at 1 and 2, CR3, LF4, b5, end 6. In the first state the 2 lands as
        // the anchor, pulled back to the pair's start, and 99 clamps to 6.
        ShownView shown("a\xF0\x9F\x98\x80\r\nb");
        shown.view.applyViewState({2, 99, 0, 0});
        QCOMPARE(shown.view.anchorPosition(), 1); // inside the pair: its start
        QCOMPARE(shown.view.cursorPosition(), 6);
        shown.view.applyViewState({4, 4, 0, 0});
        QCOMPARE(shown.view.cursorPosition(), 3); // between CR and LF: the CR
    }

    void readOnlyRefusesEdits()
    {
        // Typing, Delete and Return leave the bytes alone, while Shift+End still selects:
        // read-only blocks edits, not moves.
        ShownView shown("abc");
        shown.view.setReadOnly(true);
        QTest::keyClicks(&shown.view, QStringLiteral("x"));
        QTest::keyClick(&shown.view, Qt::Key_Delete);
        QTest::keyClick(&shown.view, Qt::Key_Return);
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("abc"));
        QCOMPARE(shown.view.selectedText(), QStringLiteral("abc"));
    }

    void clipboardCopiesCutsAndPastesExactText()
    {
        // Offsets: a0 b1 CR2 LF3 c4 d5 LF6 e7 f8. Selecting 1 to 6 copies "b", the CR LF, and
        // "cd".
        ShownView shown("ab\r\ncd\nef");
        QClipboard *clipboard = QGuiApplication::clipboard();
        shown.view.select(1, 6);
        QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("b\r\ncd"));
        // Cut removes the selection, CR LF included, leaving "a\nef". The clipboard holds the same
        // text.
        QTest::keyClick(&shown.view, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("a\nef"));
        QCOMPARE(clipboard->text(), QStringLiteral("b\r\ncd"));
        // Pasted text keeps its own breaks.
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&shown.view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("a\nefb\r\ncd"));
        QCOMPARE(shown.view.cursorPosition(), shown.buffer->size());
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("a\nef"));
        // A paste replacing a selection is one step too.
        shown.view.select(0, 1);
        QTest::keyClick(&shown.view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("b\r\ncd\nef"));
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("a\nef"));
    }

    void middleClickPastesTheSelection()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Skipped where QClipboard has no selection mode. The middle click at the left edge of
        // character 5, the space, must insert the selection's text at 5.
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no selection clipboard");
        ShownView shown("hello world");
        clipboard->setText(QStringLiteral("X"), QClipboard::Selection);
        QTest::mouseClick(shown.view.viewport(), Qt::MiddleButton, {}, shown.view.characterRect(5).topLeft());
        QCOMPARE(shown.buffer->toBytes(), QByteArray("helloX world"));
    }

    // What the keys select is offered to a middle click elsewhere, as the
    // mouse's selection is (and as the item editor did).
    void keyboardSelectionFillsTheSelectionClipboard_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("offered");
        QTest::newRow("Shift+Right")
            << Keys{{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}} << QStringLiteral("he");
        QTest::newRow("Shift+End") << Keys{{Qt::Key_End, Qt::ShiftModifier}} << QStringLiteral("hello world");
        QTest::newRow("Shift+Down") << Keys{{Qt::Key_Down, Qt::ShiftModifier}} << QStringLiteral("hello world\r\n");
        QTest::newRow("Ctrl+A") << Keys{{Qt::Key_A, Qt::ControlModifier}} << QStringLiteral("hello world\r\n中文");
    }
    void keyboardSelectionFillsTheSelectionClipboard()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no selection clipboard");
        QFETCH(Keys, keys);
        // The second line's six bytes are the two Chinese characters that the Ctrl+A row expects
        // after "hello world\r\n".
        ShownView shown("hello world\r\n\xe4\xb8\xad\xe6\x96\x87");
        // Seeded with known text, so a press that offered nothing would leave "before" and fail
        // the comparison.
        clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
        shown.press(keys);
        QTEST(clipboard->text(QClipboard::Selection), "offered");
        // A plain move keeps what was offered.
        QTest::keyClick(&shown.view, Qt::Key_Home);
        QTEST(clipboard->text(QClipboard::Selection), "offered");
    }

    // The selection offered for a middle click stays what was selected when
    // the text changes after it, as the item editor's did; one over a million
    // characters is withdrawn instead of copied out at that moment.
    void offeredSelectionOutlivesAnEdit_data()
    {
        // 1024 * 1024 + 1 is one past the limit the comment above names. kept says whether the
        // offer survives replacing the whole text with "X".
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        QTest::newRow("short") << 11 << true;
        QTest::newRow("over a million characters") << 1024 * 1024 + 1 << false;
    }
    void offeredSelectionOutlivesAnEdit()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no selection clipboard");
        QFETCH(int, length);
        QFETCH(bool, kept);
        // All 'a', so the clipboard text converted to Latin-1 can be compared with the bytes
        // directly.
        const QByteArray bytes(length, 'a');
        ShownView shown(bytes);
        QTest::keyClick(&shown.view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(clipboard->text(QClipboard::Selection).toLatin1(), bytes);
        type(&shown.view, QStringLiteral("X"));
        QCOMPARE(shown.buffer->toBytes(), QByteArray("X"));
        QCOMPARE(clipboard->text(QClipboard::Selection).toLatin1(), kept ? bytes : QByteArray());
        // Undo brings the text back but must leave the offer as it was, kept or withdrawn.
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(clipboard->text(QClipboard::Selection).toLatin1(), kept ? bytes : QByteArray());

        // Another text shown in the view leaves the offer as it was too.
        shown.view.select(0, 3);
        // After undo the buffer is all 'a' again. select(0, 3) plus Shift+Right offers four
        // characters, and switching to other must keep that offer.
        QTest::keyClick(&shown.view, Qt::Key_Right, Qt::ShiftModifier);
        TextBuffer other("other");
        shown.view.setBuffer(&other);
        QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("aaaa"));
        shown.view.setBuffer(shown.buffer.get());
    }

    // A right click offers the edits the item editor offered, each enabled
    // only where it can act; picked, they edit the text.
    void contextMenuOffersTheEdits()
    {
        ShownView shown("one two");
        // The clipboard is cleared so paste starts disabled. With no selection and nothing to
        // undo, only select-all is enabled.
        QGuiApplication::clipboard()->clear();
        const QPoint inText = shown.view.characterRect(1).center();
        QMenu *menu = openContextMenu(shown.view, inText);
        QVERIFY(menu);
        QCOMPARE(enabledActions(menu), QStringList{"select-all"});
        menu->close();

        // Selecting "two" (4 to 7) enables cut, copy and delete. Cutting leaves "one " and puts
        // "two" on the clipboard, which enables paste in the next menu, alongside undo.
        shown.view.select(4, 7);
        menu = openContextMenu(shown.view, inText);
        QVERIFY(menu);
        QCOMPARE(enabledActions(menu), (QStringList{"edit-cut", "edit-copy", "edit-delete", "select-all"}));
        pick(menu, QStringLiteral("edit-cut"));
        QCOMPARE(shown.buffer->toBytes(), QByteArray("one "));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("two"));

        menu = openContextMenu(shown.view, inText);
        QVERIFY(menu);
        QCOMPARE(enabledActions(menu), (QStringList{"edit-undo", "edit-paste", "select-all"}));
        pick(menu, QStringLiteral("edit-undo"));
        QCOMPARE(shown.buffer->toBytes(), QByteArray("one two"));

        menu = openContextMenu(shown.view, inText);
        QVERIFY(menu);
        // select-all, then paste, replaces the whole text with the clipboard's "two". After
        // undoing that, redo is enabled and redoes the paste.
        pick(menu, QStringLiteral("select-all"));
        QCOMPARE(shown.view.selectedText(), QStringLiteral("one two"));
        menu = openContextMenu(shown.view, inText);
        QVERIFY(menu);
        pick(menu, QStringLiteral("edit-paste"));
        QCOMPARE(shown.buffer->toBytes(), QByteArray("two"));
        menu = openContextMenu(shown.view, inText);
        QVERIFY(menu);
        pick(menu, QStringLiteral("edit-undo"));
        QCOMPARE(shown.buffer->toBytes(), QByteArray("one two"));
        menu = openContextMenu(shown.view, inText);
        QVERIFY(menu);
        QCOMPARE(enabledActions(menu), (QStringList{"edit-redo", "edit-paste", "select-all"}));
        pick(menu, QStringLiteral("edit-redo"));
        QCOMPARE(shown.buffer->toBytes(), QByteArray("two"));

        // A read-only view offers no edits.
        shown.view.setReadOnly(true);
        // selectAll gives copy something to act on. The edit actions are not enabled, and paste is
        // absent from the menu altogether.
        shown.view.selectAll();
        menu = openContextMenu(shown.view, inText);
        QVERIFY(menu);
        QCOMPARE(enabledActions(menu), (QStringList{"edit-copy", "select-all"}));
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("edit-paste")));
        menu->close();
    }

    void mouseClicksPlaceAndSelect()
    {
        // Offsets: o0 n1 e2, space 3, t4 w5 o6, space 7, t8 ... LF13, then "second" from 14.
        ShownView shown("one two three\nsecond line");
        QWidget *viewport = shown.view.viewport();
        const QPoint inTwo = shown.view.characterRect(5).center();
        // Points a couple of pixels inside a character's top-left fall on its leading edge, so the
        // caret goes before it: 4 here, and a Shift click at 8 selects "two ".
        QTest::mouseClick(viewport, Qt::LeftButton, {}, shown.view.characterRect(4).topLeft() + QPoint(0, 2));
        QCOMPARE(shown.view.cursorPosition(), 4);
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                          shown.view.characterRect(8).topLeft() + QPoint(0, 2));
        QCOMPARE(shown.view.selectedText(), QStringLiteral("two "));
        // A double click selects the word under the point. The single click right after it counts
        // as a third and selects the whole line, its LF included.
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, inTwo);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("two"));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, inTwo);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("one two three\n"));
        // Dragging selects.
        const QPoint secondLine = shown.view.characterRect(16).center();
        // Press at the start of character 14, the first of "second". Then move with the left
        // button held to the centre of character 16, and release; the anchor stays at 14.
        QTest::mousePress(viewport, Qt::LeftButton, {}, shown.view.characterRect(14).topLeft() + QPoint(0, 2));
        QMouseEvent move(QEvent::MouseMove, secondLine, viewport->mapToGlobal(secondLine), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, secondLine);
        QCOMPARE(shown.view.anchorPosition(), 14);
        QCOMPARE(shown.view.cursorPosition(), 16);
    }

    // Held past an edge of the view, a mouse selection keeps growing and the
    // text keeps scrolling (as in the item editor) until the button is let go.
    void mouseSelectionScrollsOnPastTheEdge_data()
    {
        QTest::addColumn<bool>("downwards");
        QTest::newRow("below") << true;
        QTest::newRow("above") << false;
    }
    void mouseSelectionScrollsOnPastTheEdge()
    {
        QFETCH(bool, downwards);
        QByteArray lines;
        for (int i = 0; i < 300; ++i)
            lines += "line " + QByteArray::number(i) + '\n';
        // Three hundred lines, far more than fit. In the upward case the caret goes to the end
        // first, so the view scrolls to the bottom.
        ShownView shown(lines);
        QWidget *viewport = shown.view.viewport();
        if (!downwards)
            shown.view.setCursorPosition(shown.buffer->size());
        const int startScroll = shown.view.verticalScrollBar()->value();
        // Press mid-viewport, then send one move with the button held to 10 pixels past the bottom
        // or top edge.
        const QPoint press(20, viewport->height() / 2);
        const QPoint outside(20, downwards ? viewport->height() + 10 : -10);
        QTest::mousePress(viewport, Qt::LeftButton, {}, press);
        QMouseEvent move(QEvent::MouseMove, outside, viewport->mapToGlobal(outside), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        const int afterMove = shown.view.verticalScrollBar()->value();
        // (value - afterMove) * step >= step * step holds once the bar has moved at least 5 more
        // units in the wanted direction. Example downwards: a change of 5 gives 25 >= 25.
        const int step = downwards ? 5 : -5;
        // No further mouse event: the view goes on by itself.
        QTRY_VERIFY((shown.view.verticalScrollBar()->value() - afterMove) * step >= step * step);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, outside);
        const int released = shown.view.verticalScrollBar()->value();
        const qsizetype selected = shown.view.selectedText().size();
        // After release the bar must be past where it began. Then, over 300 ms, it must stay
        // still, with the selection neither growing nor cleared.
        QVERIFY((released - startScroll) * step > 0);
        QTest::qWait(300);
        QCOMPARE(shown.view.verticalScrollBar()->value(), released);
        QCOMPARE(shown.view.selectedText().size(), selected);
        QVERIFY(shown.view.hasSelection());
    }

    void droppedTextGoesWhereItFalls()
    {
        ShownView shown("one\r\ntwo");
        QWidget *viewport = shown.view.viewport();
        // Offsets: o0 n1 e2 CR3 LF4 t5 w6 o7. A drop just inside character 6 inserts between t and
        // w.
        const QPoint at = shown.view.characterRect(6).topLeft() + QPoint(1, 2);
        QMimeData dropped;
        dropped.setText(QStringLiteral("中\nx"));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(shown.buffer->toBytes(), QByteArray("one\r\nt中\nxwo"));
        // The dropped text stays selected, and one undo takes the whole drop away.
        QCOMPARE(shown.view.selectedText(), QStringLiteral("中\nx"));
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("one\r\ntwo"));

        // Local files are for the window to open, never typed as URLs.
        QMimeData files;
        // Text alone was accepted above. With a local file URL offered next to its text form, the
        // enter event must stay unaccepted.
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.kvel"))});
        files.setText(QStringLiteral("file:///tmp/a.kvel"));
        QDragEnterEvent fileEnter(at, Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &fileEnter);
        QVERIFY(!fileEnter.isAccepted());
    }

    void movingTheSelectionIsOneStep_data()
    {
        QTest::addColumn<qsizetype>("to");
        QTest::addColumn<QByteArray>("expected");
        // Offsets: a0 b1 c2 d3 CR4 LF5 e6 f7 g8. Moving "bc" (1 to 3) to 8 puts it before g, after
        // the CR LF; to 0 puts it first; 2 lies inside the selection and leaves the bytes
        // unchanged.
        QTest::newRow("forward over a CR LF") << qsizetype(8) << QByteArray("ad\r\nefbcg");
        QTest::newRow("back to the start") << qsizetype(0) << QByteArray("bcad\r\nefg");
        QTest::newRow("inside itself") << qsizetype(2) << QByteArray("abcd\r\nefg");
    }
    void movingTheSelectionIsOneStep()
    {
        QFETCH(qsizetype, to);
        ShownView shown("abcd\r\nefg");
        shown.view.select(1, 3);
        shown.view.moveSelectionTo(to);
        QTEST(shown.buffer->toBytes(), "expected");
        // Only a real move is checked to leave the moved text selected. In every row one undo
        // restores the input.
        if (to != 2)
            QCOMPARE(shown.view.selectedText(), QStringLiteral("bc"));
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("abcd\r\nefg"));
    }

    void preeditThenCommitOfChinese()
    {
        // Offsets: a0 b1, the pair at 2 and 3, LF at 4. The preedit's Cursor attribute at 5 puts
        // its caret after the five letters of "zhong".
        ShownView shown("ab\xF0\x9F\x98\x80\ncd");
        shown.view.setCursorPosition(4); // after the pair, at the end of line 0
        const qreal caretX = shown.view.inputMethodQuery(Qt::ImCursorRectangle).toRectF().x();
        QInputMethodEvent composing(QStringLiteral("zhong"), {{QInputMethodEvent::Cursor, 5, 1}});
        QApplication::sendEvent(&shown.view, &composing);
        QCOMPARE(shown.view.preeditText(), QStringLiteral("zhong"));
        QCOMPARE(shown.buffer->toBytes(), QByteArray("ab\xF0\x9F\x98\x80\ncd"));
        // The caret is drawn after the preedit, which stands inline.
        QVERIFY(shown.view.inputMethodQuery(Qt::ImCursorRectangle).toRectF().x() > caretX);
        // The input method still sees the caret at 4, since the preedit is not in the buffer.
        QCOMPARE(shown.view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);

        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中文"));
        QApplication::sendEvent(&shown.view, &commit);
        QCOMPARE(shown.view.preeditText(), QString());
        QCOMPARE(shown.buffer->toBytes(), QByteArray("ab\xF0\x9F\x98\x80中文\ncd"));
        QCOMPARE(shown.view.cursorPosition(), 6);
        QCOMPARE(shown.view.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab😀中文"));
        QCOMPARE(shown.view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 6);
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("ab\xF0\x9F\x98\x80\ncd"));
    }

    void commitReplacesAroundTheCaret()
    {
        ShownView shown("abcd");
        shown.view.setCursorPosition(3);
        QInputMethodEvent commit;
        // The replacement starts two units before the caret at 3 and spans two, so "bc" (1 to 3)
        // becomes the one character and the caret lands after it at 2.
        commit.setCommitString(QStringLiteral("字"), -2, 2);
        QApplication::sendEvent(&shown.view, &commit);
        QCOMPARE(shown.buffer->toBytes(), QByteArray("a字d"));
        QCOMPARE(shown.view.cursorPosition(), 2);
    }

    // Positions, surrounding text and selection count UTF-16 units of the
    // caret's line, never of the whole text, with a surrogate pair before
    // the caret and an anchor on another line.
    void inputMethodQueriesAgreeOnTheLine_data()
    {
        QTest::addColumn<qsizetype>("anchor");
        QTest::addColumn<qsizetype>("position");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("anchorColumn");
        QTest::addColumn<QString>("selected");
        // Columns count from the caret line's start. An anchor on the line before clamps to column
        // 0, and one on the line after clamps to column 4, the line's end. The selection reported
        // is only the part inside the caret's line.
        QTest::newRow("caret after the pair") << qsizetype(7) << qsizetype(7) << 3 << 3 << QString();
        QTest::newRow("selection in the line") << qsizetype(5) << qsizetype(8) << 4 << 1 << QStringLiteral("😀x");
        QTest::newRow("anchor on the line before") << qsizetype(1) << qsizetype(7) << 3 << 0 << QStringLiteral("c😀");
        QTest::newRow("anchor on the line after") << qsizetype(10) << qsizetype(7) << 3 << 4 << QStringLiteral("x");
    }
    void inputMethodQueriesAgreeOnTheLine()
    {
        QFETCH(qsizetype, anchor);
        QFETCH(qsizetype, position);
        ShownView shown("ab\r\nc\xF0\x9F\x98\x80x\nlast");
        shown.view.select(anchor, position);
        QCOMPARE(shown.view.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("c😀x"));
        QTEST(shown.view.inputMethodQuery(Qt::ImCursorPosition).toInt(), "cursor");
        QTEST(shown.view.inputMethodQuery(Qt::ImAnchorPosition).toInt(), "anchorColumn");
        QTEST(shown.view.inputMethodQuery(Qt::ImCurrentSelection).toString(), "selected");
        // The caret's rectangle lies inside the view and starts one line height below the
        // viewport's top, on the second line.
        const QRect caret = shown.view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(shown.view.rect().contains(caret.center()));
        QCOMPARE(caret.top(), shown.view.viewport()->y() + shown.view.lineHeight());
    }

    void accessibleTextAnswersFromTheBuffer()
    {
        // Offsets: "one two" 0 to 6, CR7 LF8, 中9 文10, space 11, x12, pair 13 to 14, y15, LF16,
        // "end" 17 to 19, for 20 units in all.
        ShownView shown("one two\r\n中文 x\xF0\x9F\x98\x80y\nend");
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&shown.view);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().editable);
        QVERIFY(accessible->state().multiLine);
        QAccessibleTextInterface *text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), shown.buffer->size());
        QCOMPARE(text->text(4, 11), QStringLiteral("two\r\n中文"));

        // Down goes from 0 to 9, the second line's start, and Shift+Right selects 中, 9 to 10.
        QTest::keyClick(&shown.view, Qt::Key_Down);
        QTest::keyClick(&shown.view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(text->cursorPosition(), 10);
        QCOMPARE(text->selectionCount(), 1);
        int start = -1, end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(QPair(start, end), QPair(9, 10));

        // The line at 10 spans 9 to 17, its LF included, and the line before keeps its CR LF.
        // Offset 14, the pair's low half, yields the whole pair, 13 to 15.
        QCOMPARE(text->textAtOffset(10, QAccessible::LineBoundary, &start, &end), QStringLiteral("中文 x😀y\n"));
        QCOMPARE(QPair(start, end), QPair(9, 17));
        QCOMPARE(text->textBeforeOffset(10, QAccessible::LineBoundary, &start, &end), QStringLiteral("one two\r\n"));
        QCOMPARE(text->textAfterOffset(10, QAccessible::LineBoundary, &start, &end), QStringLiteral("end"));
        QCOMPARE(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), QStringLiteral("two"));
        QCOMPARE(QPair(start, end), QPair(4, 7));
        QCOMPARE(text->textAtOffset(14, QAccessible::CharBoundary, &start, &end), QStringLiteral("😀"));
        QCOMPARE(QPair(start, end), QPair(13, 15));
        QCOMPARE(text->textAtOffset(15, QAccessible::CharBoundary, &start, &end), QStringLiteral("y"));

        // A character's rectangle is where the view draws it, and back.
        const QRect second = text->characterRect(1);
        // offsetAtPoint just inside character 1's top-left gives 1 back. Character 10, on the
        // second line, lies lower.
        QVERIFY(second.width() > 0);
        QCOMPARE(text->offsetAtPoint(second.topLeft() + QPoint(1, 2)), 1);
        QVERIFY(text->characterRect(10).top() > second.top());

        // Sets selection number 0 to offsets 0 to 3, "one".
        text->setSelection(0, 0, 3);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("one"));
        QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
        QVERIFY(editable);
        // "ONE" keeps the length, and inserting "!" at 3 moves everything after by one, so the CR
        // now sits at 8 and its LF at 9.
        editable->replaceText(0, 3, QStringLiteral("ONE"));
        editable->insertText(3, QStringLiteral("!"));
        editable->deleteText(8, 9); // the CR of a CR LF takes its LF with it
        QCOMPARE(shown.buffer->toBytes(), QByteArray("ONE! two中文 x\xF0\x9F\x98\x80y\nend"));
    }

    void accessibleEventsCarryTheChange()
    {
        // The handler is global, so it is removed on both ways out, the skip and the normal end.
        QAccessible::installUpdateHandler(recordAccessibleEvent);
        QAccessible::setActive(true);
        // A desktop's accessibility bus answers from the event loop.
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 1000)) {
            QAccessible::installUpdateHandler(nullptr);
            QSKIP("no accessibility on this platform");
        }
        ShownView shown("hello\nworld");
        // Events from building the view are cleared first. Moving the caret to 6, the start of
        // "world", must then raise TextCaretMoved.
        seenEvents().clear();
        shown.view.setCursorPosition(6);
        QVERIFY(seenEvents().contains(QAccessible::TextCaretMoved));
        // 中 goes in at 6. Selecting 1 to 8 then covers "ello", the LF, 中 and w. Delete reports
        // that text removed at 1, undo reports it inserted, and redo removed again.
        type(&shown.view, QStringLiteral("中"));
        QCOMPARE(lastChange().position, 6);
        QCOMPARE(lastChange().inserted, QStringLiteral("中"));
        shown.view.select(1, 8);
        QTest::keyClick(&shown.view, Qt::Key_Delete);
        QCOMPARE(lastChange().position, 1);
        QCOMPARE(lastChange().removed, QStringLiteral("ello\n中w"));
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(lastChange().position, 1);
        QCOMPARE(lastChange().inserted, QStringLiteral("ello\n中w"));
        QTest::keyClick(&shown.view, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(lastChange().removed, QStringLiteral("ello\n中w"));
        QAccessible::installUpdateHandler(nullptr);
    }

    void highlightsFollowEditsAndPaintOnlyWhereVisible()
    {
        QByteArray bytes;
        // 2000 lines of "an apple\n", 9 bytes each. The runs mark "apple" at byte i*9 + 3, five
        // bytes long.
        for (int i = 0; i < 2000; ++i)
            bytes += "an apple\n";
        ShownView shown(bytes);
        std::vector<TextView::ByteRun> runs;
        for (int i = 0; i < 2000; ++i)
            runs.push_back({i * 9 + 3, 5});
        shown.view.setHighlights(runs);
        // 中 is three UTF-8 bytes, so every mark moves by 3: the first to 6, the last to 1999*9 +
        // 6.
        type(&shown.view, QStringLiteral("中")); // 3 bytes before every mark
        QCOMPARE(shown.view.highlights().size(), std::size_t(2000));
        QCOMPARE(shown.view.highlights()[0].start, 6);
        QCOMPARE(shown.view.highlights()[1999].start, 1999 * 9 + 6);
        // Offsets are characters here, with 中 counting one, so 4 to 6 is "ap", bytes 6 to 8, the
        // first mark's start. A mark the deletion cuts into is dropped. The next mark, at 9 + 3,
        // moves forward 3 and back 2.
        shown.view.select(4, 6); // into the first mark
        QTest::keyClick(&shown.view, Qt::Key_Delete);
        QCOMPARE(shown.view.highlights().size(), std::size_t(1999));
        QCOMPARE(shown.view.highlights()[0].start, 9 + 3 + 3 - 2);
        // Repainting the whole widget must still lay out only the lines that fit, plus one, not
        // all 2000.
        shown.view.repaint();
        QVERIFY(shown.view.cachedLayoutCount()
                <= std::size_t(shown.view.viewport()->height() / shown.view.lineHeight() + 1));
    }

    // The window shows its items in the view, whose edits reach the item
    // and the document, and each item keeps its caret and its undo history
    // across switches.
    void documentWindowShowsItemsInTheView()
    {
        FakePrompts prompts;
        // The window is built over prompts from FakePrompts. It opens on an item whose bytes the
        // view shows as "DefaultText\r\n".
        DocumentWindow window(prompts.prompts());
        window.resize(800, 500);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TextView *view = window.textView();
        QVERIFY(view);
        QVERIFY(view->isVisible());
        QCOMPARE(view->buffer()->toBytes(), QByteArray("DefaultText\r\n"));
        view->setFocus();
        QVERIFY(view->hasFocus());
        // End goes to 11, before the CR LF. Typing there shows in the model's item 0 and marks the
        // document modified.
        QTest::keyClick(view, Qt::Key_End);
        type(view, QStringLiteral("一"));
        QCOMPARE(window.model().text(0).text(), QStringLiteral("DefaultText一\r\n"));
        QVERIFY(window.document().isModified());

        // A second item is added and made current, so the view switches to its buffer. Return at
        // its end adds an LF, the break that text uses.
        QVERIFY(window.model().addItem(QStringLiteral("second"), QStringLiteral("a\nb")));
        window.model().setCurrentPosition(1);
        QCOMPARE(view->buffer()->toBytes(), QByteArray("a\nb"));
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(window.model().text(1).text(), QStringLiteral("a\nb\n"));

        // Back on item 0, the caret is where it was left, at 12, after the typed character, and
        // its undo history still holds that typing. Undoing it leaves the second item's edit in
        // the packed document.
        window.model().setCurrentPosition(0);
        QCOMPARE(view->cursorPosition(), 12);
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(window.model().text(0).text(), QStringLiteral("DefaultText\r\n"));
        QVERIFY(window.document().pack().contains("a\nb\n"));
        // Tab is typed, not a move to the next control.
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(view->hasFocus());
        QCOMPARE(window.model().text(0).text(), QStringLiteral("DefaultText\t\r\n"));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot. The moc
// include supplies the Q_OBJECT code for this class, defined in the .cpp.
QTEST_MAIN(TestTextView)
#include "tst_textview.moc"
