// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <vector>

// A run of bytes kept as pieces in order: bytes of its own, and views of
// buffers it keeps alive. A save writes the pieces one after another and a
// compare walks them, so the loaded file's untouched texts are never copied
// into one big buffer first.
class ByteChain
{
public:
    // Views of other buffers, each standing in front of the own bytes from
    // its `ownOffset` on, and the buffers they need kept alive.
    class Borrowings
    {
    public:
        // Adds a view (none when empty); offsets must not decrease.
        void add(qsizetype ownOffset, QByteArrayView bytes, const QByteArray &buffer);
        bool isEmpty() const { return m_views.empty(); }

    private:
        friend class ByteChain;
        struct View {
            qsizetype ownOffset;
            QByteArrayView bytes;
        };
        std::vector<View> m_views;
        QList<QByteArray> m_keptAlive;
    };

    ByteChain() = default;
    // One piece: the whole array (shared, not copied).
    explicit ByteChain(const QByteArray &bytes);
    // Own bytes with the borrowed views between them.
    ByteChain(QByteArray own, Borrowings borrowed);

    // Appends bytes of the chain's own (copied).
    void appendOwn(QByteArrayView bytes);
    // Appends a view of `buffer`'s bytes without copying them; the chain
    // keeps `buffer` alive.
    void appendBorrowed(QByteArrayView bytes, const QByteArray &buffer);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The pieces in order, none empty; valid while the chain lives and is
    // not appended to.
    std::vector<QByteArrayView> pieces() const;
    // The chain as one buffer.
    QByteArray joined() const;
    bool operator==(QByteArrayView bytes) const;

    // Compares the chain with bytes that arrive in order, chunk by chunk
    // (a file read back): equal() once every chunk matched and the chain
    // is used up.
    class Comparer
    {
    public:
        explicit Comparer(const ByteChain &chain);
        // False at the first chunk that differs or runs past the chain's end.
        bool next(QByteArrayView chunk);
        bool equal() const { return m_same && m_piece == m_pieces.size(); }

    private:
        std::vector<QByteArrayView> m_pieces;
        size_t m_piece = 0;
        qsizetype m_inPiece = 0;
        bool m_same = true;
    };

private:
    QByteArray m_own;
    Borrowings m_borrowed;
    qsizetype m_size = 0;
};
