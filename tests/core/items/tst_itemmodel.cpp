// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemModel.h"
#include "support/FakePrompts.h"
#include "support/ItemTyping.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads each item's text in model order, so a test can check that texts stayed paired with their
// names after items moved.
QStringList textsOf(const ItemModel &m)
{
    QStringList out;
    for (int i = 0; i < m.count(); ++i)
        out << m.text(i).text();
    return out;
}

// A document with the given items (text = name + "-text"), current at `current`.
void fill(ItemModel &m, const QStringList &names, int current)
{
    // Each item's text is its name plus "-text", so the names {"a", "b"} give the items a/a-text
    // and b/b-text.
    std::vector<std::pair<QString, QString>> items;
    for (const QString &n : names)
        items.emplace_back(n, n + QStringLiteral("-text"));
    m.replaceItems(std::move(items));
    // The position is set only after the items are in place, and -1 leaves no item current, as the
    // search rows with current -1 rely on.
    m.setCurrentPosition(current);
}

} // namespace

// Each test builds a model on FakePrompts and connects the model's refused signal to beep, so
// fakePrompts.beeps counts how many operations the model refused.
class TestItemModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // reset drops the filled items and leaves one item "Default" with the text "DefaultText\r\n",
    // no current position (-1), and a model that isPristineDefault reports as untouched.
    void reInitLeavesOnlyTheDefaultItem()
    {
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m, {QStringLiteral("a"), QStringLiteral("b")}, 1);
        m.reset();
        QCOMPARE(namesOf(m), QStringList{QStringLiteral("Default")});
        QCOMPARE(m.text(0).text(), QStringLiteral("DefaultText\r\n"));
        QCOMPARE(m.currentPosition(), -1);
        QVERIFY(m.isPristineDefault());
    }

    // The clock string in FakePrompts.now is appended to the generated-name prefix with each slash
    // turned into a dash and each space into a comma, while dots stay: "2014/6/28 13:45:10"
    // becomes the prefix followed by "2014-6-28,13:45:10".
    void generatedNamesFollowTheClock_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("year/month/day") << "2014/6/28 13:45:10" << QStringLiteral("新建项2014-6-28,13:45:10");
        QTest::newRow("dots, no slash") << "28.06.14 9:05:00" << QStringLiteral("新建项28.06.14,9:05:00");
        QTest::newRow("several spaces") << "Jun 28 2014 9:05:00" << QStringLiteral("新建项Jun,28,2014,9:05:00");
    }
    // addItem without arguments names the new item from the clock, uses that name as its text,
    // appends it after the existing items and makes it current, emitting currentChanged once and
    // refusing nothing.
    void generatedNamesFollowTheClock()
    {
        QFETCH(QString, now);
        QFETCH(QString, expected);
        FakePrompts fakePrompts;
        fakePrompts.now = now;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m, {QStringLiteral("zzz")}, 0);
        // The spy is made after fill, so it counts only the current change caused by addItem.
        QSignalSpy current(&m, &ItemModel::currentChanged);
        QVERIFY(m.addItem());
        QCOMPARE(namesOf(m), (QStringList{QStringLiteral("zzz"), expected}));
        QCOMPARE(m.text(1).text(), expected); // its text is its name
        QCOMPARE(m.currentPosition(), 1);
        QCOMPARE(current.count(), 1);
        QCOMPARE(fakePrompts.beeps, 0);
    }

    // Each refusal returns false, adds nothing and beeps once: a second clock-named item in the
    // same second, the existing name "a", and a name containing "/". Together they bring beeps
    // from 1 to 3.
    void newItemRefusesDuplicatesAndTheLimit()
    {
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m, {QStringLiteral("a")}, 0);
        QVERIFY(m.addItem());
        // The clock has not moved, so the generated name equals the one just added and clashes
        // with it.
        QVERIFY(!m.addItem()); // same second of the clock
        QCOMPARE(fakePrompts.beeps, 1);
        QVERIFY(!m.addItem(QStringLiteral("a"), QStringLiteral("x")));
        QVERIFY(!m.addItem(QStringLiteral("a/b"), QStringLiteral("x")));
        QCOMPARE(fakePrompts.beeps, 3);
        QCOMPARE(m.count(), 2);
        // Names are compared case-sensitively, so "A" is accepted beside "a" and keeps its empty
        // text.
        QVERIFY(m.addItem(QStringLiteral("A"), QString())); // case differs
        QCOMPARE(m.text(2).text(), QString());

        // replaceItems loads exactly MaxItems items, and it is not refused. One more addItem then
        // fails, the count stays at MaxItems and the fourth beep is made.
        std::vector<std::pair<QString, QString>> full;
        for (int i = 0; i < ItemModel::MaxItems; ++i)
            full.emplace_back(QString::number(i), QString());
        m.replaceItems(std::move(full));
        QVERIFY(!m.addItem(QStringLiteral("one-more"), QString()));
        QCOMPARE(m.count(), ItemModel::MaxItems);
        QCOMPARE(fakePrompts.beeps, 4);
    }

    // With an empty name, addItem generates one from the clock and drops the given text, so the
    // text becomes the generated name, as with the argument-less addItem.
    void newItemWithoutNameIgnoresTheText()
    {
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m, {QStringLiteral("a")}, 0);
        QVERIFY(m.addItem(QString(), QStringLiteral("ignored")));
        QCOMPARE(m.text(1).text(), m.name(1));
    }

    // After the current item is removed, the item that moves into its index becomes current. When
    // the last item is removed, the new last item becomes current: with A,B,C, removing B at 1
    // leaves C current at 1, removing C at 2 leaves B current at 1, and removing A at 0 leaves B
    // current at 0.
    void removesTheCurrentItem_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("newCurrent");
        const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        QTest::newRow("middle") << abc << 1 << QStringList{QStringLiteral("A"), QStringLiteral("C")} << 1;
        QTest::newRow("last") << abc << 2 << QStringList{QStringLiteral("A"), QStringLiteral("B")} << 1;
        QTest::newRow("first") << abc << 0 << QStringList{QStringLiteral("B"), QStringLiteral("C")} << 0;
    }
    void removesTheCurrentItem()
    {
        QFETCH(QStringList, before);
        QFETCH(int, current);
        QFETCH(QStringList, after);
        QFETCH(int, newCurrent);
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m, before, current);
        m.removeCurrent();
        QCOMPARE(namesOf(m), after);
        // The expected texts are rebuilt from the surviving names, so a text left behind at its
        // old index would fail the comparison.
        QStringList texts;
        for (const QString &n : after)
            texts << n + QStringLiteral("-text");
        QCOMPARE(textsOf(m), texts); // texts moved with their names
        QCOMPARE(m.currentPosition(), newCurrent);
        QCOMPARE(fakePrompts.beeps, 0);
    }

    // Removing the only item, or all items, never leaves the model empty. A fresh clock-named item
    // takes their place, with its name as its text and index 0 current. The clock is left unset
    // here, and the expected name matches the first generatedNamesFollowTheClock row.
    void removingTheOnlyOrAllItemsLeavesAFreshOne_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("all");
        QTest::newRow("the only item") << QStringList{QStringLiteral("A")} << false;
        QTest::newRow("all of three")
            << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")} << true;
    }
    void removingTheOnlyOrAllItemsLeavesAFreshOne()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, all);
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m, before, 0);
        all ? m.removeAll() : m.removeCurrent();
        QCOMPARE(namesOf(m), QStringList{QStringLiteral("新建项2014-6-28,13:45:10")});
        QCOMPARE(m.text(0).text(), m.name(0));
        QCOMPARE(m.currentPosition(), 0);
    }

    // With no item current, removeCurrent and commitRename each refuse with one beep and change
    // nothing. The Default item keeps TemplateText, which the first test shows is
    // "DefaultText\r\n".
    void renameAndRemoveWithoutCurrentItemOnlyBeep()
    {
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        m.reset(); // no item current, as after a failed load
        m.removeCurrent();
        QCOMPARE(m.commitRename(QStringLiteral("new")), ItemModel::RenameResult::Refused);
        QCOMPARE(namesOf(m), QStringList{QStringLiteral("Default")});
        QCOMPARE(m.text(0).text(), ItemModel::TemplateText);
        QCOMPARE(fakePrompts.beeps, 2);
        // Once index 0 is current, the same rename succeeds, so the earlier refusals came only
        // from having no current item.
        m.setCurrentPosition(0); // and work again once an item is current
        QCOMPARE(m.commitRename(QStringLiteral("new")), ItemModel::RenameResult::Renamed);
    }

    // findNext looks at the items after the current one and never wraps back from a middle item.
    // From the last item it searches the whole list from 0, itself included, and with no current
    // item it starts at 0. A text without wildcards matches any name containing it, ignoring case.
    // A text with wildcards must match the whole name, case-sensitively, unless the name contains
    // the text literally. A malformed pattern falls back to the substring test, and an empty text
    // or a lone "*" is always refused.
    void searchFindsTheNextMatch_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("found"); // -1: beep, current unchanged
        const QStringList five{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3"), QStringLiteral("k4"),
                               QStringLiteral("k5")};
        QTest::newRow("from the second, skips earlier") << five << 1 << "k1" << -1;
        QTest::newRow("from the second, finds later") << five << 1 << "k5" << 4;
        // The current item "k2" itself matches "k", yet the search begins at the next item and
        // finds "k3" at 2.
        QTest::newRow("search from a matching item finds the next one") << five << 1 << "k" << 2;
        QTest::newRow("from the last, whole list") << five << 4 << "k1" << 0;
        QTest::newRow("from the last, itself included") << five << 4 << "k5" << 4;
        QTest::newRow("no current starts at 0") << five << -1 << "k1" << 0;
        QTest::newRow("substring, case folded")
            << QStringList{QStringLiteral("q"), QStringLiteral("xABCy")} << 0 << "abc" << 1;
        QTest::newRow("pattern") << QStringList{QStringLiteral("q"), QStringLiteral("abc")} << 0 << "a?c" << 1;
        QTest::newRow("pattern is case-sensitive")
            << QStringList{QStringLiteral("q"), QStringLiteral("ABC")} << 0 << "a?c" << -1;
        QTest::newRow("pattern is whole name")
            << QStringList{QStringLiteral("q"), QStringLiteral("xabc")} << 0 << "a?c" << -1;
        QTest::newRow("literal pattern text")
            << QStringList{QStringLiteral("q"), QStringLiteral("za?cz")} << 0 << "a?c" << 1;
        QTest::newRow("malformed pattern, substring")
            << QStringList{QStringLiteral("q"), QStringLiteral("xa[y")} << 0 << "a[" << 1;
        QTest::newRow("empty text") << five << 0 << "" << -1;
        QTest::newRow("lone star") << five << 0 << "*" << -1;
    }
    // findNext returns whether it found a match. On a miss the current position stays where it was
    // and exactly one beep is made.
    void searchFindsTheNextMatch()
    {
        QFETCH(QStringList, names);
        QFETCH(int, current);
        QFETCH(QString, search);
        QFETCH(int, found);
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m, names, current);
        QCOMPARE(m.findNext(search), found >= 0);
        QCOMPARE(m.currentPosition(), found >= 0 ? found : current);
        QCOMPARE(fakePrompts.beeps, found >= 0 ? 0 : 1);
    }

    // F3 past the last match beeps and stays; the same search pressed again
    // starts over at the first item. Each step: the search (or "@n" to make
    // item n current) and the current item after it, "beep" when refused.
    void searchPastTheLastMatchStartsOverOnTheNextPress_data()
    {
        // A miss arms a start-over only for the same search pressed next. In the third row, "b" in
        // between means the next "a" beeps again, and only the press after that finds a1 at 0. In
        // the fourth row, making x (index 2) current lets "a" find a2 at 3, and the following "a"
        // beeps.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("beep, then the first match") << QStringList{"a", "a", "a"} << QStringList{"3 beep", "0", "3"};
        QTest::newRow("no match anywhere beeps every time")
            << QStringList{"zz", "zz", "zz"} << QStringList{"3 beep", "3 beep", "3 beep"};
        QTest::newRow("another search in between beeps again")
            << QStringList{"a", "b", "a", "a"} << QStringList{"3 beep", "3 beep", "3 beep", "0"};
        QTest::newRow("another current item in between")
            << QStringList{"a", "@2", "a", "a"} << QStringList{"3 beep", "2", "3", "3 beep"};
    }
    void searchPastTheLastMatchStartsOverOnTheNextPress()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, after);
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m,
             {QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("x"), QStringLiteral("a2"),
              QStringLiteral("y")},
             3);
        for (int i = 0; i < steps.size(); ++i) {
            // Beeps are cleared before each step, so each entry records only that step's refusal.
            fakePrompts.beeps = 0;
            if (steps[i].startsWith(u'@'))
                m.setCurrentPosition(steps[i].mid(1).toInt());
            else
                m.findNext(steps[i]);
            // Position and refusal are joined into one string so a row can state both at once, for
            // example "3 beep".
            const QString seen =
                QString::number(m.currentPosition()) + (fakePrompts.beeps ? QStringLiteral(" beep") : QString());
            QCOMPARE(seen, after[i]);
        }
    }

    // commitRename acts on B, the current item at index 1. A new name gives Renamed. The unchanged
    // name, another item's name, or a name with a space or slash gives Refused. An empty box gives
    // RestoredEmpty and keeps "B". A change of case only, such as "b", is accepted. Every result
    // except Renamed beeps once.
    void renameFollowsTheBoxRules_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("nameAfter");
        QTest::newRow("new name") << "renamed" << int(ItemModel::RenameResult::Renamed) << "renamed";
        QTest::newRow("unchanged name") << "B" << int(ItemModel::RenameResult::Refused) << "B";
        QTest::newRow("another item's name") << "A" << int(ItemModel::RenameResult::Refused) << "B";
        QTest::newRow("empty box") << "" << int(ItemModel::RenameResult::RestoredEmpty) << "B";
        QTest::newRow("pasted space") << "x y" << int(ItemModel::RenameResult::Refused) << "B";
        QTest::newRow("pasted slash") << "x/y" << int(ItemModel::RenameResult::Refused) << "B";
        QTest::newRow("other case") << "b" << int(ItemModel::RenameResult::Renamed) << "b";
    }
    void renameFollowsTheBoxRules()
    {
        QFETCH(QString, box);
        QFETCH(int, result);
        QFETCH(QString, nameAfter);
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        QObject::connect(&m, &ItemModel::refused, [&fakePrompts] { fakePrompts.beep(); });
        fill(m, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 1);
        QCOMPARE(int(m.commitRename(box)), result);
        QCOMPARE(m.name(1), nameAfter);
        // Renaming changes only the name: the text and the current position stay with the item.
        QCOMPARE(m.text(1).text(), QStringLiteral("B-text"));
        QCOMPARE(m.currentPosition(), 1);
        QCOMPARE(fakePrompts.beeps, result == int(ItemModel::RenameResult::Renamed) ? 0 : 1);
        // The name lookup follows the rename, so after a real rename the old name "B" is no longer
        // found.
        QCOMPARE(m.contains(nameAfter), true);
        if (nameAfter != QStringLiteral("B"))
            QVERIFY(!m.contains(QStringLiteral("B")));
    }
};

QTEST_GUILESS_MAIN(TestItemModel)
#include "tst_itemmodel.moc"
