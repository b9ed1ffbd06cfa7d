// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/bytes/BagLayout.h"
#include "core/bytes/ByteChain.h"

#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>

// Writes the byte form of a property bag entry by entry, encoding UTF-8
// straight into one growing buffer. PropertyBag::contents() and the Kvel pack
// both use it, so there is one encoder of the layout.

class PropertyBagWriter
{
public:
    // The number of entries must be known before the first one. A name or
    // text longer than maxStringBytes in UTF-8 is refused (tests pass a small
    // limit instead of 4 GiB of text).
    explicit PropertyBagWriter(quint32 entryCount, qsizetype expectedBytes = 0,
                               quint64 maxStringBytes = PropertyBagLayout::MaxStringBytes);

    void writeInt(QStringView name, qint32 value);
    void writeText(QStringView name, QStringView text);
    // A text that is valid UTF-8 already: its bytes are copied as they are.
    void writeUtf8Text(QStringView name, QByteArrayView utf8);
    // The same without copying: the text stays a view of `buffer`, which
    // the chain given by takeChain() keeps alive. take() cannot be used then.
    void writeBorrowedUtf8Text(QStringView name, QByteArrayView utf8, const QByteArray &buffer);
    // A text of `byteSize` valid UTF-8 bytes given as pieces in order, never
    // joined (an edited TextBuffer's): forEachPiece(visit) calls
    // visit(QByteArrayView piece, const QByteArray &bufferToKeepAlive) for
    // each. The pieces are copied, or with `borrow` kept as views like
    // writeBorrowedUtf8Text().
    template<typename ForEachPiece>
    void writeUtf8Pieces(QStringView name, qsizetype byteSize, ForEachPiece &&forEachPiece, bool borrow)
    {
        if (!beginUtf8Pieces(name, byteSize))
            return;
        forEachPiece([&](QByteArrayView piece, const QByteArray &buffer) { appendPiece(piece, buffer, borrow); });
        ++m_entries;
    }

    // The first entry whose name or text did not fit its length field;
    // once there is one, nothing more is written and take() gives nothing.
    struct Overflow {
        int entry = -1; // counted from 0 in the order of the writes; -1: none
        bool inName = false;
    };
    const Overflow &overflow() const { return m_overflow; }
    bool failed() const { return m_overflow.entry >= 0; }

    QByteArray take();
    // The bytes as a chain: what was written, with the borrowed texts in
    // their places. Empty after a failure.
    ByteChain takeChain();

private:
    bool beginUtf8Pieces(QStringView name, qsizetype byteSize);
    void appendPiece(QByteArrayView piece, const QByteArray &buffer, bool borrow);
    char *room(qsizetype bytes);
    void appendByte(char byte);
    void appendU32(quint32 value);
    bool appendString(QStringView text);
    bool appendUtf8(QByteArrayView utf8);
    bool appendLength(QByteArrayView utf8);
    bool appendEntryName(quint8 type, QStringView name);

    QByteArray m_out;
    qsizetype m_used = 0;
    quint64 m_maxStringBytes;
    int m_entries = 0;
    Overflow m_overflow;
    ByteChain::Borrowings m_borrowed;
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};
