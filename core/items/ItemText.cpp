// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/ItemText.h"

#include "core/bytes/ByteChain.h"
#include "core/bytes/Utf8Check.h"

#include <QAbstractUndoItem>
#include <QTextBlock>
#include <QTextCursor>

#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The kinds of line break a stored text may hold, kept in a block's user
// state. Qt's own default state (-1) means "the item's first break".
enum BreakKind : int { FirstStyle = -1, Lf = 1, CrLf, Cr, Paragraph, FrameStart, FrameEnd };

// The break starting at text[i] and its length, as QTextCursor::insertText
// splits a text into blocks; FirstStyle with length 0 where none starts.
std::pair<int, int> breakAt(QStringView text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'\n':
        return {Lf, 1};
    case u'\r':
        return (i + 1 < text.size() && text[i + 1] == u'\n') ? std::pair{int(CrLf), 2} : std::pair{int(Cr), 1};
    case QChar::ParagraphSeparator:
        return {Paragraph, 1};
    case 0xFDD0:
        return {FrameStart, 1}; // QTextBeginningOfFrame
    case 0xFDD1:
        return {FrameEnd, 1}; // QTextEndOfFrame
    default:
        return {FirstStyle, 0};
    }
}

QString breakText(int kind)
{
    switch (kind) {
    case Lf:
        return QStringLiteral("\n");
    case CrLf:
        return QStringLiteral("\r\n");
    case Cr:
        return QStringLiteral("\r");
    case Paragraph:
        return QString(QChar(QChar::ParagraphSeparator));
    case FrameStart:
        return QString(QChar(0xFDD0));
    case FrameEnd:
        return QString(QChar(0xFDD1));
    default:
        return {};
    }
}

// The first "\n", "\r\n" or "\r" of stored UTF-8, as lineBreakOf finds it in
// the decoded text: these bytes never occur inside a longer character.
QString firstBreakOf(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return QStringLiteral("\n");
        if (bytes[i] == '\r')
            return (i + 1 < bytes.size() && bytes[i + 1] == '\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    return QStringLiteral("\r\n");
}

// A document is filled a piece at a time, so that no decoded copy of a huge
// text lives beside the document's own and the window can paint and answer
// between pieces. A piece never ends inside a character or between "\r" and
// "\n", which Qt would read as two breaks.
constexpr qsizetype FillPiece = 64 * 1024;

qsizetype pieceEnd(QByteArrayView bytes, qsizetype from, qsizetype size)
{
    qsizetype end = std::min(from + size, bytes.size());
    while (end < bytes.size() && ((uchar(bytes[end]) & 0xc0) == 0x80 || (bytes[end - 1] == '\r' && bytes[end] == '\n')))
        ++end;
    return end;
}

qsizetype pieceEnd(QStringView text, qsizetype from, qsizetype size)
{
    qsizetype end = std::min(from + size, text.size());
    while (end < text.size() && (text[end].isLowSurrogate() || (text[end - 1] == u'\r' && text[end] == u'\n')))
        ++end;
    return end;
}

// Whether a document's raw text is what filling it with `exact` gave: the
// same characters, with each break read as one paragraph separator.
bool isFillOf(QStringView raw, QStringView exact)
{
    qsizetype r = 0;
    for (qsizetype i = 0; i < exact.size(); ++r) {
        const int breakLength = breakAt(exact, i).second;
        const QChar expected = breakLength ? QChar(QChar::ParagraphSeparator) : exact[i];
        if (r == raw.size() || raw[r] != expected)
            return false;
        i += breakLength ? breakLength : 1;
    }
    return r == raw.size();
}

} // namespace

ItemText::ItemText(QString exact, TextEditListener *owner)
    : m_exact(std::move(exact))
    , m_owner(owner)
{
}

ItemText::ItemText(Utf8Slice stored, TextEditListener *owner)
    : m_stored(std::move(stored))
    , m_isStored(true)
    , m_owner(owner)
{
}

QString ItemText::exactText() const
{
    return m_isStored ? Utf8Check::decodeExact(m_stored.bytes()) : m_exact;
}

