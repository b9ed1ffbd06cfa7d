// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/TextBuffer.h"

#include "core/bytes/ByteChain.h"
#include "core/bytes/Utf8Check.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// A UTF-8 continuation byte has the form 10xxxxxx: masking the top two bits leaves 0x80 (0xA9 &
// 0xC0 == 0x80). ASCII and lead bytes give 0x00, 0x40 or 0xC0.
bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// UTF-16 units of whole characters: one for each that starts, and one more
// for each of four bytes (a surrogate pair).
qsizetype utf16Units(const char *bytes, qsizetype count)
{
    // Each byte that is not a continuation starts a character and counts one unit. A lead byte of
    // 0xF0 or more starts a four-byte character and adds a second. Example: C3 A9 F0 9F 98 80 (two
    // characters) gives 1 + 2 = 3. Continuation bytes at the start of a range count nothing, so a
    // range should begin on a character boundary.
    qsizetype units = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const uchar byte = uchar(bytes[i]);
        units += !isContinuation(byte);
        units += byte >= 0xF0;
    }
    return units;
}

qsizetype utf16Units(const uchar *bytes, qsizetype count)
{
    return utf16Units(reinterpret_cast<const char *>(bytes), count);
}

// A single character that is not a line break: what typing inserts.
bool isTypedCharacter(QStringView text)
{
    // Two units count as one typed character only as a high surrogate followed by a low one. One
    // unit must not be CR or LF. So a pasted text or a line break never joins a typing step.
    if (text.size() == 2)
        return text[0].isHighSurrogate() && text[1].isLowSurrogate();
    return text.size() == 1 && text[0] != u'\r' && text[0] != u'\n';
}

// Blocks stay small enough for their break offsets to fit 16 bits.
constexpr qsizetype LargestBlockBytes = 16384;

} // namespace

// Cuts a run of pieces into blocks at the first character boundary at or
// after the target size (never between CR and LF), counting UTF-16 units and
// finding line breaks on the way.
class TextBuffer::BlockBuilder
{
public:
    BlockBuilder(const TextBuffer &text, qsizetype target)
        : m_text(text)
        , m_target(target)
    {
    }

