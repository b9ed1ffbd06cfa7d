// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/bytes/ByteChain.h"

#include <algorithm>
#include <cstring>

ByteChain::ByteChain(const QByteArray &bytes)
{
    // The array is both the view and the buffer kept alive, so it is shared rather than copied; an
    // empty array adds no view and leaves the chain empty.
    appendBorrowed(bytes, bytes);
}

ByteChain::ByteChain(QByteArray own, Borrowings borrowed)
    : m_own(std::move(own))
    , m_borrowed(std::move(borrowed))
    , m_size(m_own.size())
{
    // m_own holds only the chain's own bytes, so each borrowed view's length is added to get the
    // full size.
    for (const Borrowings::View &b : m_borrowed.m_views)
        m_size += b.bytes.size();
}

void ByteChain::Borrowings::add(qsizetype ownOffset, QByteArrayView bytes, const QByteArray &buffer)
{
    if (bytes.isEmpty())
        return;
    // Most borrowed views share one buffer (a loaded file); keep it once.
    if (m_keptAlive.isEmpty() || m_keptAlive.constLast().constData() != buffer.constData())
        m_keptAlive.append(buffer);
    m_views.push_back({ownOffset, bytes});
}

void ByteChain::appendOwn(QByteArrayView bytes)
{
    m_own.append(bytes);
    m_size += bytes.size();
}

void ByteChain::appendBorrowed(QByteArrayView bytes, const QByteArray &buffer)
{
    // The view is filed at the current end of the own bytes, so pieces() places it before any own
    // bytes appended later; this is what keeps offsets from decreasing.
    m_borrowed.add(m_own.size(), bytes, buffer);
    m_size += bytes.size();
}

std::vector<QByteArrayView> ByteChain::pieces() const
{
    std::vector<QByteArrayView> out;
    // At most one own run before each view, plus one after the last view.
    out.reserve(2 * m_borrowed.m_views.size() + 1);
    qsizetype own = 0;
    for (const Borrowings::View &b : m_borrowed.m_views) {
        // Views at the same offset have no own bytes between them, so no empty piece is made.
        // Example: own "abcd" with views at 2 and 4 gives ab, view, cd, view.
        if (b.ownOffset > own)
            out.emplace_back(m_own.constData() + own, b.ownOffset - own);
        out.push_back(b.bytes);
        own = b.ownOffset;
    }
    if (m_own.size() > own)
        out.emplace_back(m_own.constData() + own, m_own.size() - own);
    return out;
}

QByteArray ByteChain::joined() const
{
    // A chain of one whole buffer is that buffer.
    const QList<QByteArray> &kept = m_borrowed.m_keptAlive;
    // This applies only when one borrowed view spans the whole of its single kept buffer; that
    // buffer is then returned shared instead of copied.
    if (m_own.isEmpty() && m_borrowed.m_views.size() == 1 && kept.size() == 1 && kept.constFirst().size() == m_size)
        return kept.constFirst();
    QByteArray out(m_size, Qt::Uninitialized);
    char *at = out.data();
    for (QByteArrayView piece : pieces()) {
        std::memcpy(at, piece.data(), size_t(piece.size()));
        at += piece.size();
    }
    return out;
}

bool ByteChain::operator==(QByteArrayView bytes) const
{
    // Equal sizes mean a full match also uses up every piece, so equal() succeeds exactly when
    // every byte matched.
    if (bytes.size() != m_size)
        return false;
    Comparer comparer(*this);
    return comparer.next(bytes) && comparer.equal();
}

ByteChain::Comparer::Comparer(const ByteChain &chain)
    : m_pieces(chain.pieces())
{
}

bool ByteChain::Comparer::next(QByteArrayView chunk)
{
    while (m_same && !chunk.isEmpty()) {
        if (m_piece == m_pieces.size())
            return m_same = false; // more bytes than the chain holds
        const QByteArrayView piece = m_pieces[m_piece];
        // Compares as much as both the current piece and the chunk still hold, so one chunk may
        // span several pieces and one piece several chunks.
        const qsizetype n = std::min(piece.size() - m_inPiece, chunk.size());
        if (std::memcmp(piece.data() + m_inPiece, chunk.data(), size_t(n)) != 0)
            return m_same = false;
        chunk = chunk.sliced(n);
        m_inPiece += n;
        if (m_inPiece == piece.size()) {
            ++m_piece;
            m_inPiece = 0;
        }
    }
    return m_same;
}
