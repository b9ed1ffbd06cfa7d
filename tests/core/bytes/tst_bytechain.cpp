// SPDX-License-Identifier: GPL-3.0-or-later
// A chain of own and borrowed bytes is written and compared as the bytes
// it stands for, whatever the sizes of the pieces and of the chunks read.
#include "core/bytes/ByteChain.h"

#include <QtTest>

namespace {

// Builds a chain from parts: a part starting with '@' is borrowed from a
// separate buffer, the others are own bytes.
ByteChain chainOf(const QList<QByteArray> &parts)
{
    ByteChain chain;
    for (const QByteArray &part : parts) {
        if (part.startsWith('@')) {
            const QByteArray buffer = "<" + part.mid(1) + ">";
            chain.appendBorrowed(QByteArrayView(buffer).sliced(1, buffer.size() - 2), buffer);
        } else {
            chain.appendOwn(part);
        }
    }
    return chain;
}

QByteArray expectedOf(const QList<QByteArray> &parts)
{
    QByteArray out;
    for (const QByteArray &part : parts)
        out += part.startsWith('@') ? part.mid(1) : part;
    return out;
}

} // namespace

class TestByteChain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chainsStandForTheirBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("parts");
        QTest::newRow("empty") << QList<QByteArray>{};
        QTest::newRow("own only") << QList<QByteArray>{"abc", "def"};
        QTest::newRow("borrowed only") << QList<QByteArray>{"@abc", "@defg"};
        QTest::newRow("alternating") << QList<QByteArray>{"h1", "@text one", "h2", "@text two", "tail"};
        QTest::newRow("borrowed first and last") << QList<QByteArray>{"@x", "mid", "@yz"};
        QTest::newRow("empty parts") << QList<QByteArray>{"", "@", "a", "@", ""};
    }
    void chainsStandForTheirBytes()
    {
        QFETCH(QList<QByteArray>, parts);
        const ByteChain chain = chainOf(parts);
        const QByteArray expected = expectedOf(parts);
        QCOMPARE(chain.size(), expected.size());
        QCOMPARE(chain.joined(), expected);
        QVERIFY(chain == expected);
        qsizetype total = 0;
        for (QByteArrayView piece : chain.pieces()) {
            QVERIFY(!piece.isEmpty());
            total += piece.size();
        }
        QCOMPARE(total, expected.size());
        // Read back in chunks of every size, the comparison agrees.
        for (qsizetype chunk = 1; chunk <= expected.size(); ++chunk) {
            ByteChain::Comparer comparer(chain);
            for (qsizetype at = 0; at < expected.size(); at += chunk)
                QVERIFY(comparer.next(QByteArrayView(expected).sliced(at, std::min(chunk, expected.size() - at))));
            QVERIFY2(comparer.equal(), qPrintable(QString::number(chunk)));
        }
    }

    void differencesAreFound_data()
    {
        QTest::addColumn<QByteArray>("other");
        QTest::newRow("last byte differs") << QByteArray("h1text oneh2text twotaiL");
        QTest::newRow("first byte differs") << QByteArray("X1text oneh2text twotail");
        QTest::newRow("a byte inside a borrowed piece") << QByteArray("h1text onEh2text twotail");
        QTest::newRow("one byte short") << QByteArray("h1text oneh2text twotai");
        QTest::newRow("one byte more") << QByteArray("h1text oneh2text twotail!");
        QTest::newRow("empty") << QByteArray();
    }
    void differencesAreFound()
    {
        QFETCH(QByteArray, other);
        const ByteChain chain = chainOf({"h1", "@text one", "h2", "@text two", "tail"});
        QVERIFY(!(chain == other));
        for (qsizetype chunk : {qsizetype(1), qsizetype(5), qsizetype(64)}) {
            ByteChain::Comparer comparer(chain);
            bool same = true;
            for (qsizetype at = 0; same && at < other.size(); at += chunk)
                same = comparer.next(QByteArrayView(other).sliced(at, std::min(chunk, other.size() - at)));
            QVERIFY(!(same && comparer.equal()));
        }
    }

    // The borrowed buffer outlives the code that lent it.
    void borrowedBytesStayAlive()
    {
        ByteChain chain;
        {
            QByteArray buffer("borrowed text");
            chain.appendBorrowed(QByteArrayView(buffer).sliced(0, 8), buffer);
            buffer.fill('x'); // a write detaches: the chain's copy is untouched
        }
        QCOMPARE(chain.joined(), QByteArray("borrowed"));
    }

    // A whole array as a chain is that array, shared.
    void aWholeArrayIsSharedNotCopied()
    {
        const QByteArray bytes("the file's bytes");
        const ByteChain chain(bytes);
        QCOMPARE(chain.joined().constData(), bytes.constData());
    }
};

QTEST_MAIN(TestByteChain)
#include "tst_bytechain.moc"
