#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>

// The fixed start of the byte form: magic, layout version, entry count.
namespace PropertyBagLayout {
inline constexpr char Magic[4] = {'P', 'B', 'A', 'G'};
inline constexpr quint8 Version = 1;
inline constexpr int HeaderSize = 4 + 1 + 4;
} // namespace PropertyBagLayout

// Writes the byte form of a property bag entry by entry, encoding UTF-8
// straight into one growing buffer. PropertyBag::contents() and the Kvel pack
// both use it, so there is one encoder of the layout.
class PropertyBagWriter
{
public:
    // The number of entries must be known before the first one.
    explicit PropertyBagWriter(quint32 entryCount, qsizetype expectedBytes = 0);

    void writeInt(QStringView name, qint32 value);
    void writeText(QStringView name, QStringView text);

    QByteArray take();

private:
    char *room(qsizetype bytes);
    void appendByte(char byte);
    void appendU32(quint32 value);
    void appendString(QStringView text);

    QByteArray m_out;
    qsizetype m_used = 0;
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};
