// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/bytes/BagLayout.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstring>

// Walks a property bag's byte form front to back for BagIndex, the one
// reader of the layout (the bag decodes what the index found). Every length
// is checked against what remains before it is used, and nothing is
// allocated here.
class BagReader
{
public:
    explicit BagReader(const QByteArray &bytes)
        : m_data(bytes.constData())
        , m_size(bytes.size())
    {
    }

    qsizetype remaining() const { return m_size - m_pos; }

    bool u8(quint8 &v)
    {
        if (remaining() < 1)
            return false;
        v = quint8(m_data[m_pos++]);
        return true;
    }

    bool u32(quint32 &v)
    {
        if (remaining() < 4)
            return false;
        const auto *p = reinterpret_cast<const uchar *>(m_data + m_pos);
        v = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        m_pos += 4;
        return true;
    }

    // A length-prefixed run of bytes (a name or a text), not yet checked as UTF-8.
    bool string(QByteArrayView &out)
    {
        quint32 n = 0;
        if (!u32(n) || quint64(n) > quint64(remaining()))
            return false;
        out = QByteArrayView(m_data + m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return true;
    }

    bool magic()
    {
        if (remaining() < 4 || std::memcmp(m_data, PropertyBagLayout::Magic, 4) != 0)
            return false;
        m_pos += 4;
        return true;
    }

    // Where a view handed out by string() starts in the bytes.
    qsizetype offsetOf(QByteArrayView view) const { return view.constData() - m_data; }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};
