// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemModel.h"
#include "support/FakePrompts.h"
#include "support/ItemTyping.h"

#include <QSignalSpy>
#include <QTextCursor>
#include <QtTest>

namespace {

// Every text ends in "\r\n", and no current position is set here, so each test chooses one itself.
void fill(ItemModel &m, const QStringList &names)
{
    std::vector<std::pair<QString, QString>> items;
    for (const QString &n : names)
        items.emplace_back(n, n + QStringLiteral("-text\r\n"));
    m.replaceItems(std::move(items));
}

} // namespace

// removeCurrent and removeAll each push one step onto the removal history, and undoRemoval
// restores the newest step. An undo whose names would clash is refused and keeps its step. Loading
// or reset empties the history, and it holds at most MaxSteps steps.
class TestRemovalUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A script of steps on A B C D: "select N", "remove", "removeAll",
    // "add NAME", "rename NAME", "undo" (must succeed), "refused" (must fail).
    void undoRestoresNamesPositionsAndCurrent_data()
    {
        // Trace of "three removals": removing A at 0 leaves B current, removing B leaves C
        // current, and removing D at 1 leaves only C. The first undo brings back D, the second
        // brings back B at 0 as current, and one step stays. After removeAll, an untouched
        // placeholder disappears on undo, so an added X stays behind the restored items. Renaming
        // B to "A" after A's removal is allowed, but undoing A's removal then clashes.
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("depth");

        QTest::newRow("middle item")
            << QStringList{"select 1", "remove", "undo"} << QStringList{"A", "B", "C", "D"} << 1 << 0;
        QTest::newRow("last item")
            << QStringList{"select 3", "remove", "undo"} << QStringList{"A", "B", "C", "D"} << 3 << 0;
        QTest::newRow("three removals, two undone, newest first")
            << QStringList{"select 0", "remove", "remove", "select 1", "remove", "undo", "undo"}
            << QStringList{"B", "C", "D"} << 0 << 1;
        QTest::newRow("all undone in turn") << QStringList{"select 2", "remove", "select 0", "remove", "undo", "undo"}
                                            << QStringList{"A", "B", "C", "D"} << 2 << 0;
        QTest::newRow("remove all, current comes back")
            << QStringList{"select 2", "removeAll", "undo"} << QStringList{"A", "B", "C", "D"} << 2 << 0;
        QTest::newRow("remove all, then an item added: it stays after the restored ones")
            << QStringList{"select 1", "removeAll", "add X", "undo"} << QStringList{"A", "B", "C", "D", "X"} << 1 << 0;
        QTest::newRow("remove all twice, both undone")
            << QStringList{"removeAll", "removeAll", "undo", "undo"} << QStringList{"A", "B", "C", "D"} << -1 << 0;
        QTest::newRow("clash with an added item: refused, the step stays")
            << QStringList{"select 1", "remove", "add B", "refused"} << QStringList{"A", "C", "D", "B"} << 3 << 1;
        QTest::newRow("clash resolved by a rename, then undone")
            << QStringList{"select 1", "remove", "add B", "refused", "rename B2", "undo"}
            << QStringList{"A", "B", "C", "D", "B2"} << 1 << 0;
        QTest::newRow("clash after remove all: refused")
            << QStringList{"removeAll", "add C", "refused"} << QStringList{"新建项1", "C"} << 1 << 1;
        QTest::newRow("rename into a removed name: refused")
            << QStringList{"select 0", "remove", "rename A", "refused"} << QStringList{"A", "C", "D"} << 0 << 1;
        QTest::newRow("nothing to undo") << QStringList{"refused"} << QStringList{"A", "B", "C", "D"} << -1 << 0;
    }
    void undoRestoresNamesPositionsAndCurrent()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, names);
        QFETCH(int, current);
        QFETCH(int, depth);
        FakePrompts fakePrompts;
        // tick gives each step its own clock string, so names generated in different steps never
        // clash. The placeholder made by a removeAll in step 1 is named from "1".
        int tick = 0;
        ItemModel m(fakePrompts);
        QSignalSpy refusals(&m, &ItemModel::refused);
        fill(m, {"A", "B", "C", "D"});
        // Starting with no current item is why the rows that never select end with current -1.
        m.setCurrentPosition(-1);
        for (const QString &step : script) {
            const QString arg = step.section(u' ', 1);
            fakePrompts.now = QString::number(++tick); // each generated name differs
            if (step.startsWith(u"select"))
                m.setCurrentPosition(arg.toInt());
            else if (step == u"remove")
                m.removeCurrent();
            else if (step == u"removeAll")
                m.removeAll();
            else if (step.startsWith(u"add"))
                QVERIFY(m.addItem(arg, arg + QStringLiteral("-text\r\n")));
            else if (step.startsWith(u"rename"))
                m.commitRename(arg);
            else if (step == u"undo")
                QVERIFY2(m.undoRemoval(), qPrintable(step));
            else if (step == u"refused")
                QVERIFY(!m.undoRemoval());
        }
        QCOMPARE(namesOf(m), names);
        QCOMPARE(m.currentPosition(), current);
        QCOMPARE(m.removalUndoDepth(), depth);
        // canUndoRemoval reports exactly whether the history holds any step.
        QCOMPARE(m.canUndoRemoval(), depth > 0);
        // Each refused undo was reported once, through the model's refusal.
        QCOMPARE(int(refusals.count()), int(script.count(QStringLiteral("refused"))));
        // Each text stayed with its item; a renamed item keeps its origin.
        for (int i = 0; i < m.count(); ++i) {
            // origin keeps the name an item was made under, so a renamed item's text is checked
            // against that name. Names longer than one character, which are the generated ones,
            // are skipped.
            const QString &textOwner = m.origin(i).isEmpty() ? m.name(i) : m.origin(i);
            if (textOwner.size() == 1) // not generated, not renamed since made
                QCOMPARE(m.text(i).text(), textOwner + QStringLiteral("-text\r\n"));
        }
    }

    // The removed item's own text object comes back: unsaved edits and the
    // document the editor showed survive, line breaks exactly as typed.
    void undoKeepsUnsavedEditsAndTheShownDocument_data()
    {
        QTest::addColumn<bool>("all");
        QTest::newRow("remove the item") << false;
        QTest::newRow("remove all") << true;
    }
    // Undo puts back the same document object the editor showed, with its unsaved typing. A typed
    // "\n" reads back as "\r\n". contentChanged fires once for the undo, and removalHistoryChanged
    // fires twice: once for the removal and once for the undo.
    void undoKeepsUnsavedEditsAndTheShownDocument()
    {
        QFETCH(bool, all);
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        fill(m, {"A", "B", "C"});
        QTextDocument *shown = typeInto(m, 1, QStringLiteral("typed\nmore"));
        const QString edited = m.text(1).text();
        QCOMPARE(edited, QStringLiteral("B-text\r\ntyped\r\nmore"));
        m.setCurrentPosition(1);
        QSignalSpy changed(&m, &ItemModel::contentChanged);
        QSignalSpy history(&m, &ItemModel::removalHistoryChanged);
        all ? m.removeAll() : m.removeCurrent();
        QVERIFY(changed.count() > 0);
        changed.clear();
        QVERIFY(m.undoRemoval());
        QCOMPARE(namesOf(m), (QStringList{"A", "B", "C"}));
        QCOMPARE(m.currentPosition(), 1);
        QCOMPARE(m.text(1).document(), shown);
        QCOMPARE(m.text(1).text(), edited);
        QCOMPARE(m.origin(1), QStringLiteral("B"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(history.count(), 2);
    }

    // Removing the only item leaves a clock-named placeholder, and undo drops it while it is
    // untouched, bringing A back as current. Once typed into, the placeholder stays after A.
    void removingTheOnlyItemIsUndoneWithoutItsPlaceholder()
    {
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        fill(m, {"A"});
        m.removeCurrent();
        QCOMPARE(namesOf(m), QStringList{QStringLiteral("新建项2014-6-28,13:45:10")});
        QVERIFY(m.undoRemoval());
        QCOMPARE(namesOf(m), QStringList{"A"});
        QCOMPARE(m.currentPosition(), 0);

        // An edited placeholder is the user's work and stays.
        m.removeCurrent();
        typeInto(m, 0, QStringLiteral("mine"));
        QVERIFY(m.undoRemoval());
        QCOMPARE(namesOf(m), (QStringList{"A", QStringLiteral("新建项2014-6-28,13:45:10")}));
    }

    // replaceItems empties the history, and so does reset, so the undo after removeAll and reset
    // is refused and Default stays.
    void aLoadOrResetEndsTheHistory()
    {
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        fill(m, {"A", "B"});
        m.setCurrentPosition(0);
        m.removeCurrent();
        fill(m, {"X"});
        QVERIFY(!m.canUndoRemoval());
        m.removeAll();
        m.reset();
        QVERIFY(!m.undoRemoval());
        QCOMPARE(namesOf(m), QStringList{"Default"});
    }

    // Removing MaxSteps + 5 items from the front keeps only the newest MaxSteps steps. The
    // removals of items "0" to "4" are forgotten, so undoing everything restores MaxSteps items
    // starting at "5".
    void theHistoryKeepsTheNewestSteps()
    {
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QStringList names;
        for (int i = 0; i < RemovalHistory::MaxSteps + 5; ++i)
            names << QString::number(i);
        fill(m, names);
        for (int i = 0; i < RemovalHistory::MaxSteps + 5; ++i) {
            m.setCurrentPosition(0);
            m.removeCurrent();
        }
        QCOMPARE(m.removalUndoDepth(), RemovalHistory::MaxSteps);
        // Undo repeats until it is refused, which happens once the history is empty.
        while (m.undoRemoval()) { }
        QCOMPARE(m.count(), RemovalHistory::MaxSteps);
        QCOMPARE(m.name(0), QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(TestRemovalUndo)
#include "tst_removalundo.moc"