    // One block for each `m_target` bytes, plus one. This is an estimate, since a block may run a
    // few bytes past the target to reach a character boundary.
    void reserve(qsizetype bytes) { m_made.reserve(size_t(bytes / m_target + 1)); }
    void add(const Piece &piece);
    void add(const Pieces &pieces)
    {
        for (const Piece &piece : pieces)
            add(piece);
    }
    // Whole blocks taken back as they were: the bytes around them are the
    // ones they had, so their edges are still where a block may end.
    void add(std::vector<Block> &&blocks)
    {
        // An empty list returns early, so an open partial block is not closed for no reason.
        // Otherwise that block is closed first, so the blocks taken back keep their own edges and
        // break lists instead of merging with it.
        if (blocks.empty())
            return;
        if (m_block.bytes > 0)
            close();
        m_made.insert(m_made.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    }
    std::vector<Block> finish()
    {
        // The last block may be shorter than the target. With no bytes at all the result is empty,
        // and the callers then add one empty block.
        if (m_block.bytes > 0)
            close();
        return std::move(m_made);
    }

private:
    void scan(const uchar *bytes, qsizetype count);
    void appendRun(Source source, qsizetype start, qsizetype length);
    void close();

    const TextBuffer &m_text;
    const qsizetype m_target;
    Block m_block;
    std::vector<quint16> m_breaks; // the current block's, copied to fit when it closes
    uchar m_previous = 0;          // the last byte scanned; a CR is a break unless an LF follows
    std::vector<Block> m_made;
};

void TextBuffer::BlockBuilder::add(const Piece &piece)
{
    const auto *bytes = reinterpret_cast<const uchar *>(m_text.sourceData(piece.source)) + piece.start;
    qsizetype done = 0;
    // While the block is under the target, a run fills it up to the target at most. Once at or
    // past it, bytes go one at a time until one may start a new block: a lead or ASCII byte that
    // is not the LF of a CR LF. Example with target 4: "abc€" (€ is E2 82 AC) takes a, b, c and E2
    // in one run, then 82 and AC one by one, so the block closes at 6 bytes.
    while (done < piece.length) {
        const uchar next = bytes[done];
        if (m_block.bytes >= m_target && !isContinuation(next) && !(m_previous == '\r' && next == '\n'))
            close();
        const qsizetype run = m_block.bytes < m_target ? std::min(piece.length - done, m_target - m_block.bytes) : 1;
        scan(bytes + done, run);
        appendRun(piece.source, piece.start + done, run);
        done += run;
    }
}

void TextBuffer::BlockBuilder::scan(const uchar *bytes, qsizetype count)
{
    // Breaks are found with memchr (a line at a time) and characters
    // counted in a loop of its own: both run far faster than one loop
    // looking at each byte for everything.
    const qsizetype base = m_block.bytes;
    // A CR that ended the previous run is a break of its own unless this run begins with its LF.
    // That break ends at this run's first byte, offset `base` in the block.
    if (m_previous == '\r' && bytes[0] != '\n')
        m_breaks.push_back(quint16(base));
    const uchar *const end = bytes + count;
    const auto next = [end](const uchar *from, uchar wanted) {
        const void *found = std::memchr(from, wanted, size_t(end - from));
        return found ? static_cast<const uchar *>(found) : end;
    };
    const uchar *lf = next(bytes, '\n');
    const uchar *cr = next(bytes, '\r');
    while (lf != end || cr != end) {
        if (lf < cr) {
            // An LF always ends a break. The recorded offset is the byte after it, where the next
            // line starts, counted from the block's start. These offsets fit 16 bits because a
            // block passes its target (at most LargestBlockBytes) by only a few bytes.
            m_breaks.push_back(quint16(base + (lf - bytes) + 1));
            lf = next(lf + 1, '\n');
        } else {
            // A CR before an LF is part of its "\r\n"; one at the end waits
            // for the next byte.
            if (cr + 1 < end && cr[1] != '\n')
                m_breaks.push_back(quint16(base + (cr - bytes) + 1));
            cr = next(cr + 1, '\r');
        }
    }
    // This needs a run of at least one byte, which add() always passes. The last byte decides the
    // pending-CR case at the next scan or at close().
    m_previous = end[-1];
    m_block.utf16 += utf16Units(bytes, count);
    m_block.bytes += count;
}

void TextBuffer::BlockBuilder::appendRun(Source source, qsizetype start, qsizetype length)
{
    Pieces &pieces = m_block.pieces;
    // A run that continues the last piece of the same source is merged into it. So bytes taken one
    // at a time past the target stay a single piece.
    if (!pieces.empty() && pieces.back().source == source && pieces.back().start + pieces.back().length == start)
        pieces.back().length += length;
    else
        pieces.push_back({start, length, source});
}

void TextBuffer::BlockBuilder::close()
{
    // Only called before a byte that is not an LF, or at the end: a CR
    // at the block's end is a break of its own.
    if (m_previous == '\r')
        m_breaks.push_back(quint16(m_block.bytes));
    // Clearing m_previous keeps the next block's first scan from recording the same CR a second
    // time, at that block's offset 0.
    m_previous = 0;
    m_block.breakEnds.assign(m_breaks.begin(), m_breaks.end());
    m_breaks.clear();
    m_made.push_back(std::move(m_block));
    m_block = Block{};
}

TextBuffer::TextBuffer()
    : TextBuffer(QByteArray())
{
}

TextBuffer::TextBuffer(const QByteArray &utf8, qsizetype blockBytes)
    : TextBuffer(utf8, 0, utf8.size(), blockBytes)
{
}

TextBuffer::TextBuffer(const QByteArray &store, qsizetype offset, qsizetype length, qsizetype blockBytes)
    : m_store(store)
    , m_storeOffset(offset)
    , m_storeLength(length)
    , m_blockBytes(std::clamp<qsizetype>(blockBytes, 1, LargestBlockBytes))
{
    // These are asserts only, checked in debug builds. The caller must pass a slice inside `store`
    // that is valid UTF-8.
    Q_ASSERT(offset >= 0 && length >= 0 && offset + length <= store.size());
    // Counting and cutting assume whole characters.
    Q_ASSERT(Utf8Check::isValid(QByteArrayView(store).sliced(offset, length)));
    BlockBuilder builder(*this, m_blockBytes);
    builder.reserve(length);
    // Stored piece starts are relative to the slice, because sourceData adds m_storeOffset. So the
    // whole text is one piece starting at 0.
    builder.add(Piece{0, length, Source::Stored});
    m_blocks = builder.finish();
    // An empty text still gets one empty block, because blockAt, the prefix sums and the line
    // lookups all expect at least one block.
    if (m_blocks.empty())
        m_blocks.emplace_back();
    rebuildPrefixSums(0);
}

const char *TextBuffer::sourceData(Source source) const
{
    return source == Source::Stored ? m_store.constData() + m_storeOffset : m_added.constData();
}

const QByteArray &TextBuffer::sourceBuffer(Source source) const
{
    return source == Source::Stored ? m_store : m_added;
}

void TextBuffer::rebuildPrefixSums(int fromBlock)
{
    // Each sum array has one entry per block plus a final total: entry i sums the blocks before
    // block i. Only entries after `fromBlock` are rewritten, since the blocks before it are
    // unchanged. Example: blocks of 3 and 5 bytes with 1 and 0 breaks give m_byteStart {0, 3, 8}
    // and m_breaksBefore {0, 1, 1}.
    const size_t count = m_blocks.size();
    m_byteStart.resize(count + 1);
    m_utf16Start.resize(count + 1);
    m_breaksBefore.resize(count + 1);
    if (fromBlock == 0)
        m_byteStart[0] = m_utf16Start[0] = m_breaksBefore[0] = 0;
    for (size_t i = size_t(fromBlock); i < count; ++i) {
        const Block &block = m_blocks[i];
        m_byteStart[i + 1] = m_byteStart[i] + block.bytes;
        m_utf16Start[i + 1] = m_utf16Start[i] + block.utf16;
        m_breaksBefore[i + 1] = m_breaksBefore[i] + qsizetype(block.breakEnds.size());
    }
}

// The block holding the offset; the last block for the end of the text.
static int blockAt(const std::vector<qsizetype> &starts, qsizetype offset)
{
    // The search covers every start except the final total. The index before the first start above
    // `offset` is the last block starting at or before it, and the clamp sends the text's end to
    // the last block. Example with starts {0, 3, 8}: offset 2 gives block 0, offset 3 gives block
    // 1, offset 8 gives block 1.
    const auto after = std::upper_bound(starts.begin(), starts.end() - 1, offset);
    return std::clamp(int(after - starts.begin()) - 1, 0, int(starts.size()) - 2);
}

int TextBuffer::blockOfByte(qsizetype byteOffset) const
{
    return blockAt(m_byteStart, byteOffset);
}

int TextBuffer::blockOfUtf16(qsizetype position) const
{
    return blockAt(m_utf16Start, position);
}

template<typename Visit>
void TextBuffer::forEachRun(qsizetype from, qsizetype to, Visit &&visit) const
{
    // Calls `visit` with each stretch of contiguous source bytes inside [from, to), in text order,
    // starting at the block that holds `from`. `at` is the text offset of the current piece.
    // `visit` returns false to stop early.
    if (from >= to)
        return;
    int block = blockOfByte(from);
    qsizetype at = m_byteStart[size_t(block)];
    for (; block < int(m_blocks.size()); ++block) {
        for (const Piece &piece : m_blocks[size_t(block)].pieces) {
            const qsizetype end = at + piece.length;
            if (end > from) {
                const qsizetype low = std::max(at, from);
                const qsizetype high = std::min(end, to);
                if (!visit(sourceData(piece.source) + piece.start + (low - at), high - low))
                    return;
            }
            at = end;
            if (at >= to)
                return;
        }
    }
}

char TextBuffer::byteAt(qsizetype byteOffset) const
{
    // The walk stops after the first run. An offset at or past the end visits nothing and gives 0.
    char found = 0;
    forEachRun(byteOffset, byteOffset + 1, [&](const char *bytes, qsizetype) {
        found = *bytes;
        return false;
    });
    return found;
}

bool TextBuffer::isBetweenCrAndLf(qsizetype byteOffset) const
{
    // True when the offset lies between the two bytes of a "\r\n". There editPoint refuses an edit
    // and snappedPosition moves the caret back.
    return byteOffset > 0 && byteOffset < byteSize() && byteAt(byteOffset) == '\n' && byteAt(byteOffset - 1) == '\r';
}

TextBuffer::Located TextBuffer::locate(qsizetype position) const
{
    // A position out of range gives the default Located. The end of the text maps to the byte size
    // and is never inside a character.
    if (position < 0 || position > size())
        return {};
    if (position == size())
        return {byteSize(), false};
    // Only one block is walked: the prefix sums give its first UTF-16 position, and counting units
    // from its start finds the character. `inside` marks a position between the two surrogates of
    // a four-byte character. Example: in "a😀b", position 1 gives byte 1, position 2 gives byte 1
    // with `inside` set, and position 3 gives byte 5.
    const int block = blockOfUtf16(position);
    qsizetype remaining = position - m_utf16Start[size_t(block)];
    qsizetype runStart = m_byteStart[size_t(block)];
    Located found;
    forEachRun(runStart, m_byteStart[size_t(block) + 1], [&](const char *bytes, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            const uchar byte = uchar(bytes[i]);
            if (isContinuation(byte))
                continue;
            const qsizetype units = byte >= 0xF0 ? 2 : 1;
            if (remaining < units) {
                found = {runStart + i, remaining > 0};
                return false;
            }
            remaining -= units;
        }
        // `runStart` advances by each run, so `runStart + i` stays a text offset.
        runStart += count;
        return true;
    });
    return found;
}

