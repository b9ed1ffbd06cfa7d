/*
 * Lays a property bag out as bytes: magic, layout version and a little-endian entry count, then
 * for each entry a type byte, a length-prefixed UTF-8 name and either four integer bytes or a
 * length-prefixed UTF-8 text. Every append goes through room(), which grows one buffer, and take()
 * returns exactly the bytes written.
 */
#include "core/PropertyBagWriter.h"

namespace {

// Little-endian: 0x01020304 is stored as 04 03 02 01.
void storeU32(char *at, quint32 v)
{
    at[0] = char(v & 0xff);
    at[1] = char((v >> 8) & 0xff);
    at[2] = char((v >> 16) & 0xff);
    at[3] = char((v >> 24) & 0xff);
}

} // namespace

PropertyBagWriter::PropertyBagWriter(quint32 entryCount, qsizetype expectedBytes)
{
    m_out.resize(std::max<qsizetype>(expectedBytes, 64));
    for (char c : PropertyBagLayout::Magic)
        appendByte(c);
    appendByte(char(PropertyBagLayout::Version));
    appendU32(entryCount);
}

char *PropertyBagWriter::room(qsizetype bytes)
{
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

void PropertyBagWriter::appendString(QStringView text)
{
    // A UTF-16 unit never takes more than three UTF-8 bytes.
    char *lengthAt = room(4 + text.size() * 3);
    char *start = lengthAt + 4;
    char *end = m_encoder.appendToBuffer(start, text);
    // The length is filled in after encoding, so the real byte count is stored, not the reserved
    // worst case, and only that count is added to m_used.
    storeU32(lengthAt, quint32(end - start));
    m_used += 4 + (end - start);
}

void PropertyBagWriter::writeInt(QStringView name, qint32 value)
{
    appendByte(1);
    appendString(name);
    appendU32(quint32(value));
}

void PropertyBagWriter::writeText(QStringView name, QStringView text)
{
    appendByte(2);
    appendString(name);
    appendString(text);
}

QByteArray PropertyBagWriter::take()
{
    m_out.truncate(m_used);
    m_used = 0;
    return std::move(m_out);
}