TextBuffer *ItemText::textBuffer()
{
    if (!m_buffer) {
        Utf8Slice base = m_stored;
        if (!(m_isStored && m_exactIsBaseline && !m_shown)) {
            const QByteArray bytes = text().toUtf8();
            base = {bytes, 0, bytes.size()};
        }
        m_buffer = std::make_unique<TextBuffer>(base.store, base.offset, base.length);
        // Enter in a text without a break types the break an edited item
        // writes everywhere else.
        m_buffer->setBreakOfUnbrokenText(lineBreakOf(QString()).toLatin1());
        m_byteJournal = std::make_unique<ByteJournal>();
        m_byteJournal->base = std::move(base);
        // The buffer dies with this text, and the text cannot move.
        m_buffer->setChangeListener([this](const TextChange &change) { journalBufferChange(change); });
    }
    return m_buffer.get();
}

// Every change of the buffer, whoever made it, with the bytes it put in;
// typing on where the last insert ended grows that edit.
void ItemText::journalBufferChange(const TextChange &change)
{
    ByteJournal *journal = m_byteJournal.get();
    if (!journal)
        return;
    QByteArray scratch;
    const QByteArrayView inserted =
        m_buffer->bytes(change.bytePosition, change.bytePosition + change.bytesAdded, scratch);
    ByteEdit *last = journal->edits.empty() ? nullptr : &journal->edits.back();
    if (last && change.bytesRemoved == 0 && change.bytePosition == last->position + last->inserted.size())
        last->inserted += inserted;
    else
        journal->edits.push_back({change.bytePosition, change.bytesRemoved, inserted.toByteArray()});
    journal->editedBytes += change.bytesAdded;
    // Past the text's size the journal costs more than the text: the next
    // record writes the text whole and starts a new one.
    if (journal->editedBytes + qsizetype(journal->edits.size()) * 16 > std::max<qsizetype>(m_buffer->byteSize(), 4096))
        m_byteJournal.reset();
}

void ItemText::appendTo(ByteChain &chain) const
{
    if (const TextBuffer *edited = editedBuffer())
        edited->appendTo(chain);
    else if (const Utf8Slice *stored = storedSlice())
        chain.appendBorrowed(stored->bytes(), stored->store);
    else
        chain.appendOwn(text().toUtf8());
}

Utf8Slice ItemText::restartByteJournal()
{
    const QByteArray bytes = m_buffer->toBytes();
    m_byteJournal = std::make_unique<ByteJournal>();
    m_byteJournal->base = {bytes, 0, bytes.size()};
    return m_byteJournal->base;
}

void ItemText::noteBufferEdited()
{
    if (m_owner)
        m_owner->textEdited();
}

const Utf8Slice *ItemText::storedSlice() const
{
    if (m_buffer && !m_buffer->isUntouched())
        return nullptr;
    return m_isStored && m_exactIsBaseline && !isEdited() ? &m_stored : nullptr;
}

QString ItemText::lineBreakOf(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return QStringLiteral("\n");
        if (text[i] == u'\r')
            return (i + 1 < text.size() && text[i + 1] == u'\n') ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    return QStringLiteral("\r\n");
}

QTextDocument *ItemText::adoptDocument(std::unique_ptr<QTextDocument> document, qsizetype firstPart)
{
    m_shown = std::make_unique<Shown>();
    m_shown->document = std::move(document);
    // A stored text stays a slice: while the document is unchanged the pack
    // still copies the loaded bytes, and text() decodes them again.
    auto fill = std::make_unique<Fill>();
    fill->breaks.first = m_isStored ? firstBreakOf(m_stored.bytes()) : lineBreakOf(m_exact);
    fill->undo = m_shown->document->isUndoRedoEnabled();
    m_shown->document->setUndoRedoEnabled(false);
    m_shown->fill = std::move(fill);
    if (firstPart < 0) {
        while (fillMore(std::numeric_limits<qint64>::max())) { }
    } else {
        fillPiece(std::max<qsizetype>(firstPart, 1));
        if (m_shown->fill && m_shown->fill->from >= (m_isStored ? m_stored.length : m_exact.size()))
            finishFill();
    }
    return m_shown->document.get();
}

