#include "core/ItemText.h"

#include "core/Utf8Check.h"

#include <QTextBlock>
#include <QTextCursor>

namespace {

// The kinds of line break a stored text may hold, kept in a block's user
// state. Qt's own default state (-1) means "the item's first break".
enum BreakKind : int { FirstStyle = -1, Lf = 1, CrLf, Cr, Paragraph, FrameStart, FrameEnd };

// The break starting at text[i] and its length, as QTextCursor::insertText
// splits a text into blocks; FirstStyle with length 0 where none starts.
std::pair<int, int> breakAt(QStringView text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'\n': return {Lf, 1};
    case u'\r':
        return (i + 1 < text.size() && text[i + 1] == u'\n') ? std::pair{int(CrLf), 2} : std::pair{int(Cr), 1};
    case QChar::ParagraphSeparator: return {Paragraph, 1};
    case 0xFDD0: return {FrameStart, 1}; // QTextBeginningOfFrame
    case 0xFDD1: return {FrameEnd, 1}; // QTextEndOfFrame
    default: return {FirstStyle, 0};
    }
}

QString breakText(int kind)
{
    switch (kind) {
    case Lf: return QStringLiteral("\n");
    case CrLf: return QStringLiteral("\r\n");
    case Cr: return QStringLiteral("\r");
    case Paragraph: return QString(QChar(QChar::ParagraphSeparator));
    case FrameStart: return QString(QChar(0xFDD0));
    case FrameEnd: return QString(QChar(0xFDD1));
    default: return {};
    }
}

// The first break of a text, as bytes or as characters.
template <typename Text>
BreakKind firstBreakOf(const Text &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return Lf;
        if (text[i] == u'\r')
            return (i + 1 < text.size() && text[i + 1] == u'\n') ? CrLf : Cr;
    }
    return CrLf;
}

// A document is filled piece by piece so that no second copy of a huge text
// is ever made. A piece never ends inside a character or between "\r" and
// "\n", which Qt would read as two breaks.
constexpr qsizetype FillPiece = 1 << 20;

qsizetype pieceEnd(QByteArrayView bytes, qsizetype from)
{
    qsizetype end = std::min(from + FillPiece, bytes.size());
    while (end < bytes.size() && ((uchar(bytes[end]) & 0xc0) == 0x80 || (bytes[end - 1] == '\r' && bytes[end] == '\n')))
        ++end;
    return end;
}

qsizetype pieceEnd(QStringView text, qsizetype from)
{
    qsizetype end = std::min(from + FillPiece, text.size());
    while (end < text.size() && (text[end].isLowSurrogate() || (text[end - 1] == u'\r' && text[end] == u'\n')))
        ++end;
    return end;
}

} // namespace

ItemText::ItemText(QString exact)
    : m_exact(std::move(exact))
{
}

ItemText::ItemText(Utf8Slice stored)
    : m_stored(std::move(stored))
    , m_isStored(true)
{
}

QString ItemText::lineBreakOf(const QString &text)
{
    return breakText(firstBreakOf(text));
}

QString ItemText::exactText() const
{
    return m_isStored ? Utf8Check::decodeExact(m_stored.bytes()) : m_exact;
}

std::optional<QByteArrayView> ItemText::storedUtf8() const
{
    if (!m_isStored || isEdited())
        return std::nullopt;
    return m_stored.bytes();
}

QTextDocument *ItemText::adoptDocument(std::unique_ptr<QTextDocument> document)
{
    m_document = std::move(document);
    if (m_isStored) {
        const QByteArrayView bytes = m_stored.bytes();
        m_firstBreak = firstBreakOf(bytes);
        fillDocument(bytes.size(), [bytes](qsizetype from) {
            const qsizetype end = pieceEnd(bytes, from);
            return std::pair{Utf8Check::decodeExact(bytes.sliced(from, end - from)), end};
        });
    } else {
        const QStringView text = m_exact;
        m_firstBreak = firstBreakOf(text);
        fillDocument(text.size(), [text](qsizetype from) {
            const qsizetype end = pieceEnd(text, from);
            return std::pair{text.sliced(from, end - from).toString(), end};
        });
    }
    if (m_mixedBreaks)
        QObject::connect(m_document.get(), &QTextDocument::contentsChange, m_document.get(),
                         [this](int position, int, int added) { followEdit(position, added); });
    return m_document.get();
}

// What setPlainText does (one edit block, no undo step, unmodified), a piece
// at a time; each piece marks the breaks unlike the first as it goes in.
template <typename Chunk>
void ItemText::fillDocument(qsizetype size, Chunk chunk)
{
    const bool undo = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    m_mixedBreaks = false;
    for (qsizetype from = 0; from < size;) {
        auto [piece, end] = chunk(from);
        QTextBlock block = m_document->lastBlock();
        cursor.insertText(piece);
        m_mixedBreaks |= markBreaksUnlikeTheFirst(piece, block);
        from = end;
    }
    cursor.endEditBlock();
    m_document->setUndoRedoEnabled(undo);
    m_document->setModified(false);
}

// Only the blocks whose break differs from the item's first break carry a
// state; a text with one kind of break (the common case) marks nothing.
bool ItemText::markBreaksUnlikeTheFirst(QStringView piece, QTextBlock &block)
{
    bool marked = false;
    for (qsizetype i = 0; i < piece.size() && block.isValid();) {
        const auto [kind, length] = breakAt(piece, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (kind != m_firstBreak) {
            block.setUserState(kind);
            marked = true;
        }
        block = block.next();
        i += length;
    }
    return marked;
}

// An edit that adds breaks leaves the state of the block it started in on
// the first new block, while the break that was there now ends the last
// one: move the state down and give the new breaks the first style.
void ItemText::followEdit(int position, int added)
{
    QTextBlock first = m_document->findBlock(position);
    const QTextBlock last = m_document->findBlock(position + added);
    if (!first.isValid() || !last.isValid() || first == last)
        return;
    const int kept = first.userState();
    for (QTextBlock b = first; b.isValid() && b != last; b = b.next())
        b.setUserState(FirstStyle);
    QTextBlock(last).setUserState(kept);
}

QString ItemText::text() const
{
    if (!isEdited())
        return exactText();
    QString raw = m_document->toRawText();
    const QString first = breakText(m_firstBreak);
    // Raw text keeps U+00A0 and U+2028; only paragraph breaks need writing.
    if (!m_mixedBreaks)
        return raw.replace(QChar(QChar::ParagraphSeparator), first);
    QString out;
    out.reserve(raw.size() + m_document->blockCount());
    for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
        out += b.text();
        if (b.next().isValid()) {
            const QString own = breakText(b.userState());
            out += own.isEmpty() ? first : own;
        }
    }
    return out;
}
