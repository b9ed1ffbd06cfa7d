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
    // A borrowed view that stands in front of the own bytes from `ownOffset` on.
    struct Borrowed {
        qsizetype ownOffset;
        QByteArrayView bytes;
    };

    ByteChain() = default;
    // One piece: the whole array (shared, not copied).
    explicit ByteChain(const QByteArray &bytes);
    // Own bytes with borrowed views between them, in ascending ownOffset;
    // the views point into the buffers kept alive.
    ByteChain(QByteArray own, std::vector<Borrowed> borrowed, QList<QByteArray> keptAlive);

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
    std::vector<Borrowed> m_borrowed;
    QList<QByteArray> m_keptAlive;
    qsizetype m_size = 0;
};
