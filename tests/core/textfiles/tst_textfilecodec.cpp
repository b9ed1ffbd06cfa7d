// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/textfiles/TextFileCodec.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using TextFileCodec::Encoding;

// Registering Encoding lets it be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TextFileCodec::Encoding)

namespace {

// "中文 text" with every kind of break, as the tests expect it back.
const QString Mixed = QStringLiteral("中文\r\nline\nold mac\rend\r\n\r\n\ttab\fpage");

// Builds a BOM for the chosen byte order, then writes each QChar as two bytes; since QChar is one
// UTF-16 code unit, a character beyond the BMP comes out as two units, e.g. 'a' is 61 00
// little-endian and 00 61 big-endian.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        // hi is the upper eight bits of the code unit and lo the lower eight.
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

} // namespace

class TestTextFileCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesByTheBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Encoding>("encoding");
        // Mixed holds tab, form feed, CR and LF, so these control characters must count as text,
        // unlike the ones refused below.
        QTest::newRow("UTF-8") << Mixed.toUtf8() << Mixed << Encoding::Utf8;
        QTest::newRow("UTF-8 with BOM, BOM not kept")
            << QByteArray("\xEF\xBB\xBF") + Mixed.toUtf8() << Mixed << Encoding::Utf8WithBom;
        // Only the first BOM is taken off; the second decodes as the character U+FEFF.
        QTest::newRow("UTF-8, a second BOM is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                   "a")
                                                     << QStringLiteral("\uFEFFa") << Encoding::Utf8WithBom;
        QTest::newRow("UTF-16 LE") << utf16(Mixed, false) << Mixed << Encoding::Utf16LE;
        QTest::newRow("UTF-16 BE") << utf16(Mixed, true) << Mixed << Encoding::Utf16BE;
        // The emoji becomes a surrogate pair, which the decoder must join back into one character.
        QTest::newRow("UTF-16 LE, a pair beyond the BMP")
            << utf16(QStringLiteral("😀\n"), false) << QStringLiteral("😀\n") << Encoding::Utf16LE;
        // "中文\r\n英文\n" as a Chinese Windows program writes it.
        QTest::newRow("GB18030") << QByteArray("\xD6\xD0\xCE\xC4\r\n\xD3\xA2\xCE\xC4\n")
                                 << QStringLiteral("中文\r\n英文\n") << Encoding::Gb18030;
        QTest::newRow("GB18030 four-byte sequence")
            << QByteArray("\x81\x30\x81\x30\r") << QStringLiteral("\u0080\r") << Encoding::Gb18030;
        // An empty input is not refused: it gives empty text reported as plain UTF-8.
        QTest::newRow("empty file") << QByteArray() << QString() << Encoding::Utf8;
    }
    void decodesByTheBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(Encoding, encoding);
        // text is optional and only set on success, so it is dereferenced only after ok() is
        // checked; reason is shown when a row fails.
        const TextFileCodec::Decoded d = TextFileCodec::decode(bytes);
        QVERIFY2(d.ok(), qPrintable(d.reason));
        QCOMPARE(*d.text, text);
        QCOMPARE(d.encoding, encoding);
    }

    // Every row must be refused with a non-empty reason.
    void refusesWhatIsNotText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("NUL byte") << QByteArray("abc\0def", 7);
        QTest::newRow("control character") << QByteArray("abc\x01"
                                                         "def");
        QTest::newRow("escape") << QByteArray("\x1B[0m");
        QTest::newRow("DEL") << QByteArray("a\x7F");
        // Without a BOM, NUL bytes make the input refused rather than read as UTF-16.
        QTest::newRow("UTF-16 without BOM") << QByteArray("a\0b\0", 4);
        QTest::newRow("neither UTF-8 nor GB18030") << QByteArray("\xFF\xFF\xFF");
        QTest::newRow("GB18030 cut off at the end") << QByteArray("\xD6\xD0\xCE");
        QTest::newRow("UTF-8 BOM then invalid bytes") << QByteArray("\xEF\xBB\xBF\xFF\xFE\xFD");
        // After the two BOM bytes only three remain, which is not a whole number of two-byte code
        // units.
        QTest::newRow("UTF-16 odd length") << QByteArray("\xFF\xFE"
                                                         "a\0b",
                                                         5);
        QTest::newRow("UTF-16 lone surrogate") << QByteArray("\xFF\xFE\x00\xD8"
                                                             "a\0",
                                                             6);
        // Control characters are refused in UTF-16 as well as in byte encodings.
        QTest::newRow("UTF-16 control character") << QByteArray("\xFF\xFE\x01\x00", 4);
        QTest::newRow("PNG header") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    }
    void refusesWhatIsNotText()
    {
        QFETCH(QByteArray, bytes);
        const TextFileCodec::Decoded d = TextFileCodec::decode(bytes);
        QVERIFY(!d.ok());
        QVERIFY(!d.reason.isEmpty());
    }

    // A UTF-8 file cut inside its last character is UTF-8 that lost a byte,
    // never another encoding's text: refused, saying so.
    void aCutUtf8FileIsNeverGb18030_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each of the four characters is three UTF-8 bytes; first(10) is three whole characters
        // and one byte of the fourth, and first(8) is two characters and two bytes of the third.
        const QByteArray hello = QStringLiteral("你好世界").toUtf8(); // 12 bytes
        QTest::newRow("three-byte character, one byte left, even length") << hello.first(10);
        QTest::newRow("three-byte character, two bytes left, even length") << hello.first(8);
        // The leading "a" makes 9 bytes, an odd length.
        QTest::newRow("three-byte character, two bytes left, odd length") << "a" + hello.first(8);
        // "ab" plus the four-byte emoji is 6 bytes; first(4) keeps two of the emoji's bytes, while
        // the next row's "a" plus emoji cut to 4 keeps three.
        QTest::newRow("four-byte character, two bytes left") << QStringLiteral("ab😀").toUtf8().first(4);
        QTest::newRow("four-byte character, three bytes left") << QStringLiteral("a😀").toUtf8().first(4);
        // The first character takes three bytes and é two, so first(4) ends on é's lead byte
        // alone.
        QTest::newRow("two-byte character, lead only") << QStringLiteral("中é").toUtf8().first(4);
        // BOM is three bytes, then 11 of 12: two bytes of the last character are missing.
        QTest::newRow("after a BOM") << QByteArray("\xEF\xBB\xBF") + hello.first(11);
    }
    void aCutUtf8FileIsNeverGb18030()
    {
        QFETCH(QByteArray, bytes);
        const TextFileCodec::Decoded d = TextFileCodec::decode(bytes);
        QVERIFY2(!d.ok(), qPrintable(d.text.value_or(QString())));
        // The reason is compared word for word, so changing the message means changing this test.
        QCOMPARE(d.reason, QStringLiteral("文件是 UTF-8 编码，但最后一个字符不完整，文件可能被截断了。"));
    }

    // What only looks cut stays what it is: GB18030 whose bytes are no cut
    // UTF-8, and bytes that are wrong before the end.
    void onlyTheLastCharacterMakesACut_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        // The last byte is not a UTF-8 continuation byte (those lie from 0x80 to 0xBF), so the end
        // is no cut character and the bytes decode as GB18030.
        QTest::newRow("GB18030 ending in a lead and a non-continuation") << QByteArray("ab\xD6\xD0") << true;
        // A bad byte before the partial end means the input is not UTF-8 at all, so it is refused
        // without the cut message.
        QTest::newRow("a bad byte before a cut end") << QByteArray("\xFF"
                                                                   "a\xE4\xBD")
                                                     << false;
        // 0xF8 starts no UTF-8 character of any length, so it is an invalid byte, not a cut one.
        QTest::newRow("a lead that starts no character") << QByteArray("ab\xF8") << false;
    }
    void onlyTheLastCharacterMakesACut()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        const TextFileCodec::Decoded d = TextFileCodec::decode(bytes);
        QCOMPARE(d.ok(), ok);
        QVERIFY(!d.reason.contains(QStringLiteral("UTF-8 编码，但")));
    }

    void readsARegularFile()
    {
        QTemporaryDir dir;
        // A non-ASCII file name checks that the path reaches the file unchanged.
        const QString path = dir.filePath(QStringLiteral("笔记.txt"));
        writeAll(path, QByteArray("\xEF\xBB\xBF") + Mixed.toUtf8());
        const TextFileCodec::Decoded d = TextFileCodec::readTextFile(path);
        QVERIFY2(d.ok(), qPrintable(d.reason));
        QCOMPARE(*d.text, Mixed);
    }

    void refusesAFileOverTheLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over the limit must be refused with a reason naming the 64 MB limit.
        QVERIFY(big.resize(TextFileCodec::MaxFileBytes + 1)); // sparse: no disk used
        big.close();
        const TextFileCodec::Decoded d = TextFileCodec::readTextFile(path);
        QVERIFY(!d.ok());
        QVERIFY2(d.reason.contains(QStringLiteral("64 MB")), qPrintable(d.reason));
    }

    void acceptsAFileAtTheLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("limit.txt"));
        // Exactly MaxFileBytes bytes is allowed; each 'a' is one character, so the text length
        // equals the byte count.
        writeAll(path, QByteArray(TextFileCodec::MaxFileBytes, 'a'));
        const TextFileCodec::Decoded d = TextFileCodec::readTextFile(path);
        QVERIFY2(d.ok(), qPrintable(d.reason));
        QCOMPARE(d.text->size(), TextFileCodec::MaxFileBytes);
    }

    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe with no writer") << "fifo";
    }
    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // "missing" leaves x uncreated, "folder" swaps in the temporary folder itself, and "fifo"
        // makes a named pipe at x.
        QString path = dir.filePath(QStringLiteral("x"));
        if (kind == u"folder")
            path = dir.path();
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // A pipe must be refused at once, not wait for a writer.
        const TextFileCodec::Decoded d = TextFileCodec::readTextFile(path);
        QVERIFY(!d.ok());
        QVERIFY(!d.reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTextFileCodec)
#include "tst_textfilecodec.moc"
