// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bytes/Utf8Check.h"

#include <cstring>

namespace Utf8Check {

namespace {

bool isContinuation(uchar b)
{
    return (b & 0xc0) == 0x80;
}

// The length of the valid sequence starting at p (whose first byte is not
// ASCII), or 0 when it is not valid.
qsizetype sequenceLength(const uchar *p, const uchar *end)
{
    const uchar lead = p[0];
    const qsizetype available = end - p;
    if (lead >= 0xc2 && lead <= 0xdf)
        return (available >= 2 && isContinuation(p[1])) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        if (available < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
            return 0;
        if (lead == 0xe0 && p[1] < 0xa0)
            return 0; // overlong
        if (lead == 0xed && p[1] >= 0xa0)
            return 0; // a surrogate
        return 3;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        if (available < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        if (lead == 0xf0 && p[1] < 0x90)
            return 0; // overlong
        if (lead == 0xf4 && p[1] >= 0x90)
            return 0; // above U+10FFFF
        return 4;
    }
    return 0; // a continuation byte, 0xc0, 0xc1 or 0xf5 and above
}

bool eightAscii(const uchar *p)
{
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

} // namespace

qsizetype validPrefixLength(QByteArrayView bytes)
{
    const auto *begin = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *end = begin + bytes.size();
    const uchar *p = begin;
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        if (end - p >= 8 && eightAscii(p)) {
            p += 8;
            continue;
        }
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // Most of Chinese text: three bytes whose lead needs no range check
        // on the second byte (E1..EC, EE, EF).
        if (end - p >= 3 && ((lead >= 0xe1 && lead <= 0xec) || lead >= 0xee) && lead <= 0xef
            && ((p[1] ^ 0x80) | (p[2] ^ 0x80)) < 0x40) {
            p += 3;
            continue;
        }
        const qsizetype length = sequenceLength(p, end);
        if (length == 0)
            return p - begin;
        p += length;
    }
    return p - begin;
}

} // namespace Utf8Check

#include <QStringDecoder>

namespace Utf8Check {

QString decodeExact(QByteArrayView validUtf8)
{
    // fromUtf8 needs no decoder object, which matters for 32,767 short
    // names, but it drops a leading byte-order mark; only text that starts
    // with one takes the decoder that keeps it as U+FEFF.
    QString text;
    if (validUtf8.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        text = decoder.decode(validUtf8);
    } else {
        text = QString::fromUtf8(validUtf8);
    }
    // The decoder allocates for the worst case; give the rest back.
    if (text.capacity() > text.size() + text.size() / 8 + 16)
        text.squeeze();
    return text;
}

} // namespace Utf8Check