bool ItemText::fillMore(qint64 budgetNs)
{
    if (!isFilling())
        return false;
    const qsizetype size = m_isStored ? m_stored.length : m_exact.size();
    QElapsedTimer clock;
    clock.start();
    do {
        fillPiece(FillPiece);
    } while (m_shown->fill->from < size && clock.nsecsElapsed() < budgetNs);
    if (m_shown->fill->from < size)
        return true;
    finishFill();
    return false;
}

// What setPlainText does (no undo step, unmodified), one piece; the breaks
// are listed as the pieces go in, and those unlike the first are marked on
// their blocks at once.
void ItemText::fillPiece(qsizetype size)
{
    Fill &fill = *m_shown->fill;
    const QByteArrayView bytes = m_isStored ? m_stored.bytes() : QByteArrayView();
    const QStringView exact = m_exact;
    const qsizetype end = m_isStored ? pieceEnd(bytes, fill.from, size) : pieceEnd(exact, fill.from, size);
    if (end <= fill.from)
        return;
    const QString piece = m_isStored ? Utf8Check::decodeExact(bytes.sliced(fill.from, end - fill.from))
                                     : exact.sliced(fill.from, end - fill.from).toString();
    QTextCursor cursor(m_shown->document.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(piece);
    fill.block = listBreaksUnlikeTheFirst(piece, fill.block, fill.breaks);
    for (; fill.marked < fill.breaks.unlikeTheFirst.size(); ++fill.marked) {
        const auto [block, kind] = fill.breaks.unlikeTheFirst[fill.marked];
        m_shown->document->findBlockByNumber(block).setUserState(kind);
    }
    fill.from = end;
    m_shown->document->setModified(false);
}

// The whole text is in: from here on edits are the user's and are followed.
void ItemText::finishFill()
{
    const std::unique_ptr<Fill> fill = std::move(m_shown->fill);
    m_shown->document->setUndoRedoEnabled(fill->undo);
    m_shown->document->setModified(false);
    m_shown->firstBreak = fill->breaks.first;
    m_shown->blockCount = m_shown->document->blockCount();
    // A text with one kind of break (the common case) marks nothing.
    if (!fill->breaks.unlikeTheFirst.isEmpty())
        followEdits();
    else if (m_exactIsBaseline)
        startJournal(m_exact, m_stored, m_isStored);
    // The owner is read at each edit, so a later setOwner() is heard too.
    // The document dies with this text, and the text cannot move.
    QTextDocument *shown = m_shown->document.get();
    QObject::connect(shown, &QTextDocument::contentsChanged, shown, [this] {
        endJournalUnlessFollowed();
        if (m_owner)
            m_owner->textEdited();
    });
}

void ItemText::dropUnfilledDocument()
{
    if (isFilling())
        m_shown.reset();
}

// Only the blocks whose break differs from the text's first break are listed.
ItemText::LineBreaks ItemText::lineBreaksOf(const QString &text)
{
    LineBreaks breaks{lineBreakOf(text), {}};
    listBreaksUnlikeTheFirst(text, 0, breaks);
    return breaks;
}

// Lists the breaks of `text`, whose first line is block `block`, that
// differ from breaks.first; returns the block after its last break.
int ItemText::listBreaksUnlikeTheFirst(QStringView text, int block, LineBreaks &breaks)
{
    for (qsizetype i = 0; i < text.size();) {
        const auto [kind, length] = breakAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (breakText(kind) != breaks.first)
            breaks.unlikeTheFirst.append({block, kind});
        ++block;
        i += length;
    }
    return block;
}

ItemText::LineBreaks ItemText::currentLineBreaks() const
{
    LineBreaks breaks{m_shown->firstBreak, {}};
    if (!m_shown->mixedBreaks)
        return breaks;
    for (QTextBlock b = m_shown->document->begin(); b.isValid() && b.next().isValid(); b = b.next()) {
        if (!breakText(b.userState()).isEmpty())
            breaks.unlikeTheFirst.append({b.blockNumber(), b.userState()});
    }
    return breaks;
}

void ItemText::applyLineBreaks(const LineBreaks &breaks)
{
    m_shown->firstBreak = breaks.first;
    auto marked = breaks.unlikeTheFirst.cbegin();
    for (QTextBlock b = m_shown->document->begin(); b.isValid(); b = b.next()) {
        const bool own = marked != breaks.unlikeTheFirst.cend() && marked->first == b.blockNumber();
        b.setUserState(own ? marked->second : int(FirstStyle));
        if (own)
            ++marked;
    }
}

void ItemText::startJournal(QString baseText, Utf8Slice baseBytes, bool baseIsBytes)
{
    auto journal = std::make_unique<EditJournal>();
    journal->baseText = std::move(baseText);
    journal->baseBytes = std::move(baseBytes);
    journal->baseIsBytes = baseIsBytes;
    journal->lineBreak = m_shown->firstBreak;
    journal->length = m_shown->document->characterCount() - 1;
    m_shown->journal = std::move(journal);
    if (!std::exchange(m_shown->journalFollowed, true))
        QObject::connect(m_shown->document.get(), &QTextDocument::contentsChange, m_shown->document.get(),
                         [this](int position, int removed, int added) { journalEdit(position, removed, added); });
}

// Qt tells the positions of a change (contentsChange) only to a document
// that has a layout, as the editor's has; a change that came without them
// cannot be journaled, and the journal ends rather than miss it.
void ItemText::endJournalUnlessFollowed()
{
    if (!std::exchange(m_shown->journalHeardChange, false))
        m_shown->journal.reset();
}

void ItemText::restartJournal(const QString &current)
{
    if (m_shown && !m_shown->mixedBreaks)
        startJournal(current, {}, false);
}

// Qt counts the document's closing break in a change that reaches the end
// (a whole-text replace reports one more removed and added): both counts
// are cut to the text, and a change that still does not add up ends the
// journal rather than record something wrong.
void ItemText::journalEdit(int position, int removed, int added)
{
    m_shown->journalHeardChange = true;
    EditJournal *journal = m_shown->journal.get();
    if (!journal)
        return;
    const qsizetype length = m_shown->document->characterCount() - 1;
    removed = int(std::min<qsizetype>(removed, journal->length - position));
    added = int(std::min<qsizetype>(added, length - position));
    if (position < 0 || removed < 0 || added < 0 || journal->length - removed + added != length) {
        m_shown->journal.reset();
        return;
    }
    QTextCursor cursor(m_shown->document.get());
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    QString inserted = cursor.selectedText();
    // Typing goes on where the last insert ended: one growing edit.
    Edit *last = journal->edits.empty() ? nullptr : &journal->edits.back();
    if (last && removed == 0 && position == last->position + last->inserted.size())
        last->inserted += inserted;
    else
        journal->edits.push_back({position, removed, std::move(inserted)});
    journal->editedChars += added;
    journal->length = length;
    // Past the text's size the journal costs more than the text: the next
    // record writes the text whole and starts a new one.
    if (journal->editedChars + qsizetype(journal->edits.size()) * 16 > std::max<qsizetype>(length, 4096))
        m_shown->journal.reset();
}

void ItemText::followEdits()
{
    if (m_shown->mixedBreaks)
        return;
    m_shown->journal.reset(); // every break may now be its own
    m_shown->mixedBreaks = true;
    m_shown->blockCount = m_shown->document->blockCount();
    QObject::connect(m_shown->document.get(), &QTextDocument::contentsChange, m_shown->document.get(),
                     [this](int position, int, int added) { followEdit(position, added); });
}

// An edit that adds breaks leaves the state of the block it started in on
// the first new block, while the break that was there now ends the last
// one: move the state down and give the new breaks the first style. An
// edit block (a replace in every line) reports one range over all its
// changes; when it added no break, every line kept its own.
void ItemText::followEdit(int position, int added)
{
    // Every edit is counted, also one that is not followed, so the count
    // stays the document's.
    const int blocksBefore = std::exchange(m_shown->blockCount, m_shown->document->blockCount());
    if (std::exchange(m_shown->skipNextFollow, false))
        return;
    // Only an edit that adds lines gives new lines the first style; one that
    // rewrites lines in place (a replace) keeps each line's own break.
    if (m_shown->blockCount <= blocksBefore)
        return;
    QTextBlock first = m_shown->document->findBlock(position);
    const QTextBlock last = m_shown->document->findBlock(position + added);
    if (!first.isValid() || !last.isValid() || first == last)
        return;
    const int kept = first.userState();
    for (QTextBlock b = first; b.isValid() && b != last; b = b.next())
        b.setUserState(FirstStyle);
    QTextBlock(last).setUserState(kept);
}

QString ItemText::text() const
{
    if (m_buffer && !m_buffer->isUntouched())
        return m_buffer->toString();
    // Unmodified, the document still holds what it was filled with.
    if (!m_shown || (m_exactIsBaseline && !m_shown->document->isModified()))
        return exactText();
    QString raw = m_shown->document->toRawText();
    if (m_exactIsBaseline) {
        QString exact = exactText();
        if (isFillOf(raw, exact))
            return exact;
    }
    const QString &first = m_shown->firstBreak;
    // Raw text keeps U+00A0 and U+2028; only paragraph breaks need writing.
    if (!m_shown->mixedBreaks)
        return raw.replace(QChar(QChar::ParagraphSeparator), first);
    QString out;
    out.reserve(raw.size() + m_shown->document->blockCount());
    for (QTextBlock b = m_shown->document->begin(); b.isValid(); b = b.next()) {
        out += b.text();
        if (b.next().isValid()) {
            const QString own = breakText(b.userState());
            out += own.isEmpty() ? first : own;
        }
    }
    return out;
}

// Undo and redo of a replacement give the restored text's blocks their
// breaks back: one of these is the first step of the edit (it acts last on
// undo), one the last (it acts last on redo). The contents change that Qt
// reports after the steps must then leave the states alone.
class ItemText::RestoreBreaks final : public QAbstractUndoItem
{
public:
    enum class On { Undo, Redo };
    RestoreBreaks(ItemText &item, LineBreaks breaks, On on)
        : m_item(item)
        , m_breaks(std::move(breaks))
        , m_on(on)
    {
    }
    void undo() override { restoreIf(On::Undo); }
    void redo() override { restoreIf(On::Redo); }

private:
    void restoreIf(On on)
    {
        if (on != m_on)
            return;
        m_item.applyLineBreaks(m_breaks);
        m_item.m_shown->skipNextFollow = true;
    }

    ItemText &m_item;
    LineBreaks m_breaks;
    On m_on;
};

void ItemText::replaceAll(const QString &text)
{
    // The replacement takes the whole text, so the whole text goes in first.
    while (fillMore(std::numeric_limits<qint64>::max())) { }
    if (m_buffer) {
        // One undo step of the buffer; a view showing it reads it again,
        // and the owner hears of it as of any edit.
        // Compared as bytes, the buffer's pieces never joined.
        ByteChain current;
        appendTo(current);
        if (!(current == QByteArrayView(text.toUtf8()))) {
            m_buffer->endTyping();
            m_buffer->replace(0, m_buffer->size(), text);
            m_buffer->endTyping();
            noteBufferEdited();
        }
        return;
    }
    if (!m_shown) {
        m_exact = text;
        m_isStored = false;
        m_stored = {};
        return;
    }
    // Nothing would change: no undo step, and no contents change to follow.
    if (text == this->text())
        return;
    LineBreaks after = lineBreaksOf(text);
    QTextCursor cursor(m_shown->document.get());
    cursor.beginEditBlock();
    m_shown->document->appendUndoItem(new RestoreBreaks(*this, currentLineBreaks(), RestoreBreaks::On::Undo));
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    m_shown->document->appendUndoItem(new RestoreBreaks(*this, after, RestoreBreaks::On::Redo));
    cursor.endEditBlock();
    // From here on the blocks carry the breaks; the stored string is not needed.
    m_exactIsBaseline = false;
    m_exact.clear();
    followEdits();
    applyLineBreaks(after);
}