qsizetype TextBuffer::utf16Between(qsizetype from, qsizetype to) const
{
    qsizetype units = 0;
    forEachRun(from, to, [&](const char *bytes, qsizetype count) {
        units += utf16Units(bytes, count);
        return true;
    });
    return units;
}

qsizetype TextBuffer::byteOffset(qsizetype position) const
{
    const Located at = locate(position);
    // A position inside a surrogate pair has no byte of its own, so it gives -1.
    return at.inside ? -1 : at.byte;
}

qsizetype TextBuffer::position(qsizetype byteOffset) const
{
    // Gives -1 outside the text or on a continuation byte. Otherwise the result is the block's
    // first position plus the units from the block's start, so at most one block is counted.
    if (byteOffset < 0 || byteOffset > byteSize())
        return -1;
    if (byteOffset < byteSize() && isContinuation(uchar(byteAt(byteOffset))))
        return -1;
    const int block = blockOfByte(byteOffset);
    return m_utf16Start[size_t(block)] + utf16Between(m_byteStart[size_t(block)], byteOffset);
}

TextBuffer::Position TextBuffer::lineColumn(qsizetype position) const
{
    const Located at = locate(position);
    if (at.byte < 0)
        return {};
    const qsizetype line = lineOfByte(at.byte);
    return {line, position - lineStart(line)};
}

