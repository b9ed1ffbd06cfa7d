/*
 * Checks that CommandLine::splitRaw turns a raw command line into paths. Spaces separate paths,
 * repeated spaces count once, and double quotes keep a path with spaces whole. Rows are written
 * through spell so that quotes and spaces stay readable in the table.
 */
#include "app/CommandLine.h"

#include <QtTest>

// In the table, Q stands for a double quote and _ for a space.
static QString spell(const char *text)
{
    // Every Q and _ is replaced, so no row can hold a literal Q or underscore.
    return QString::fromUtf8(text).replace(u'Q', u'"').replace(u'_', u' ');
}

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsARawCommandLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("two paths") << spell("a.kvel_b.kvel") << QStringList{"a.kvel", "b.kvel"};
        QTest::newRow("double space") << spell("a.kvel__b.kvel") << QStringList{"a.kvel", "b.kvel"};
        // An unquoted space splits one path into two.
        QTest::newRow("unquoted space splits") << spell("d:\\my_files\\a.kvel") << QStringList{"d:\\my", "files\\a.kvel"};
        QTest::newRow("two quoted") << spell("Qd:\\my_files\\a.kvelQ_Qd:\\b.kvelQ")
                                    << QStringList{spell("d:\\my_files\\a.kvel"), "d:\\b.kvel"};
        QTest::newRow("quoted then plain") << spell("Qd:\\my_files\\a.kvelQ_d:\\b.kvel")
                                           << QStringList{spell("d:\\my_files\\a.kvel"), "d:\\b.kvel"};
        // A plain path followed by a quoted one comes back as a single path, with the separating
        // space kept inside it.
        QTest::newRow("plain joins a later quoted") << spell("d:\\b.kvel_Qd:\\my_files\\a.kvelQ")
                                                    << QStringList{spell("d:\\b.kvel_d:\\my_files\\a.kvel")};
        // A pair of quotes gives one empty path, while a line of spaces alone gives no paths at
        // all.
        QTest::newRow("only quotes") << spell("QQ") << QStringList{""};
        QTest::newRow("only spaces") << spell("___") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("chinese") << QStringLiteral("笔记.kvel") << QStringList{QStringLiteral("笔记.kvel")};
    }
    void splitsARawCommandLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, paths);
        QCOMPARE(CommandLine::splitRaw(line), paths);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
