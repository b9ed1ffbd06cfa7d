// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <utility>
#include <vector>

class ByteChain;

// What one edit, undo or redo changed: at `position`, `removed` units gave
// way to `added` ones, counted in UTF-16 units (what a Qt view speaks) and
// in bytes of the UTF-8 text. Invalid when nothing changed (a refused edit).
struct TextChange {
    qsizetype position = -1;
    qsizetype removed = 0;
    qsizetype added = 0;
    qsizetype bytePosition = -1;
    qsizetype bytesRemoved = 0;
    qsizetype bytesAdded = 0;

    bool isValid() const { return position >= 0; }
};

// The text of one item as UTF-8 bytes, edited without ever decoding the
// whole of it.
//
// The bytes start as a slice of a shared buffer (a loaded file's), borrowed,
// never copied. Edits form a piece table over that slice and an append-only
// buffer of added bytes; the pieces lie in blocks of a few kilobytes that
// each know their length in bytes and in UTF-16 units and where their lines
// start, with prefix sums over the blocks. So byte offset, UTF-16 offset and
// line/column convert by a binary search plus a walk through one block, and
// an edit rebuilds only the blocks it touches.
//
// Exact bytes are the invariant: untouched text gives back the very bytes it
// was made from (each line its own break), an inserted text keeps its own
// breaks, and insertLineBreak() writes the text's first break.
//
// Positions are UTF-16 offsets as in QString::fromUtf8() of the bytes, and
// lines are what splitting that string on "\r\n", "\r" and "\n" gives. An
// edit whose start or end falls inside a surrogate pair or between the CR
// and LF of a "\r\n" is refused (nothing changes, an invalid TextChange):
// either would cut a character or a break in two. Callers holding such a
// position (a screen reader's offset, say) snap it first with
// snappedPosition().
class TextBuffer
{
public:
    // Blocks are cut at the first character boundary at or after this many
    // bytes; tests use tiny blocks to put block edges everywhere.
    static constexpr qsizetype DefaultBlockBytes = 4096;

    struct Position {
        qsizetype line = -1;
        qsizetype column = -1; // UTF-16 units from the line's start
        bool operator==(const Position &) const = default;
    };

    TextBuffer();
    // `utf8` must be valid UTF-8 (a load has checked it).
    explicit TextBuffer(const QByteArray &utf8, qsizetype blockBytes = DefaultBlockBytes);
    // The slice [offset, offset + length) of `store`, which is kept (shared).
    TextBuffer(const QByteArray &store, qsizetype offset, qsizetype length, qsizetype blockBytes = DefaultBlockBytes);

    qsizetype byteSize() const { return m_byteStart.back(); }
    qsizetype size() const { return m_utf16Start.back(); } // UTF-16 units
    qsizetype lineCount() const { return m_breaksBefore.back() + 1; }

    // Offsets: -1 when out of range, or for a UTF-16 offset inside a
    // surrogate pair or a byte offset inside a character.
    qsizetype byteOffset(qsizetype position) const;
    qsizetype position(qsizetype byteOffset) const;
    // Line and column of any UTF-16 offset 0..size() (between CR and LF it
    // is one past the line's end); {-1, -1} out of range.
    Position lineColumn(qsizetype position) const;
    // The offset of a column 0..length of the line; -1 otherwise.
    qsizetype position(Position lineColumn) const;

    qsizetype lineOfByte(qsizetype byteOffset) const;
    qsizetype lineStartByte(qsizetype line) const;
    // Where the line's break starts (the text's end for the last line).
    qsizetype lineEndByte(qsizetype line) const;
    qsizetype lineStart(qsizetype line) const;  // UTF-16 units
    qsizetype lineLength(qsizetype line) const; // UTF-16 units, without the break
    // One line without its break, decoded exactly.
    QString lineText(qsizetype line) const;
    // The break an inserted line break gets: the text's first one ("\r\n",
    // "\r" or "\n"); for a text without any, "\n" unless set otherwise.
    QByteArray lineBreak() const;
    void setBreakOfUnbrokenText(QByteArray lineBreak) { m_breakOfUnbrokenText = std::move(lineBreak); }

    // The nearest offset at or before `position` where an edit may start or
    // end: the start of a surrogate pair, the CR of a "\r\n".
    qsizetype snappedPosition(qsizetype position) const;

    // The bytes [from, to): a view into the stored or added bytes when they
    // lie in one run there (an untouched text always does), otherwise joined
    // into `scratch`. Valid until the next edit or until scratch changes.
    QByteArrayView bytes(qsizetype from, qsizetype to, QByteArray &scratch) const;
    QByteArray toBytes() const;
    QString toString() const;

    // The text's bytes as borrowed pieces in order (runs that follow each
    // other in one buffer come as one): visit(QByteArrayView, const
    // QByteArray &bufferToKeepAlive). An untouched text is one view of the
    // stored slice.
    template<typename Visit>
    void forEachPiece(Visit &&visit) const;
    // Appends the pieces to a chain as borrowed views, nothing copied.
    void appendTo(ByteChain &chain) const;
    // Whether the bytes are exactly the stored slice, as one run of it
    // (true again once every edit is undone).
    bool isUntouched() const;

    // The heap this object holds beyond the stored bytes: blocks, line
    // index, added bytes and undo history.
    qsizetype memoryBytes() const;

