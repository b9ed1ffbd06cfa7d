// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/textfiles/TextFileCodec.h"

#include "core/files/FsPath.h"
#include "core/files/SystemError.h"
#include "core/bytes/Utf8Check.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace TextFileCodec {

namespace {

constexpr auto Strict = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

Decoded refused(const QString &reason)
{
    Decoded d;
    d.reason = reason;
    return d;
}

// Stateless: a sequence cut off at the end counts as an error.
std::optional<QString> decodeStrictly(QStringDecoder decoder, QByteArrayView bytes)
{
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Qt's UTF-16 decoder passes unpaired surrogates and a dangling last byte.
std::optional<QString> decodeUtf16(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::optional<QString> text = decodeStrictly(QStringDecoder(encoding, Strict), bytes);
    if (!text)
        return std::nullopt;
    for (qsizetype i = 0; i < text->size(); ++i) {
        const QChar c = text->at(i);
        if (c.isHighSurrogate() && i + 1 < text->size() && text->at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return std::nullopt;
    }
    return text;
}

bool isBinaryCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f') || u == 0x7F;
}

QString binaryReason()
{
    return QStringLiteral("文件含有控制字符，不是文本文件。");
}

QString unknownEncodingReason()
{
    return QStringLiteral("文件的编码无法识别，只能导入 UTF-8、带 BOM 的 UTF-16 或 GB18030 编码的文本文件。");
}

QString cutUtf8Reason()
{
    return QStringLiteral("文件是 UTF-8 编码，但最后一个字符不完整，文件可能被截断了。");
}

// The bytes a UTF-8 sequence with this lead byte has; 0 for a byte that
// starts none.
int sequenceLengthOf(uchar lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Valid UTF-8 but for a last character cut off: the bytes after the valid
// start begin a sequence that some missing bytes would complete.
bool isCutUtf8(QByteArrayView bytes)
{
    const qsizetype valid = Utf8Check::validPrefixLength(bytes);
    const QByteArrayView tail = bytes.sliced(valid);
    const int length = tail.isEmpty() ? 0 : sequenceLengthOf(uchar(tail.front()));
    if (tail.size() >= length)
        return false;
    // The first missing byte decides (E0, ED, F0 and F4 narrow its range);
    // any later one may be a plain continuation byte.
    for (int next = 0x80; next <= 0xBF; ++next) {
        QByteArray completed = tail.toByteArray();
        completed.append(char(next));
        completed.append(QByteArray(length - completed.size(), char(0x80)));
        if (Utf8Check::isValid(completed))
            return true;
    }
    return false;
}

std::optional<QString> decodeWithoutBom(const QByteArray &bytes, Encoding &encoding, QString &reason)
{
    encoding = Encoding::Utf8;
    if (std::optional<QString> text = decodeStrictly(QStringDecoder(QStringConverter::Utf8, Strict), bytes))
        return text;
    // A cut UTF-8 file often reads as GB18030 (always at an even length):
    // it is still UTF-8, one character short, never Chinese garbage.
    if (isCutUtf8(bytes)) {
        reason = cutUtf8Reason();
        return std::nullopt;
    }
    encoding = Encoding::Gb18030;
    return decodeStrictly(QStringDecoder("GB18030", Strict), bytes);
}

} // namespace

Decoded decode(const QByteArray &bytes)
{
    Decoded d;
    // Without a UTF-16 mark every encoding taken keeps control characters
    // as single bytes: one of them makes the file binary, whatever the rest.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16 && std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return isBinaryCharacter(QChar(uchar(c))); }))
        return refused(binaryReason());
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        d.encoding = Encoding::Utf8WithBom;
        d.text = decodeStrictly(QStringDecoder(QStringConverter::Utf8, Strict), QByteArrayView(bytes).sliced(3));
        if (!d.text && isCutUtf8(QByteArrayView(bytes).sliced(3)))
            d.reason = cutUtf8Reason();
    } else if (bytes.startsWith("\xFF\xFE")) {
        d.encoding = Encoding::Utf16LE;
        d.text = decodeUtf16(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        d.encoding = Encoding::Utf16BE;
        d.text = decodeUtf16(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    } else {
        d.text = decodeWithoutBom(bytes, d.encoding, d.reason);
    }
    if (!d.text)
        return refused(d.reason.isEmpty() ? unknownEncodingReason() : d.reason);
    if (std::any_of(d.text->cbegin(), d.text->cend(), isBinaryCharacter))
        return refused(binaryReason());
    return d;
}

namespace {

QString tooLargeReason()
{
    return QStringLiteral("文件大于 64 MB，不能导入。");
}

QString notAFileReason()
{
    return QStringLiteral("这不是一个普通文件。");
}

// Opens without blocking on a pipe, then checks that it is a regular file
// before reading a byte. At most MaxFileBytes + 1 bytes are read, so a file
// that grows meanwhile is still refused.
std::optional<QByteArray> readLimited(const QString &path, QString &reason)
{
    QFile file;
#ifdef Q_OS_UNIX
    const int fd = ::open(FsPath::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = systemErrorText(errno);
        return std::nullopt;
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reason = notAFileReason();
        return std::nullopt;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        reason = file.errorString();
        return std::nullopt;
    }
#else
    file.setFileName(path);
    if (!QFileInfo(path).isFile()) {
        reason = notAFileReason();
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return std::nullopt;
    }
#endif
    if (file.size() > MaxFileBytes) {
        reason = tooLargeReason();
        return std::nullopt;
    }
    // Read what the size promises, then go on in chunks: files under /proc
    // report size 0, and a file may grow while it is read.
    QByteArray bytes = file.read(file.size() + 1);
    while (bytes.size() <= MaxFileBytes && file.error() == QFileDevice::NoError) {
        const QByteArray more = file.read(std::min<qint64>(1 << 20, MaxFileBytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return std::nullopt;
    }
    if (bytes.size() > MaxFileBytes) {
        reason = tooLargeReason();
        return std::nullopt;
    }
    return bytes;
}

} // namespace

Decoded readTextFile(const QString &path)
{
    QString reason;
    const std::optional<QByteArray> bytes = readLimited(path, reason);
    if (!bytes)
        return refused(reason);
    return decode(*bytes);
}

} // namespace TextFileCodec
