// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemModel.h"
#include "core/document/KvelFormat.h"
#include "core/document/KvelPaths.h"
#include "support/FakePrompts.h"

#include <QtTest>

using Items = KvelFormat::Items;
// Registering Items as a metatype lets it serve as a QTest data column (addColumn<Items>) and be
// read back with QFETCH in parsesFiles.
Q_DECLARE_METATYPE(Items)

namespace {

// A bag with "/version" (as int or text), the given values and "/index".
QByteArray file(const QVariant &version, const QString &index, const Items &values, bool withIndex = true)
{
    // An int version is written as an integer, any other valid QVariant as text, and an invalid
    // QVariant writes no version key at all, which is how the "version absent" row is built.
    PropertyBag bag;
    if (version.typeId() == QMetaType::Int)
        bag.writeInt(KvelFormat::VersionKey, version.toInt());
    else if (version.isValid())
        bag.writeText(KvelFormat::VersionKey, version.toString());
    for (const auto &[name, text] : values)
        bag.writeText(name, text);
    // Leaving the key out is a different case from writing an empty index; both rows expect
    // NotLegal, so the parser must reject either one.
    if (withIndex)
        bag.writeText(KvelFormat::IndexKey, index);
    return bag.contents();
}

// Pairs keep their listed order, which matters because both packing and parsing follow index
// order.
Items items(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Items out;
    for (const auto &[n, t] : list)
        out.emplace_back(QString::fromUtf8(n), QString::fromUtf8(t));
    return out;
}

} // namespace

class TestKvelFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The bag must hold the int version 0 first, then each item in model order (including "y" with
    // empty text), then the index, in which every name is followed by a slash: "x" and "y" give
    // "x/y/".
    void packHasVersionItemsAndIndexInOrder()
    {
        FakePrompts fakePrompts;
        ItemModel m(fakePrompts);
        m.replaceItems(items({{"x", "1"}, {"y", ""}}));
        PropertyBag expected;
        expected.writeInt(QStringLiteral("/version"), 0);
        expected.writeText(QStringLiteral("x"), QStringLiteral("1"));
        expected.writeText(QStringLiteral("y"), QString());
        expected.writeText(QStringLiteral("/index"), QStringLiteral("x/y/"));
        PropertyBag pb;
        // fillPack into a caller's bag and pack must produce identical bytes.
        KvelFormat::fillPack(pb, m);
        QCOMPARE(pb.contents(), expected.contents());
        QCOMPARE(KvelFormat::pack(m), expected.contents());
    }

    void parsesFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<Items>("expected");
        QTest::addColumn<int>("refused");
        const Items ab = items({{"a", "A"}, {"b", "B"}});
        const int ok = int(KvelFormat::Status::Ok), bad = int(KvelFormat::Status::NotLegal),
                  newer = int(KvelFormat::Status::VersionTooNew);
        // Only names listed in the index are returned, in index order; values in the bag that the
        // index does not list, like "b" when the index is "a/", are dropped.
        QTest::newRow("index a/b/") << file(0, "a/b/", ab) << ok << ab << 0;
        QTest::newRow("index in its own order") << file(0, "b/a/", ab) << ok << items({{"b", "B"}, {"a", "A"}}) << 0;
        // An empty name in the middle ends the list without failing: "a//b/" yields only "a", but
        // a leading slash (row "index starting with slash") makes the whole file NotLegal.
        QTest::newRow("index a//b/ stops early") << file(0, "a//b/", ab) << ok << items({{"a", "A"}}) << 0;
        QTest::newRow("index without final slash") << file(0, "a/b", ab) << ok << ab << 0;
        // A listed name with no stored value comes back with empty text.
        QTest::newRow("name without value") << file(0, "a/c/", ab) << ok << items({{"a", "A"}, {"c", ""}}) << 0;
        // The second "a" is not added again; it counts as one refused name.
        QTest::newRow("duplicate in index") << file(0, "a/b/a/", ab) << ok << ab << 1;
        // Version -1 and the text " 0" are both accepted, while 1 is VersionTooNew; non-numeric,
        // empty or missing versions are NotLegal.
        QTest::newRow("version -1 accepted") << file(-1, "a/", ab) << ok << items({{"a", "A"}}) << 0;
        QTest::newRow("version as text 0") << file(QStringLiteral(" 0"), "a/", ab) << ok << items({{"a", "A"}}) << 0;
        QTest::newRow("version 1") << file(1, "a/", ab) << newer << Items() << 0;
        QTest::newRow("version not a number") << file(QStringLiteral("x"), "a/", ab) << bad << Items() << 0;
        QTest::newRow("version empty text") << file(QString(""), "a/", ab) << bad << Items() << 0;
        QTest::newRow("version absent") << file(QVariant(), "a/", ab) << bad << Items() << 0;
        QTest::newRow("empty index") << file(0, "", ab) << bad << Items() << 0;
        QTest::newRow("absent index") << file(0, "", ab, false) << bad << Items() << 0;
        QTest::newRow("index starting with slash") << file(0, "/a/", ab) << bad << Items() << 0;
        QTest::newRow("empty file") << QByteArray() << bad << Items() << 0;
        QTest::newRow("not a bag") << QByteArray("hello world") << bad << Items() << 0;
    }
    void parsesFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(Items, expected);
        QFETCH(int, refused);
        const KvelFormat::Parsed parsed = KvelFormat::parse(bytes);
        // Status is compared as int because the data column holds ints.
        QCOMPARE(int(parsed.status), status);
        QCOMPARE(parsed.items, expected);
        QCOMPARE(parsed.refusedNames, refused);
    }

    void namesPastTheLimitAreRefused()
    {
        QString index;
        // The loop runs MaxItems + 1 times: with MaxItems 3 the index is "0/1/2/3/", four names,
        // so one must be refused.
        for (int i = 0; i <= ItemModel::MaxItems; ++i)
            index += QString::number(i) + u'/';
        // No values are given, so every kept name has empty text; the test checks only the count.
        const auto parsed = KvelFormat::parse(file(0, index, {}));
        QCOMPARE(int(parsed.items.size()), ItemModel::MaxItems);
        QCOMPARE(parsed.refusedNames, 1);
    }

    void fileNameOfPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withExt");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with extension") << "/home/u/a.b.kvel" << true << "a.b.kvel";
        // Drop cuts at the first dot of the file name, so "a.b.kvel" gives "a", not "a.b".
        QTest::newRow("without extension") << "/home/u/a.b.kvel" << false << "a";
        QTest::newRow("no folder") << "a.kvel" << true << "a.kvel";
        // A path ending in a separator has no file name and yields an empty string.
        QTest::newRow("ends in separator") << "/home/u/" << true << "";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("chinese") << QStringLiteral("/文档/笔记.kvel") << true << QStringLiteral("笔记.kvel");
        QTest::newRow("no dot") << "/x/readme" << false << "readme";
    }
    void fileNameOfPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, withExt);
        QFETCH(QString, expected);
        QCOMPARE(KvelPaths::fileNameOf(path, withExt ? KvelPaths::Extension::Keep : KvelPaths::Extension::Drop),
                 expected);
    }

    void addKvelExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "a"
                               << "a.kvel";
        QTest::newRow("already") << "a.kvel"
                                 << "a.kvel";
        // The extension check is case-sensitive, so ".KVEL" gets ".kvel" appended.
        QTest::newRow("case matters") << "a.KVEL"
                                      << "a.KVEL.kvel";
        // A name that is only ".kvel" already ends in the extension and is left as it is, while an
        // empty name becomes ".kvel".
        QTest::newRow("only the extension") << ".kvel"
                                            << ".kvel";
        QTest::newRow("kvel without dot") << "kvel"
                                          << "kvel.kvel";
        QTest::newRow("other extension") << "a.txt"
                                         << "a.txt.kvel";
        QTest::newRow("empty") << ""
                               << ".kvel";
    }
    void addKvelExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(KvelPaths::withKvelExtension(name), expected);
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so the generated moc file has to be
// included at the end.
QTEST_GUILESS_MAIN(TestKvelFormat)
#include "tst_kvelformat.moc"