    // Edits in UTF-16 offsets; each is one undo step, except that
    // consecutive typed characters (single-character inserts, no break, each
    // where the last one ended) merge into one, as in Qt's editors.
    TextChange insert(qsizetype position, QStringView text);
    // The editor's Enter: the text's first break (see lineBreak()).
    TextChange insertLineBreak(qsizetype position);
    TextChange remove(qsizetype position, qsizetype length);
    TextChange replace(qsizetype position, qsizetype length, QStringView text);
    // The next typed character starts a new undo step (the caret moved).
    void endTyping() { m_typingOpen = false; }

    // Moves on with every change (edit, undo, redo): a view that did not
    // make the change sees that it must read the text again.
    quint64 revision() const { return m_revision; }
    // Hears of every change (edit, undo, redo) just after it is made, so
    // the text's owner can follow it in bytes whoever made it.
    void setChangeListener(std::function<void(const TextChange &)> listener) { m_changeListener = std::move(listener); }

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    TextChange undo();
    TextChange redo();
    // The byte range [first, second) that the next undo or redo takes out
    // of the text now ({-1, -1} when there is none): a screen reader is
    // told what went.
    std::pair<qsizetype, qsizetype> bytesUndoRemoves() const;
    std::pair<qsizetype, qsizetype> bytesRedoRemoves() const;

private:
    enum class Source : quint8 { Stored, Added };
    struct Piece {
        qsizetype start; // in its source
        qsizetype length;
        Source source;
    };
    using Pieces = std::vector<Piece>;
    // A run of whole characters, never ending between CR and LF.
    struct Block {
        Pieces pieces;
        // Offsets in the block just past each line break whose last byte
        // lies in it (2 bytes a line).
        std::vector<quint16> breakEnds;
        qsizetype bytes = 0;
        qsizetype utf16 = 0;
    };
    // Bytes taken out of the text or to be put in: pieces, and whole blocks
    // (with their line index) between them, so that taking back a large
    // removal scans nothing but its edges.
    struct Content {
        Pieces head;
        std::vector<Block> blocks;
        Pieces tail;
    };
    // One undo step: `removed` gave way to `inserted` at byte `at`.
    struct Step {
        qsizetype at = 0;
        Content removed;
        qsizetype removedBytes = 0;
        qsizetype removedUtf16 = 0;
        Content inserted;
        qsizetype insertedBytes = 0;
        qsizetype insertedUtf16 = 0;
        bool typing = false; // a typed character that the next one may join
    };
    class BlockBuilder;

    const char *sourceData(Source source) const;
    const QByteArray &sourceBuffer(Source source) const;
    int blockOfByte(qsizetype byteOffset) const;
    int blockOfUtf16(qsizetype position) const;
    void rebuildPrefixSums(int fromBlock);
    // Calls visit(const char *, qsizetype) for the runs of [from, to) in
    // order until it returns false.
    template<typename Visit>
    void forEachRun(qsizetype from, qsizetype to, Visit &&visit) const;
    char byteAt(qsizetype byteOffset) const;
    bool isBetweenCrAndLf(qsizetype byteOffset) const;
    // The byte offset of the character holding UTF-16 offset `position`,
    // and whether the offset lies inside it (after a high surrogate).
    struct Located {
        qsizetype byte = -1;
        bool inside = false;
    };
    Located locate(qsizetype position) const;
    qsizetype editPoint(qsizetype position) const;
    qsizetype utf16Between(qsizetype from, qsizetype to) const;

    TextChange edit(qsizetype position, qsizetype length, QStringView text);
    // Replaces the bytes [from, to) by `inserted`; gives what it removed.
    Content splice(qsizetype from, qsizetype to, Content inserted);
    bool joinsTyping(const Step &step) const;
    TextChange told(const TextChange &change) const;

    QByteArray m_store; // the stored bytes' buffer, shared
    qsizetype m_storeOffset = 0;
    qsizetype m_storeLength = 0;
    QByteArray m_added; // added bytes, only ever appended to
    qsizetype m_blockBytes = DefaultBlockBytes;
    std::vector<Block> m_blocks; // never empty
    // Per block and one past the last: bytes, UTF-16 units and line breaks
    // before it.
    std::vector<qsizetype> m_byteStart;
    std::vector<qsizetype> m_utf16Start;
    std::vector<qsizetype> m_breaksBefore;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    bool m_typingOpen = false;
    quint64 m_revision = 0;
    QByteArray m_breakOfUnbrokenText = QByteArrayLiteral("\n");
    std::function<void(const TextChange &)> m_changeListener;
};

template<typename Visit>
void TextBuffer::forEachPiece(Visit &&visit) const
{
    const Piece *run = nullptr;
    qsizetype runLength = 0;
    const auto flush = [&] {
        if (run && runLength > 0)
            visit(QByteArrayView(sourceData(run->source) + run->start, runLength), sourceBuffer(run->source));
    };
    for (const Block &block : m_blocks) {
        for (const Piece &piece : block.pieces) {
            if (run && piece.source == run->source && piece.start == run->start + runLength) {
                runLength += piece.length;
                continue;
            }
            flush();
            run = &piece;
            runLength = piece.length;
        }
    }
    flush();
}
