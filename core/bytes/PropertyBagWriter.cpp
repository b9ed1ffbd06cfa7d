// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bytes/PropertyBagWriter.h"

#include <cstring>
#include <utility>

namespace {

void storeU32(char *at, quint32 v)
{
    // Little-endian, lowest byte first, as BagLayout specifies and BagReader::u32 reads.
    at[0] = char(v & 0xff);
    at[1] = char((v >> 8) & 0xff);
    at[2] = char((v >> 16) & 0xff);
    at[3] = char((v >> 24) & 0xff);
}

} // namespace

PropertyBagWriter::PropertyBagWriter(quint32 entryCount, qsizetype expectedBytes, quint64 maxStringBytes)
    : m_maxStringBytes(maxStringBytes)
{
    // m_out is sized ahead and m_used marks the written end; bytes past m_used are scratch until
    // take() truncates them.
    m_out.resize(std::max<qsizetype>(expectedBytes, 64));
    for (char c : PropertyBagLayout::Magic)
        appendByte(c);
    appendByte(char(PropertyBagLayout::Version));
    appendU32(entryCount);
}

char *PropertyBagWriter::room(qsizetype bytes)
{
    // The buffer at least doubles, so appends stay amortized linear. Example: size 64, used 60,
    // asking for 8 resizes to max(68, 128) = 128. Any pointer from an earlier room() is invalid
    // after this.
    if (m_used + bytes > m_out.size())
        m_out.resize(std::max(m_used + bytes, m_out.size() * 2));
    return m_out.data() + m_used;
}

void PropertyBagWriter::appendByte(char byte)
{
    *room(1) = byte;
    ++m_used;
}

void PropertyBagWriter::appendU32(quint32 value)
{
    storeU32(room(4), value);
    m_used += 4;
}

bool PropertyBagWriter::appendString(QStringView text)
{
    // A UTF-16 unit never takes more than three UTF-8 bytes.
    char *lengthAt = room(4 + text.size() * 3);
    char *start = lengthAt + 4;
    char *end = m_encoder.appendToBuffer(start, text);
    if (quint64(end - start) > m_maxStringBytes)
        return false; // a wrapped length would describe other bytes
    storeU32(lengthAt, quint32(end - start));
    // Only here does m_used move past the length and the encoded bytes; a refused text leaves
    // m_used unchanged, so its bytes stay outside the output.
    m_used += 4 + (end - start);
    return true;
}

bool PropertyBagWriter::appendUtf8(QByteArrayView utf8)
{
    // The length goes first, and room() is asked only afterwards, because appendU32 may move the
    // buffer.
    if (!appendLength(utf8))
        return false;
    if (!utf8.isEmpty())
        std::memcpy(room(utf8.size()), utf8.data(), size_t(utf8.size()));
    m_used += utf8.size();
    return true;
}

bool PropertyBagWriter::appendLength(QByteArrayView utf8)
{
    if (quint64(utf8.size()) > m_maxStringBytes)
        return false;
    appendU32(quint32(utf8.size()));
    return true;
}

bool PropertyBagWriter::appendEntryName(quint8 type, QStringView name)
{
    // After the first overflow, every later write returns here without adding anything.
    if (failed())
        return false;
    appendByte(char(type));
    if (appendString(name))
        return true;
    // m_entries counts the completed entries, which is this entry's 0-based position.
    m_overflow = Overflow{m_entries, true};
    return false;
}

void PropertyBagWriter::writeInt(QStringView name, qint32 value)
{
    if (!appendEntryName(quint8(PropertyBagLayout::EntryType::Int32), name))
        return;
    appendU32(quint32(value));
    ++m_entries;
}

void PropertyBagWriter::writeText(QStringView name, QStringView text)
{
    if (!appendEntryName(quint8(PropertyBagLayout::EntryType::Text), name))
        return;
    if (!appendString(text)) {
        m_overflow = Overflow{m_entries, false};
        return;
    }
    ++m_entries;
}

void PropertyBagWriter::writeUtf8Text(QStringView name, QByteArrayView utf8)
{
    if (!appendEntryName(quint8(PropertyBagLayout::EntryType::Text), name))
        return;
    if (!appendUtf8(utf8)) {
        m_overflow = Overflow{m_entries, false};
        return;
    }
    ++m_entries;
}

void PropertyBagWriter::writeBorrowedUtf8Text(QStringView name, QByteArrayView utf8, const QByteArray &buffer)
{
    if (!appendEntryName(quint8(PropertyBagLayout::EntryType::Text), name))
        return;
    if (!appendLength(utf8)) {
        m_overflow = Overflow{m_entries, false};
        return;
    }
    // Only the length goes into the own bytes. The view is filed at m_used, where its bytes would
    // have gone, so later own bytes follow it in the chain.
    m_borrowed.add(m_used, utf8, buffer);
    ++m_entries;
}

bool PropertyBagWriter::beginUtf8Pieces(QStringView name, qsizetype byteSize)
{
    if (!appendEntryName(quint8(PropertyBagLayout::EntryType::Text), name))
        return false;
    if (quint64(byteSize) > m_maxStringBytes) {
        m_overflow = Overflow{m_entries, false};
        return false;
    }
    appendU32(quint32(byteSize));
    return true;
}

void PropertyBagWriter::appendPiece(QByteArrayView piece, const QByteArray &buffer, bool borrow)
{
    if (borrow) {
        // Borrowed pieces added in a row share one offset because m_used does not move; pieces()
        // then emits them back to back.
        m_borrowed.add(m_used, piece, buffer);
        return;
    }
    std::memcpy(room(piece.size()), piece.data(), size_t(piece.size()));
    m_used += piece.size();
}

ByteChain PropertyBagWriter::takeChain()
{
    // Borrowings are moved out first so that take() sees none and its assertion holds.
    ByteChain::Borrowings borrowed = std::exchange(m_borrowed, {});
    if (failed()) {
        // On failure take() still empties the writer's buffer, and the borrowed views are
        // discarded with it.
        take();
        return {};
    }
    return ByteChain(take(), std::move(borrowed));
}

QByteArray PropertyBagWriter::take()
{
    Q_ASSERT(m_borrowed.isEmpty());
    // After a failure everything written is dropped; otherwise only the scratch bytes past m_used
    // are cut. m_used is reset to match the moved-out buffer.
    m_out.truncate(failed() ? 0 : m_used);
    m_used = 0;
    return std::move(m_out);
}