qsizetype TextBuffer::position(Position lineColumn) const
{
    if (lineColumn.line < 0 || lineColumn.line >= lineCount() || lineColumn.column < 0
        || lineColumn.column > lineLength(lineColumn.line))
        return -1;
    return lineStart(lineColumn.line) + lineColumn.column;
}

qsizetype TextBuffer::lineOfByte(qsizetype byteOffset) const
{
    if (byteOffset < 0 || byteOffset > byteSize())
        return -1;
    const int block = blockOfByte(byteOffset);
    const std::vector<quint16> &ends = m_blocks[size_t(block)].breakEnds;
    const qsizetype inBlock = byteOffset - m_byteStart[size_t(block)];
    const auto passed = std::upper_bound(ends.begin(), ends.end(), inBlock) - ends.begin();
    return m_breaksBefore[size_t(block)] + passed;
}

qsizetype TextBuffer::lineStartByte(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return -1;
    if (line == 0)
        return 0;
    // Line n starts just past the n-th break.
    const auto after = std::lower_bound(m_breaksBefore.begin(), m_breaksBefore.end(), line);
    const size_t block = size_t(after - m_breaksBefore.begin()) - 1;
    return m_byteStart[block] + m_blocks[block].breakEnds[size_t(line - m_breaksBefore[block] - 1)];
}

