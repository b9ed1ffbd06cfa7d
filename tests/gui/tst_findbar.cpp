// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelFormat.h"
#include "gui/DocumentWindow.h"
#include "gui/FindBar.h"
#include "gui/FindResultsPanel.h"
#include "gui/TextEditor.h"
#include "gui/MainWindow.h"
#include "support/FakePrompts.h"
#include "support/TestFiles.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using Items = KvelFormat::Items;

char *toString(const TextEditor::Place &place)
{
    return QTest::toString(QStringLiteral("%1:%2").arg(place.line).arg(place.column));
}

namespace {

// Items with every kind of line break; "foo" stands in three of them.
Items breakItems()
{
    return {{QStringLiteral("none"), QStringLiteral("nothing here\r\n")},
            {QStringLiteral("crlf"), QStringLiteral("x foo\r\n\r\nfoo\r\n")},
            {QStringLiteral("edited"), QStringLiteral("foo stored\r\n")},
            {QStringLiteral("mixed"), QStringLiteral("a\rb\nfoo\r\nc\r\rfoo foo")}};
}

using Place = TextEditor::Place;

// What a hit's location selects in the editor after activation: the hit's
// line (from 1) and where the match starts.
struct Shown {
    QString item;
    int line;
    Place start;
};

} // namespace

