#include "core/ItemText.h"

#include <QTextBlock>
#include <utility>

namespace {

// The kinds of line break a stored text may hold, kept in a block's user
// state. Qt's own default state (-1) means "the item's first break".
enum BreakKind : int { FirstStyle = -1, Lf = 1, CrLf, Cr, Paragraph, FrameStart, FrameEnd };

// The break starting at text[i] and its length, as QTextCursor::insertText
// splits a text into blocks; FirstStyle with length 0 where none starts.
std::pair<int, int> breakAt(const QString &text, qsizetype i)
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

} // namespace

ItemText::ItemText(QString exact)
    : m_exact(std::move(exact))
{
}

QString ItemText::lineBreakOf(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return QStringLiteral("\n");
        if (text[i] == u'\r')
            return (i + 1 < text.size() && text[i + 1] == u'\n') ? QStringLiteral("\r\n")
                                                                 : QStringLiteral("\r");
    }
    return QStringLiteral("\r\n");
}

QTextDocument *ItemText::adoptDocument(std::unique_ptr<QTextDocument> document)
{
    m_document = std::move(document);
    m_document->setPlainText(m_exact);
    m_document->setModified(false);
    m_baselineRaw = m_document->toRawText();
    m_mixedBreaks = markBreaksUnlikeTheFirst();
    m_blockCount = m_document->blockCount();
    if (m_mixedBreaks)
        QObject::connect(m_document.get(), &QTextDocument::contentsChange, m_document.get(),
                         [this](int position, int, int added) { followEdit(position, added); });
    return m_document.get();
}

// Only the blocks whose break differs from the item's first break carry a
// state; a text with one kind of break (the common case) marks nothing.
bool ItemText::markBreaksUnlikeTheFirst()
{
    const QString first = lineBreakOf(m_exact);
    bool marked = false;
    QTextBlock block = m_document->begin();
    for (qsizetype i = 0; i < m_exact.size() && block.isValid();) {
        const auto [kind, length] = breakAt(m_exact, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (breakText(kind) != first) {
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
// one: move the state down and give the new breaks the first style. An
// edit block (a replace in every line) reports one range over all its
// changes; when it added no break, every line kept its own.
void ItemText::followEdit(int position, int added)
{
    const int blocksBefore = std::exchange(m_blockCount, m_document->blockCount());
    if (m_blockCount <= blocksBefore)
        return;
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
    if (!m_document)
        return m_exact;
    QString raw = m_document->toRawText();
    if (raw == m_baselineRaw)
        return m_exact;
    const QString first = lineBreakOf(m_exact);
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