qsizetype TextBuffer::lineEndByte(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return -1;
    if (line == lineCount() - 1)
        return byteSize();
    // A line ends where its break begins: two bytes back for "\r\n", one byte back for a lone LF
    // or CR.
    const qsizetype next = lineStartByte(line + 1);
    // A CR right before an LF is always one "\r\n" break.
    return isBetweenCrAndLf(next - 1) ? next - 2 : next - 1;
}

qsizetype TextBuffer::lineStart(qsizetype line) const
{
    return line < 0 || line >= lineCount() ? -1 : position(lineStartByte(line));
}

qsizetype TextBuffer::lineLength(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return -1;
    // Two lookups, not a walk along the line: a line may be the whole text.
    return position(lineEndByte(line)) - position(lineStartByte(line));
}

QString TextBuffer::lineText(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    QByteArray scratch;
    // `scratch` is filled only when the line spans pieces that are not adjacent in memory.
    return Utf8Check::decodeExact(bytes(lineStartByte(line), lineEndByte(line), scratch));
}

QByteArray TextBuffer::lineBreak() const
{
    // With no break in the text, the style kept in m_breakOfUnbrokenText answers.
    if (lineCount() == 1)
        return m_breakOfUnbrokenText;
    const qsizetype end = lineStartByte(1);
    if (byteAt(end - 1) == '\r')
        return QByteArrayLiteral("\r");
    return isBetweenCrAndLf(end - 1) ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

qsizetype TextBuffer::snappedPosition(qsizetype position) const
{
    // The position is clamped into the text, then moved back one unit from the middle of a
    // surrogate pair or from between CR and LF. So the caret never splits a character or a "\r\n".
    // Example: in "x\r\ny", position 2 becomes 1.
    position = std::clamp<qsizetype>(position, 0, size());
    const Located at = locate(position);
    if (at.inside)
        return position - 1;
    return isBetweenCrAndLf(at.byte) ? position - 1 : position;
}

QByteArrayView TextBuffer::bytes(qsizetype from, qsizetype to, QByteArray &scratch) const
{
    from = std::clamp<qsizetype>(from, 0, byteSize());
    to = std::clamp<qsizetype>(to, from, byteSize());
    const char *start = nullptr;
    qsizetype length = 0;
    bool oneRun = true;
    // The first pass checks whether every run follows the previous one in memory. If so, the range
    // comes back as a view of the buffer's own bytes, with no copy. Otherwise the second pass
    // copies the range into `scratch`. Either way the view holds only while the buffer and
    // `scratch` are unchanged.
    forEachRun(from, to, [&](const char *run, qsizetype count) {
        if (!start) {
            start = run;
        } else if (run != start + length) {
            oneRun = false;
            return false;
        }
        length += count;
        return true;
    });
    if (oneRun)
        return {start, length};
    scratch.clear();
    scratch.reserve(to - from);
    forEachRun(from, to, [&](const char *run, qsizetype count) {
        scratch.append(run, count);
        return true;
    });
    return scratch;
}

QByteArray TextBuffer::toBytes() const
{
    // An untouched buffer that spans its whole store returns the store array itself. Any other
    // state is assembled by bytes().
    if (isUntouched() && m_storeOffset == 0 && m_storeLength == m_store.size())
        return m_store;
    QByteArray scratch;
    return bytes(0, byteSize(), scratch).toByteArray();
}

QString TextBuffer::toString() const
{
    QByteArray scratch;
    return Utf8Check::decodeExact(bytes(0, byteSize(), scratch));
}

void TextBuffer::appendTo(ByteChain &chain) const
{
    forEachPiece([&](QByteArrayView bytes, const QByteArray &buffer) { chain.appendBorrowed(bytes, buffer); });
}

bool TextBuffer::isUntouched() const
{
    int runs = 0;
    bool wholeSlice = false;
    forEachPiece([&](QByteArrayView bytes, const QByteArray &) {
        ++runs;
        // Untouched means forEachPiece reports exactly one run, and that run starts at the stored
        // slice and spans all of it. With no runs, only an empty slice counts. The check looks at
        // the current pieces only, not at the undo history.
        wholeSlice = bytes.data() == sourceData(Source::Stored) && bytes.size() == m_storeLength;
    });
    return runs == 0 ? m_storeLength == 0 : runs == 1 && wholeSlice;
}

qsizetype TextBuffer::memoryBytes() const
{
    const auto piecesBytes = [](const Pieces &pieces) { return qsizetype(pieces.capacity() * sizeof(Piece)); };
    // Sums heap capacities: the blocks and their piece and break arrays, the prefix sums, the
    // added bytes, and both step stacks with the pieces and blocks their contents hold. m_store is
    // not counted.
    qsizetype bytes = qsizetype(m_blocks.capacity() * sizeof(Block)) + m_added.capacity();
    for (const Block &block : m_blocks)
        bytes += piecesBytes(block.pieces) + qsizetype(block.breakEnds.capacity() * sizeof(quint16));
    for (const std::vector<qsizetype> *sums : {&m_byteStart, &m_utf16Start, &m_breaksBefore})
        bytes += qsizetype(sums->capacity() * sizeof(qsizetype));
    for (const std::vector<Step> *steps : {&m_undo, &m_redo}) {
        bytes += qsizetype(steps->capacity() * sizeof(Step));
        for (const Step &step : *steps) {
            for (const Content *content : {&step.removed, &step.inserted}) {
                bytes += piecesBytes(content->head) + piecesBytes(content->tail);
                bytes += qsizetype(content->blocks.capacity() * sizeof(Block));
                for (const Block &block : content->blocks)
                    bytes += piecesBytes(block.pieces) + qsizetype(block.breakEnds.capacity() * sizeof(quint16));
            }
        }
    }
    return bytes;
}

qsizetype TextBuffer::editPoint(qsizetype position) const
{
    const Located at = locate(position);
    // An edit may start or end only at a character boundary that is not between CR and LF. Any
    // other position, or one out of range, gives -1.
    if (at.byte < 0 || at.inside || isBetweenCrAndLf(at.byte))
        return -1;
    return at.byte;
}

TextChange TextBuffer::insert(qsizetype position, QStringView text)
{
    return edit(position, 0, text);
}

TextChange TextBuffer::insertLineBreak(qsizetype position)
{
    const qsizetype at = editPoint(position);
    if (at < 0)
        return {};
    QByteArray lineBreak = this->lineBreak();
    // An LF after a CR, or a CR before an LF, would join it into one
    // "\r\n" and add no line; "\r\n" never joins.
    if ((lineBreak == "\n" && at > 0 && byteAt(at - 1) == '\r')
        || (lineBreak == "\r" && at < byteSize() && byteAt(at) == '\n'))
        lineBreak = QByteArrayLiteral("\r\n");
    // Example: with style "\n" at a point just after a lone CR, "\r\n" goes in. The text then
    // holds a CR break followed by a CR LF break, so exactly one line is added.
    return insert(position, QString::fromLatin1(lineBreak));
}

TextChange TextBuffer::remove(qsizetype position, qsizetype length)
{
    return edit(position, length, {});
}

TextChange TextBuffer::replace(qsizetype position, qsizetype length, QStringView text)
{
    return edit(position, length, text);
}

bool TextBuffer::joinsTyping(const Step &step) const
{
    if (!m_typingOpen || m_undo.empty())
        return false;
    const Step &last = m_undo.back();
    // Typing joins only while m_typingOpen is set and the new character starts where the last
    // typed insertion ended. Example: a step at byte 6 joins one that inserted 1 byte at byte 5.
    return last.typing && last.at + last.insertedBytes == step.at;
}

TextChange TextBuffer::edit(qsizetype position, qsizetype length, QStringView text)
{
    // Refuses a negative length, an edit that changes nothing, and text with an unpaired
    // surrogate. Both ends must then pass editPoint.
    if (length < 0 || (length == 0 && text.isEmpty()) || !text.isValidUtf16())
        return {};
    const qsizetype from = editPoint(position);
    const qsizetype to = from < 0 ? -1 : editPoint(position + length);
    if (to < 0)
        return {};

    Step step;
    step.at = from;
    step.removedBytes = to - from;
    step.removedUtf16 = length;
    // The inserted bytes are appended to m_added and referenced as one piece. Undo and redo move
    // that piece around, so they do not copy the text again.
    if (!text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        step.inserted.head.push_back({m_added.size(), utf8.size(), Source::Added});
        step.insertedBytes = utf8.size();
        step.insertedUtf16 = text.size();
        m_added.append(utf8);
    }
    step.removed = splice(from, to, step.inserted);
    step.typing = length == 0 && isTypedCharacter(text);
    // The change is reported in both units: the UTF-16 position, removed and added counts, then
    // the byte offset and the removed and added bytes.
    const TextChange change{position, length, text.size(), from, step.removedBytes, step.insertedBytes};

    m_redo.clear();
    // A typed character that continues the open typing step extends that step instead of adding a
    // new one. Consecutive typed characters land one after another in m_added, so the step's
    // single piece just grows, and one undo takes out the whole run. Example: typing "a" then "b"
    // at byte 5 gives one step that inserts 2 bytes at 5.
    if (step.typing && joinsTyping(step)) {
        Step &last = m_undo.back();
        last.inserted.head.back().length += step.insertedBytes; // typed bytes follow each other in m_added
        last.insertedBytes += step.insertedBytes;
        last.insertedUtf16 += step.insertedUtf16;
    } else {
        m_undo.push_back(std::move(step));
    }
    // Typing stays open only when the newest step is typing. A removal, a paste or a line break
    // closes it.
    m_typingOpen = m_undo.back().typing;
    return told(change);
}

TextChange TextBuffer::undo()
{
    if (m_undo.empty())
        return {};
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // Positions are read before splicing. Bytes before step.at are unchanged, so position(step.at)
    // is where the change begins.
    const TextChange change{position(step.at), step.insertedUtf16, step.removedUtf16,
                            step.at,           step.insertedBytes, step.removedBytes};
    // The step's removed content goes back over the bytes the step inserted, and what comes out
    // becomes its inserted content, ready for redo. Undo also closes typing, so the next character
    // starts a new step.
    step.inserted = splice(step.at, step.at + step.insertedBytes, std::move(step.removed));
    m_redo.push_back(std::move(step));
    m_typingOpen = false;
    return told(change);
}

TextChange TextBuffer::redo()
{
    if (m_redo.empty())
        return {};
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    const TextChange change{position(step.at), step.removedUtf16, step.insertedUtf16,
                            step.at,           step.removedBytes, step.insertedBytes};
    // This mirrors undo: the inserted content returns, and what it replaces becomes the step's
    // removed content again.
    step.removed = splice(step.at, step.at + step.removedBytes, std::move(step.inserted));
    m_undo.push_back(std::move(step));
    return told(change);
}

TextChange TextBuffer::told(const TextChange &change) const
{
    // The listener, when set, hears each change after it is applied and before it is returned.
    if (m_changeListener)
        m_changeListener(change);
    return change;
}

std::pair<qsizetype, qsizetype> TextBuffer::bytesUndoRemoves() const
{
    if (m_undo.empty())
        return {-1, -1};
    const Step &step = m_undo.back();
    // The byte range the next undo takes out is the bytes the newest step inserted. It is {-1, -1}
    // when there is nothing to undo.
    return {step.at, step.at + step.insertedBytes};
}

std::pair<qsizetype, qsizetype> TextBuffer::bytesRedoRemoves() const
{
    if (m_redo.empty())
        return {-1, -1};
    const Step &step = m_redo.back();
    return {step.at, step.at + step.removedBytes};
}

TextBuffer::Content TextBuffer::splice(qsizetype from, qsizetype to, Content inserted)
{
    // The revision goes up on every splice, so edits, undos and redos all change it.
    ++m_revision;
    // The blocks from the one holding the byte before `from` to the one
    // holding the byte at `to`: a CR and an LF that meet at either edge of
    // the edit lie inside them, and their outer edges stay where bytes are
    // unchanged on both sides.
    const qsizetype total = byteSize();
    // The clamps keep both lookups inside the text when `from` is 0 or `to` is the end. On an
    // empty text both lookups give block 0.
    const int first = blockOfByte(std::max<qsizetype>(from - 1, 0));
    const int last = blockOfByte(std::max<qsizetype>(std::min(to, total - 1), 0));

    Pieces before, after;
    Content removed;
    // The part of a piece lying at `at` that falls in [low, high).
    const auto takePart = [](Pieces &out, const Piece &piece, qsizetype at, qsizetype low, qsizetype high) {
        const qsizetype start = std::max(at, low);
        const qsizetype end = std::min(at + piece.length, high);
        if (start >= end)
            return;
        const Piece part{piece.start + (start - at), end - start, piece.source};
        if (!out.empty() && out.back().source == part.source && out.back().start + out.back().length == part.start)
            out.back().length += part.length;
        else
            out.push_back(part);
    };
    constexpr qsizetype farBefore = std::numeric_limits<qsizetype>::min();
    constexpr qsizetype farAfter = std::numeric_limits<qsizetype>::max();
    // Example with 4-byte blocks "abcd", "efgh", "ijkl" and [5, 7) removed: first and last are
    // both block 1. That gives before "e", removed head "fg" and after "h", which are rebuilt into
    // one block "eh".
    for (int block = first; block <= last; ++block) {
        const qsizetype at = m_byteStart[size_t(block)];
        // Blocks wholly removed are kept whole, with their line index.
        if (at >= from && m_byteStart[size_t(block) + 1] <= to) {
            // A block taken whole keeps its pieces and break offsets, so undoing its removal puts
            // it back without scanning it again.
            removed.blocks.push_back(std::move(m_blocks[size_t(block)]));
            continue;
        }
        qsizetype pieceAt = at;
        for (const Piece &piece : m_blocks[size_t(block)].pieces) {
            takePart(before, piece, pieceAt, farBefore, from);
            // Removed bytes before the first whole block go to `head`, and those after it go to
            // `tail`. Together with the whole blocks between them, they are the removed text in
            // order.
            takePart(removed.blocks.empty() ? removed.head : removed.tail, piece, pieceAt, from, to);
            takePart(after, piece, pieceAt, to, farAfter);
            pieceAt += piece.length;
        }
    }

    // The new blocks are built from the kept part before, the inserted content in order, and the
    // kept part after. So a CR and an LF that meet at either edge of the edit are scanned
    // together.
    BlockBuilder builder(*this, m_blockBytes);
    builder.add(before);
    builder.add(inserted.head);
    builder.add(std::move(inserted.blocks));
    builder.add(inserted.tail);
    builder.add(after);
    std::vector<Block> made = builder.finish();
    const size_t replaced = size_t(last - first + 1);
    // Only when every block was replaced and nothing is left does one empty block get added, so
    // the text keeps at least one block.
    if (made.empty() && replaced == m_blocks.size())
        made.emplace_back(); // the text is empty now
    // The new blocks overwrite the replaced ones in place. Extra new blocks are inserted after
    // them; otherwise the surplus old slots are erased.
    const size_t kept = std::min(made.size(), replaced);
    const auto firstBlock = m_blocks.begin() + first;
    std::move(made.begin(), made.begin() + qsizetype(kept), firstBlock);
    if (made.size() > replaced)
        m_blocks.insert(firstBlock + qsizetype(kept), std::make_move_iterator(made.begin() + qsizetype(kept)),
                        std::make_move_iterator(made.end()));
    else
        m_blocks.erase(firstBlock + qsizetype(kept), firstBlock + qsizetype(replaced));
    // Sums are rebuilt from the first replaced block, since the blocks before it are unchanged.
    rebuildPrefixSums(first);
    return removed;
}