class TestFindBar : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakePrompts> fakePrompts;
    std::unique_ptr<MainWindow> w;

    QString file(const QString &name, const Items &items)
    {
        const QString path = m_dir.filePath(name);
        writeAll(path, KvelFormat::pack(items));
        return path;
    }

    // The main window, active, with one document opened from the items;
    // the first item is shown and the editor has the focus.
    DocumentWindow *open(const Items &items, const QString &name = QStringLiteral("f.kvel"))
    {
        w->show();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        DocumentWindow *doc = w->openFile(file(name, items));
        doc->textEditor().widget()->setFocus();
        return doc;
    }

    static QWidget *focused() { return QApplication::focusWidget(); }

    // Types into whatever has the focus, as a user would.
    static void type(const QString &text) { QTest::keyClicks(focused(), text); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(focused(), key, modifiers); }

    static FindBar *bar(DocumentWindow *doc) { return doc->findBar(); }
    static TextEditor &editor(DocumentWindow *doc) { return doc->textEditor(); }
    static Place selectionStart(const DocumentWindow *doc)
    {
        const Place anchor = doc->textEditor().anchor(), cursor = doc->textEditor().cursor();
        return std::tie(anchor.line, anchor.column) < std::tie(cursor.line, cursor.column) ? anchor : cursor;
    }

    static void waitForFindAll(DocumentWindow *doc) { QTRY_VERIFY(!doc->resultsPanel()->findAll().isRunning()); }

    static void clickRow(QListView *list, int row)
    {
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<QSettings> settings;

private Q_SLOTS:
    void init()
    {
        fakePrompts = std::make_unique<FakePrompts>();
        const QString settingsPath = m_settingsDir.filePath(QStringLiteral("settings.ini"));
        QFile::remove(settingsPath);
        settings = std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
        w = std::make_unique<MainWindow>(fakePrompts->appPrompts(), *settings);
    }
    void cleanup()
    {
        fakePrompts->answers = {MessageAnswer::No, MessageAnswer::No, MessageAnswer::No};
        w.reset();
        settings.reset();
        fakePrompts.reset();
    }

    // Ctrl+F, typing, Enter and Shift+Enter through the end with a beep, Esc.
    void findsNextAndPreviousWithWrapAndBeep()
    {
        DocumentWindow *doc = open({{QStringLiteral("a"), QStringLiteral("ab\r\nAB ab\r\n")}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QCOMPARE(focused(), bar->findField());

        type(QStringLiteral("ab")); // matches at 1:0, 2:0 and 2:3
        QCOMPARE(selectionStart(doc), Place(0, 0));
        QCOMPARE(editor(doc).selectedText(), QStringLiteral("ab"));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("第 1 处，共 3 处"));
        QCOMPARE(editor(doc).marks().size(), 3);

        const QList<std::tuple<Qt::KeyboardModifiers, Place, int, QString>> steps = {
            {Qt::NoModifier, Place(1, 0), 0, QStringLiteral("第 2 处，共 3 处")},
            {Qt::NoModifier, Place(1, 3), 0, QStringLiteral("第 3 处，共 3 处")},
            {Qt::NoModifier, Place(0, 0), 1, QStringLiteral("第 1 处，共 3 处")},    // past the end: wraps, beeps
            {Qt::ShiftModifier, Place(1, 3), 2, QStringLiteral("第 3 处，共 3 处")}, // before the start: wraps back
            {Qt::ShiftModifier, Place(1, 0), 2, QStringLiteral("第 2 处，共 3 处")},
        };
        for (const auto &[modifiers, start, beeps, count] : steps) {
            press(Qt::Key_Return, modifiers);
            QCOMPARE(selectionStart(doc), start);
            QCOMPARE(fakePrompts->beeps, beeps);
            QCOMPARE(bar->countLabel()->text(), count);
        }
        QCOMPARE(focused(), bar->findField()); // Enter stays in the field

        press(Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(focused(), editor(doc).widget());
        QVERIFY(editor(doc).marks().isEmpty());
        QVERIFY(!editor(doc).isModified());
    }

    // A loaded item is searched in its stored bytes until it is edited, in
    // its document once typed in, and in its bytes again after undo brings
    // back the loaded text: each time the match is selected where it stands.
    // Every match on screen is marked, wherever the text is scrolled to, in
    // a text whose lines are full of matches: the marks the lines above the
    // screen could take never leave the screen without any.
    void marksTheMatchesOnScreenWhereverScrolled_data()
    {
        QTest::addColumn<double>("scrolledTo");
        QTest::newRow("top") << 0.0;
        QTest::newRow("middle") << 0.5;
        QTest::newRow("end") << 1.0;
    }
    void marksTheMatchesOnScreenWhereverScrolled()
    {
        QFETCH(double, scrolledTo);
        const QString line(100, u'a');
        DocumentWindow *doc = open({{QStringLiteral("a"), (line + QStringLiteral("\r\n")).repeated(2000)}});
        press(Qt::Key_F, Qt::ControlModifier);
        type(QStringLiteral("a"));
        QTRY_COMPARE(bar(doc)->countLabel()->text(), QStringLiteral("第 1 处，共 200,000 处"));
        QScrollBar *scroll = editor(doc).verticalScrollBar();
        scroll->setValue(int(scroll->maximum() * scrolledTo));
        const auto [first, last] = editor(doc).visibleLines();
        QVERIFY(last > first + 5);
        const auto markedLine = [&](qsizetype lineNumber) {
            int marks = 0;
            for (const auto &[start, end] : editor(doc).marks())
                marks += start.line == lineNumber;
            return marks;
        };
        QTRY_COMPARE(markedLine(first), 100);
        // (line 2000 is the empty one after the last break; the screen ends
        // inside the lines, and what lies right of it is the margin's)
        QVERIFY(markedLine(std::min<qsizetype>(last, 1999)) > 0);
    }

    void findsInTheLoadedEditedAndUndoneText()
    {
        DocumentWindow *doc = open({{QStringLiteral("a"), QStringLiteral("中文 ab\r\nx\rAB\nab")}});
        TextEditor &editor = doc->textEditor();
        QVERIFY(editor.shownItem()->storedSlice());
        type(QStringLiteral("zz"));
        QVERIFY(!editor.shownItem()->storedSlice());
        press(Qt::Key_F, Qt::ControlModifier);
        type(QStringLiteral("ab"));
        QCOMPARE(selectionStart(doc), Place(0, 5)); // from the caret after "zz"
        QCOMPARE(editor.selectedText(), QStringLiteral("ab"));

        press(Qt::Key_Escape);
        press(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(editor.shownItem()->storedSlice());
        editor.moveToEnd();
        press(Qt::Key_F, Qt::ControlModifier);
        type(QStringLiteral("ab")); // from the end: round to the first
        QCOMPARE(selectionStart(doc), Place(0, 3));
        QCOMPARE(fakePrompts->beeps, 0);
        editor.setCursor({1, 0});
        bar(doc)->findField()->selectAll();
        type(QStringLiteral("AB"));
        QCOMPARE(selectionStart(doc), Place(2, 0)); // after the CR LF and the lone CR
        QCOMPARE(bar(doc)->countLabel()->text(), QStringLiteral("第 2 处，共 3 处"));
    }

    // Ctrl+F, then Ctrl+H: the bar grows for its replace row, so no field
    // is squeezed and an underscore typed into one shows.
    void theReplaceRowGetsItsHeight()
    {
        DocumentWindow *doc = open({{QStringLiteral("a"), QStringLiteral("ab\r\n")}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_F, Qt::ControlModifier);
        const int findOnly = bar->height();
        press(Qt::Key_H, Qt::ControlModifier);
        QVERIFY(bar->isReplaceShown());
        QVERIFY(bar->height() > findOnly);
        for (QLineEdit *field : {bar->findField(), bar->replaceField()})
            QVERIFY2(field->height() >= field->sizeHint().height(), qPrintable(QString::number(field->height())));
        // A lone underscore against a lone space: nothing else moves.
        QLineEdit *field = bar->replaceField();
        field->setText(QStringLiteral(" "));
        const QImage space = field->grab().toImage();
        field->setText(QStringLiteral("_"));
        QVERIFY(field->grab().toImage() != space);

        press(Qt::Key_F, Qt::ControlModifier); // back to finding only
        QVERIFY(!bar->isReplaceShown());
        QCOMPARE(bar->height(), findOnly);
    }

    // Text that stops matching leaves no old match selected, so Ctrl+H
    // keeps what was typed instead of taking the old match.
    void aTextThatStopsMatchingLeavesNoMatchSelected()
    {
        DocumentWindow *doc = open({{QStringLiteral("a"), QStringLiteral("x abc\r\n")}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_F, Qt::ControlModifier);
        type(QStringLiteral("abc"));
        QCOMPARE(editor(doc).selectedText(), QStringLiteral("abc"));
        type(QStringLiteral("d"));
        QVERIFY(editor(doc).selectedText().isEmpty());
        QCOMPARE(editor(doc).cursor(), Place(0, 2));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("找不到"));
        press(Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(bar->findField()->text(), QStringLiteral("abcd"));
        press(Qt::Key_Backspace);
        QCOMPARE(bar->findField()->text(), QString()); // Ctrl+H selected the field's text
        type(QStringLiteral("abc"));
        QCOMPARE(selectionStart(doc), Place(0, 2));
        QCOMPARE(editor(doc).selectedText(), QStringLiteral("abc"));
    }

    void options_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("boxes"); // c match case, w whole word, r regular expression
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("selected");
        QTest::newRow("case ignored") << "Foo foo FOO"
                                      << "foo"
                                      << ""
                                      << "第 1 处，共 3 处"
                                      << "Foo";
        QTest::newRow("match case") << "Foo foo FOO"
                                    << "foo"
                                    << "c"
                                    << "第 1 处，共 1 处"
                                    << "foo";
        QTest::newRow("whole word") << "food foo_ foo."
                                    << "foo"
                                    << "w"
                                    << "第 1 处，共 1 处"
                                    << "foo";
        QTest::newRow("regular expression") << "a1 b22 c333"
                                            << "[a-z]\\d{2,}"
                                            << "r"
                                            << "第 1 处，共 2 处"
                                            << "b22";
        QTest::newRow("regex with case and whole word") << "Ab ab abc"
                                                        << "a."
                                                        << "cwr"
                                                        << "第 1 处，共 1 处"
                                                        << "ab";
        QTest::newRow("nothing found") << "abc"
                                       << "xyz"
                                       << ""
                                       << "找不到"
                                       << "";
    }

    void options()
    {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, boxes);
        QFETCH(QString, count);
        QFETCH(QString, selected);
        DocumentWindow *doc = open({{QStringLiteral("a"), text}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_F, Qt::ControlModifier);
        for (const auto &[flag, box] :
             {std::pair{u'c', bar->caseBox()}, std::pair{u'w', bar->wholeWordBox()}, std::pair{u'r', bar->regexBox()}})
            if (boxes.contains(flag))
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        bar->findField()->setFocus();
        type(find);
        QCOMPARE(bar->countLabel()->text(), count);
        QCOMPARE(editor(doc).selectedText(), selected);
    }

    // A malformed expression says what is wrong, finds nothing and beeps on
    // Enter; the panel says the same. Nothing crashes, nothing changes.
    void malformedExpressionIsShownInChinese()
    {
        DocumentWindow *doc = open({{QStringLiteral("a"), QStringLiteral("(ab [a-")}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::mouseClick(bar->regexBox(), Qt::LeftButton, {}, QPoint(4, bar->regexBox()->height() / 2));
        bar->findField()->setFocus();
        type(QStringLiteral("(ab"));
        QVERIFY2(bar->countLabel()->text().startsWith(QStringLiteral("正则表达式有误：")),
                 qPrintable(bar->countLabel()->text()));
        QVERIFY(editor(doc).marks().isEmpty());
        press(Qt::Key_Return);
        QCOMPARE(fakePrompts->beeps, 1);
        QCOMPARE(doc->resultsPanel()->summaryLabel()->text(), bar->countLabel()->text());
        QCOMPARE(doc->resultsPanel()->results()->rowCount(), 0);

        bar->findField()->setText(QStringLiteral("\\(ab"));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("第 1 处，共 1 处"));
        waitForFindAll(doc);
        QCOMPARE(doc->resultsPanel()->summaryLabel()->text(), QStringLiteral("1 项中共 1 处"));
    }

    // An expression the engine gives up on for a line (its match limit) is
    // said to be too complex, never "找不到"; the other lines are searched.
    void anExpressionTooComplexForALineSaysSo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("summary");
        const QString hopeless = QString(30, u'a') + QStringLiteral("b");
        QTest::newRow("gives up on one line, finds the next")
            << hopeless + QStringLiteral("\naaa\n") << QStringLiteral("第 1 处，共 ≥ 1 处，表达式过于复杂")
            << QStringLiteral("aaa") << QStringLiteral("1 项中共 ≥ 1 处，表达式过于复杂");
        QTest::newRow("gives up on the only line")
            << hopeless << QStringLiteral("表达式过于复杂") << QString() << QStringLiteral("表达式过于复杂");
    }
    void anExpressionTooComplexForALineSaysSo()
    {
        QFETCH(QString, text);
        QFETCH(QString, count);
        QFETCH(QString, selected);
        QFETCH(QString, summary);
        DocumentWindow *doc = open({{QStringLiteral("a"), text}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::mouseClick(bar->regexBox(), Qt::LeftButton, {}, QPoint(4, bar->regexBox()->height() / 2));
        bar->findField()->setFocus();
        type(QStringLiteral("(a+)+$"));
        QTRY_COMPARE(bar->countLabel()->text(), count);
        QCOMPARE(editor(doc).selectedText(), selected);
        waitForFindAll(doc);
        QCOMPARE(doc->resultsPanel()->summaryLabel()->text(), summary);
    }

    // 全部替换 whose result would be larger than an import may be is refused
    // with a message before anything changes.
    void replaceAllRefusesATooLargeResult()
    {
        const QString stored = QStringLiteral("a\r\n").repeated(2200);
        DocumentWindow *doc = open({{QStringLiteral("a"), stored}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_H, Qt::ControlModifier);
        type(QStringLiteral("a"));
        bar->replaceField()->setText(QString(32000, u'x')); // 2,200 times: 70 MB
        QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);

        QCOMPARE(fakePrompts->messages.size(), 1);
        QCOMPARE(fakePrompts->messages[0].text,
                 QStringLiteral("全部替换后，此项的内容将大于 64 MB（导入内容的上限），所以没有替换任何内容。"));
        QCOMPARE(fakePrompts->messages[0].title, QStringLiteral("全部替换"));
        QCOMPARE(fakePrompts->messages[0].style, MessageStyle::WarningOk);
        QCOMPARE(doc->model().text(0).text(), stored);
        QVERIFY(!editor(doc).isModified());
        QVERIFY(!editor(doc).isUndoAvailable());
    }

    // Many matches on many lines, some lines with several: one Ctrl+Z brings
    // back the whole text, every line break included, and Ctrl+Y the
    // replacement.
    void replaceAllOfManyLinesIsUndoneByOneKey()
    {
        const QString stored = QStringLiteral("a b a\r\nno\nab\r").repeated(300) + QStringLiteral("a");
        DocumentWindow *doc = open({{QStringLiteral("a"), stored}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_H, Qt::ControlModifier);
        type(QStringLiteral("a"));
        QTest::mouseClick(bar->replaceField(), Qt::LeftButton);
        type(QStringLiteral("<bb>"));
        QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
        ItemText &item = doc->model().text(0);
        QString replaced = stored;
        replaced.replace(u'a', QStringLiteral("<bb>"));
        QCOMPARE(item.text(), replaced);
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("已替换 901 处"));

        editor(doc).widget()->setFocus();
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(item.text(), stored);
        QVERIFY(!editor(doc).isUndoAvailable());
        QVERIFY(!editor(doc).isModified());
        press(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(item.text(), replaced);
    }

    // Ctrl+H, 全部替换, then Ctrl+Z in the editor takes every replacement back
    // at once and the item's exact stored text returns.
    void replaceAllIsOneUndoStep()
    {
        const QString stored = QStringLiteral("foo one\r\nnothing\nfoo foo\rlast\r\n");
        DocumentWindow *doc = open({{QStringLiteral("a"), stored}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_H, Qt::ControlModifier);
        QVERIFY(bar->replaceField()->isVisible());
        type(QStringLiteral("FOO"));
        QTest::mouseClick(bar->replaceField(), Qt::LeftButton);
        type(QStringLiteral("bar"));
        QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);

        ItemText &item = doc->model().text(0);
        QCOMPARE(item.text(), QStringLiteral("bar one\r\nnothing\nbar bar\rlast\r\n"));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("已替换 3 处"));
        QVERIFY(editor(doc).isModified());

        editor(doc).widget()->setFocus();
        press(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(item.text(), stored);
        QVERIFY(!editor(doc).isUndoAvailable());
        QVERIFY(!editor(doc).isModified());
        QCOMPARE(fakePrompts->beeps, 0);
    }

    // Enter in the replacement field replaces the selected match and moves
    // on; a replace marks the text changed like typing, so closing asks.
    void replaceReplacesTheSelectedMatchAndMovesOn()
    {
        DocumentWindow *doc = open({{QStringLiteral("a"), QStringLiteral("foo x foo\r\nfoo")}});
        FindBar *bar = doc->findBar();
        press(Qt::Key_H, Qt::ControlModifier);
        type(QStringLiteral("foo"));
        QTest::mouseClick(bar->replaceField(), Qt::LeftButton);
        type(QStringLiteral("y"));
        press(Qt::Key_Return);
        QCOMPARE(doc->model().text(0).text(), QStringLiteral("y x foo\r\nfoo"));
        QCOMPARE(selectionStart(doc), Place(0, 4));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("第 1 处，共 2 处"));
        QTest::mouseClick(bar->replaceButton(), Qt::LeftButton);
        QTest::mouseClick(bar->replaceButton(), Qt::LeftButton);
        QCOMPARE(doc->model().text(0).text(), QStringLiteral("y x y\r\ny"));
        QCOMPARE(bar->countLabel()->text(), QStringLiteral("找不到"));
        QTest::mouseClick(bar->replaceButton(), Qt::LeftButton); // nothing left: a beep
        QCOMPARE(fakePrompts->beeps, 1);

        fakePrompts->answers << MessageAnswer::Cancel;
        QVERIFY(!w->close());
        QCOMPARE(fakePrompts->messages.size(), 1);
        QCOMPARE(fakePrompts->messages[0].title, QStringLiteral("保存文件"));
    }

    // Find in every item: stored items, one shown and edited through the
    // keyboard; CR LF and mixed breaks. Activating each hit (click or
    // Enter) makes its item current and selects "foo" on the hit's line.
    void findAllActivatesEveryHit()
    {
        DocumentWindow *doc = open(breakItems());
        doc->model().setCurrentPosition(2);
        editor(doc).widget()->setFocus();
        editor(doc).moveToStart();
        type(QStringLiteral("one"));
        press(Qt::Key_Return);
        type(QStringLiteral("Foo two"));
        press(Qt::Key_Return); // "one / Foo two / foo stored"

        press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        FindResultsPanel *panel = doc->resultsPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(focused(), doc->findBar()->findField());
        type(QStringLiteral("foo"));
        waitForFindAll(doc);
        QCOMPARE(panel->summaryLabel()->text(), QStringLiteral("3 项中共 7 处"));

        const QList<Shown> expected = {
            {QStringLiteral("crlf"), 1, {0, 2}},   {QStringLiteral("crlf"), 3, {2, 0}},
            {QStringLiteral("edited"), 2, {1, 0}}, {QStringLiteral("edited"), 3, {2, 0}},
            {QStringLiteral("mixed"), 3, {2, 0}},  {QStringLiteral("mixed"), 6, {5, 0}},
            {QStringLiteral("mixed"), 6, {5, 4}},
        };
        QListView *list = panel->list();
        QCOMPARE(list->model()->rowCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row) {
            const QModelIndex hit = list->model()->index(row, 0);
            QCOMPARE(hit.data(FindAllResults::ItemNameRole).toString(), expected[row].item);
            QCOMPARE(hit.data(FindAllResults::LineNumberRole).toInt(), expected[row].line);
            if (row % 2 == 0) {
                clickRow(list, row);
            } else { // from the previous row by keyboard
                press(Qt::Key_Down);
                press(Qt::Key_Return);
            }
            QCOMPARE(doc->model().currentName(), expected[row].item);
            QCOMPARE(doc->itemList()->currentIndex().row(), doc->model().currentPosition());
            QCOMPARE(selectionStart(doc), expected[row].start);
            QCOMPARE(editor(doc).selectedText().toLower(), QStringLiteral("foo"));
            QCOMPARE(selectionStart(doc).line + 1, expected[row].line);
            QCOMPARE(focused(), row % 2 == 0 ? static_cast<QWidget *>(list) : editor(doc).widget());
            QVERIFY(editor(doc).viewport()->rect().contains(editor(doc).cursorRect()));
        }

        // Editing the shown item searches again.
        press(Qt::Key_Return);
        editor(doc).moveToEnd();
        type(QStringLiteral(" foo"));
        QTRY_COMPARE(panel->summaryLabel()->text(), QStringLiteral("3 项中共 8 处"));
        list->setFocus();
        press(Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
    }

    // A click or an arrow key shows a hit and leaves the focus in the
    // results; Enter or a double click goes to the editor. Enter right after
    // a click never types into the item.
    void theResultsAreWalkedAndEnterGoesToTheEditor()
    {
        DocumentWindow *doc = open(breakItems());
        press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        type(QStringLiteral("foo"));
        waitForFindAll(doc);
        QListView *list = doc->resultsPanel()->list();
        const auto shows = [&](const QString &item, Place start) {
            return doc->model().currentName() == item && selectionStart(doc) == start
                && editor(doc).selectedText() == u"foo";
        };

        clickRow(list, 0);
        QVERIFY(shows(QStringLiteral("crlf"), {0, 2}));
        QCOMPARE(focused(), list);
        press(Qt::Key_Down);
        QVERIFY(shows(QStringLiteral("crlf"), {2, 0}));
        press(Qt::Key_Down);
        QVERIFY(shows(QStringLiteral("edited"), {0, 0}));
        QCOMPARE(focused(), list);
        press(Qt::Key_Up);
        QVERIFY(shows(QStringLiteral("crlf"), {2, 0}));

        press(Qt::Key_Return);
        QCOMPARE(focused(), editor(doc).widget());
        QVERIFY(shows(QStringLiteral("crlf"), {2, 0}));
        QCOMPARE(doc->model().text(1).text(), QStringLiteral("x foo\r\n\r\nfoo\r\n"));

        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        list->scrollTo(last);
        const QPoint at = list->visualRect(last).center();
        // A double click as the window system delivers it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(focused(), list);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(shows(QStringLiteral("mixed"), {5, 4}));
        QCOMPARE(focused(), editor(doc).widget());
        QVERIFY(!editor(doc).isUndoAvailable());
    }

    // Every way of searching, then closing: no question, the same bytes.
    void closingAfterSearchingAsksNothingAndKeepsTheBytes()
    {
        DocumentWindow *doc = open(breakItems(), QStringLiteral("keep.kvel"));
        const QString path = doc->document().path();
        const QByteArray before = readAll(path);
        press(Qt::Key_F, Qt::ControlModifier);
        type(QStringLiteral("foo"));
        press(Qt::Key_Return);
        press(Qt::Key_Return, Qt::ShiftModifier);
        press(Qt::Key_Escape);
        press(Qt::Key_H, Qt::ControlModifier);
        type(QStringLiteral("oo"));
        press(Qt::Key_Return);
        press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        type(QStringLiteral("o"));
        waitForFindAll(doc);
        for (int row = 0; row < doc->resultsPanel()->results()->rowCount(); ++row)
            clickRow(doc->resultsPanel()->list(), row);
        for (int position = 0; position < doc->model().count(); ++position)
            QVERIFY(!doc->model().text(position).isEdited());
        QVERIFY(!editor(doc).isUndoAvailable());

        QVERIFY(w->close());
        QVERIFY(fakePrompts->messages.isEmpty());
        QCOMPARE(readAll(path), before);
    }

    // Closed, the bar and the panel leave the editor exactly where the
    // window's layout puts it; open, they take the bottom of its place.
    void barAndPanelTakeTheEditorsBottomOnlyWhileShown()
    {
        DocumentWindow *doc = open(breakItems());
        const QRect designed = editor(doc).widget()->geometry();

        press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        const QRect bar = doc->findBar()->geometry(), panel = doc->resultsPanel()->geometry();
        QCOMPARE(editor(doc).widget()->geometry().top(), designed.top());
        QCOMPARE(bar.top(), editor(doc).widget()->geometry().bottom() + 1);
        QCOMPARE(panel.top(), bar.bottom() + 1);
        QCOMPARE(panel.bottom(), designed.bottom());
        QCOMPARE(bar.left(), designed.left());
        QCOMPARE(panel.width(), designed.width());

        press(Qt::Key_Escape);
        doc->resultsPanel()->list()->setFocus();
        press(Qt::Key_Escape);
        QCOMPARE(editor(doc).widget()->geometry(), designed);
        QCOMPARE(focused(), editor(doc).widget());
    }

    // The new entries follow the old ones, and no key means two things.
    void menuEntriesAndShortcuts()
    {
        const MainWindow::Actions &a = w->actions();
        const QList<QAction *> edit = w->editMenu()->actions();
        QCOMPARE(edit.mid(edit.size() - 3), (QList<QAction *>{a.findInItem, a.replaceInItem, a.findInAllItems}));
        QCOMPARE(a.findInItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(a.replaceInItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        QCOMPARE(a.findInAllItems->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        QSet<QKeySequence> seen;
        for (QAction *action : w->findChildren<QAction *>()) {
            if (action->shortcut().isEmpty())
                continue;
            QVERIFY2(!seen.contains(action->shortcut()), qPrintable(action->shortcut().toString()));
            seen.insert(action->shortcut());
        }
    }

    void everyControlHasAnAccessibleName()
    {
        DocumentWindow *doc = open(breakItems());
        const FindBar *bar = doc->findBar();
        const FindResultsPanel *panel = doc->resultsPanel();
        const QList<QWidget *> controls = {
            bar->findField(),        bar->replaceField(),   bar->caseBox(),    bar->wholeWordBox(),
            bar->regexBox(),         bar->previousButton(), bar->nextButton(), bar->replaceButton(),
            bar->replaceAllButton(), bar->closeButton(),    panel->list(),     panel->closeButton(),
        };
        for (const QWidget *control : controls)
            QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
    }

    // The count and the totals are read as what they say, also after they
    // changed (a fixed name would hide them from a screen reader).
    void countsAreReadAsTheirText()
    {
        DocumentWindow *doc = open(breakItems());
        doc->model().setCurrentPosition(1); // "foo" twice
        editor(doc).widget()->setFocus();
        const FindBar *bar = doc->findBar();
        const FindResultsPanel *panel = doc->resultsPanel();
        press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        type(QStringLiteral("foo"));
        waitForFindAll(doc);
        QAccessibleInterface *count = QAccessible::queryAccessibleInterface(bar->countLabel());
        QCOMPARE(count->text(QAccessible::Name), QStringLiteral("第 1 处，共 2 处"));
        press(Qt::Key_Return);
        QCOMPARE(count->text(QAccessible::Name), QStringLiteral("第 2 处，共 2 处"));
        QCOMPARE(count->text(QAccessible::Description), QStringLiteral("查找结果计数"));
        QAccessibleInterface *totals = QAccessible::queryAccessibleInterface(panel->summaryLabel());
        QVERIFY(panel->summaryLabel()->text().endsWith(QStringLiteral(" 处")));
        QCOMPARE(totals->text(QAccessible::Name), panel->summaryLabel()->text());
        QCOMPARE(totals->text(QAccessible::Description), QStringLiteral("查找结果统计"));
    }
};

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
