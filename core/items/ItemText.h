// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/TextBuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <vector>

// Hears of every edit made in a shown item's document (the item model, which
// tells everyone that the content changed).
class TextEditListener
{
public:
    virtual void textEdited() = 0;

protected:
    ~TextEditListener() = default;
};

// A run of valid UTF-8 inside a shared buffer: a loaded file's bytes hold
// every item's text, and each item refers to its own slice.
struct Utf8Slice {
    QByteArray store;
    qsizetype offset = 0;
    qsizetype length = 0;
    QByteArrayView bytes() const { return {store.constData() + offset, length}; }
};

// The text of one item. Until the item is first shown it is just the exact
// stored text: a string, or a slice of the loaded file's bytes that is
// decoded only when someone asks for it. Once shown it owns the QTextDocument that the editor edits.
// Qt's document normalizes line breaks, so text() gives back the exact stored
// string whenever the document still holds what it was given. Otherwise each
// line keeps the break it was read with, and a break the user typed is
// written in the item's first line-break style.
class ItemText
{
public:
    // `owner`, when given, hears of every edit of the document.
    explicit ItemText(QString exact = {}, TextEditListener *owner = nullptr);
    // The slice must be valid UTF-8 (the load has checked it).
    explicit ItemText(Utf8Slice stored, TextEditListener *owner = nullptr);
    // A shown document reports its edits to this very object.
    ItemText(const ItemText &) = delete;
    ItemText &operator=(const ItemText &) = delete;

    // Who hears of edits (a load makes texts before the model takes them).
    void setOwner(TextEditListener *owner) { m_owner = owner; }

    QString text() const;
    // The slice of the loaded file's bytes while the text is unchanged since
    // it was loaded, so a pack copies or borrows it as it is and a search
    // reads it; null for a text given as a string or edited.
    const Utf8Slice *storedSlice() const;
    bool hasDocument() const { return m_shown != nullptr; }
    QTextDocument *document() const { return m_shown ? m_shown->document.get() : nullptr; }
    // Whether the shown document may differ from the text it was given: once
    // edited it stays so, even when typed back. Cheap, for every item.
    bool isEdited() const
    {
        return (m_shown && m_shown->document->isModified()) || (m_buffer && !m_buffer->isUntouched());
    }
    // The text as a TextBuffer, for the text view (the editor):
    // made at the first call over the stored bytes (or the string), and
    // from then on what text() and storedSlice() answer from. An item shown
    // in the own view never gets a document.
    TextBuffer *textBuffer();
    // The buffer when the item has one (it was shown in the own view).
    const TextBuffer *existingTextBuffer() const { return m_buffer.get(); }
    // The view edited the buffer: the owner hears of it.
    void noteBufferEdited();
    // Takes ownership of an empty document (prepared by the view, e.g. with
    // its layout and font) and fills it with the text. With `firstPart` >= 0
    // only about that many bytes (or characters) go in now and fillMore()
    // adds the rest, so a huge text shows its first screen at once.
    QTextDocument *adoptDocument(std::unique_ptr<QTextDocument> document, qsizetype firstPart = -1);
    // Whether the document still lacks part of the text. Until it is
    // filled, the document must not be edited; text() and storedSlice()
    // answer from the stored text all along.
    bool isFilling() const { return m_shown && m_shown->fill; }
    // Adds pieces of the text for about `budgetNs` nanoseconds (at least one
    // piece); true while some of it is still missing.
    bool fillMore(qint64 budgetNs);
    // Forgets a document that is still being filled: the item is again as
    // if it had never been shown.
    void dropUnfilledDocument();

    // The break written for edited text: the stored text's first break, or
    // "\r\n" when it has none.
    static QString lineBreakOf(const QString &text);

    // Replaces the whole text (an import). Without a document the stored
    // text simply changes. With one, the change is a single undo step of the
    // document; each line keeps the break it came with, and undo and redo
    // bring back the breaks of the text they restore.
    void replaceAll(const QString &text);

    // One change of a shown document in the document's own terms: each line
    // break counts as one character, U+2029 in `inserted`.
    struct Edit {
        int position = 0;
        int removed = 0;
        QString inserted;
    };
    // What rebuilds text() without asking for it, so a recovery record of a
    // huge text costs what was typed, not the text: the text the edits
    // start from (a string, or stored UTF-8) and every edit since. Kept only
    // while the text has one kind of line break, which text() writes for
    // every break, and only until the edits outgrow the text.
    struct EditJournal {
        QString baseText;
        Utf8Slice baseBytes;
        bool baseIsBytes = false;
        QString lineBreak;
        std::vector<Edit> edits;
        qsizetype editedChars = 0; // of the inserted texts
        qsizetype length = 0;      // of the document, line breaks counted once
    };
    // Null while there is no usable journal: not shown, mixed line breaks,
    // an edit that could not be followed, or edits larger than the text.
    const EditJournal *editJournal() const { return m_shown ? m_shown->journal.get() : nullptr; }
    // Starts the journal again from `current`, which is text() as it is now.
    void restartJournal(const QString &current);

    // The same for a text edited as a TextBuffer (the own view), in bytes:
    // the bytes the buffer started from (or the text's bytes when the
    // journal last started again) and each change of the buffer since, its
    // edits, undos and redos alike. Exact bytes, so it is kept whatever the
    // line breaks, until the edits outgrow the text.
    struct ByteEdit {
        qsizetype position = 0;
        qsizetype removed = 0;
        QByteArray inserted;
    };
    struct ByteJournal {
        Utf8Slice base;
        std::vector<ByteEdit> edits;
        qsizetype editedBytes = 0; // of the inserted bytes
    };
    bool hasTextBuffer() const { return m_buffer != nullptr; }
    // The buffer while it holds edits made in the own view: what text()
    // answers from, which a pack or an export takes as its pieces instead.
    const TextBuffer *editedBuffer() const { return m_buffer && !m_buffer->isUntouched() ? m_buffer.get() : nullptr; }
    // The text's exact UTF-8 appended to a chain without joining it: the
    // stored slice or the edited buffer's pieces borrowed, otherwise encoded.
    void appendTo(ByteChain &chain) const;
    // Null without a buffer, or while the edits outgrew the text.
    const ByteJournal *byteJournal() const { return m_byteJournal.get(); }
    // The buffer's bytes as they are now, which the journal starts from again.
    Utf8Slice restartByteJournal();

    // Where the editor left this item: caret, selection and scroll position.
    // Kept only for a shown item (the start of the text otherwise).
    struct ViewState {
        int anchor = 0;
        int position = 0;
        int horizontalScroll = 0;
        int verticalScroll = 0;
    };
    ViewState viewState() const { return m_shown ? m_shown->viewState : m_buffer ? m_bufferViewState : ViewState{}; }
    void setViewState(const ViewState &state)
    {
        if (m_shown)
            m_shown->viewState = state;
        else if (m_buffer)
            m_bufferViewState = state;
    }

private:
    // The breaks of a text as block states: the first style, and the
    // blocks (by number) whose break is another one. Uniform text has none.
    struct LineBreaks {
        QString first;
        QList<std::pair<int, int>> unlikeTheFirst;
    };
    class RestoreBreaks;

    // How far the filling of a shown document has come.
    struct Fill {
        qsizetype from = 0;   // in the stored bytes, or in the string
        LineBreaks breaks;    // listed so far
        qsizetype marked = 0; // of breaks.unlikeTheFirst, set on their blocks
        int block = 0;        // the block the next piece starts in
        bool undo = true;     // whether the document keeps an undo history
    };
    void fillPiece(qsizetype size);
    void finishFill();
    static LineBreaks lineBreaksOf(const QString &text);
    static int listBreaksUnlikeTheFirst(QStringView text, int block, LineBreaks &breaks);
    LineBreaks currentLineBreaks() const;
    void applyLineBreaks(const LineBreaks &breaks);
    void followEdits();
    void followEdit(int position, int added);
    void startJournal(QString baseText, Utf8Slice baseBytes, bool baseIsBytes);
    void journalEdit(int position, int removed, int added);
    void endJournalUnlessFollowed();

    QString exactText() const;
    void journalBufferChange(const TextChange &change);

    QString m_exact;    // the text given as a string
    Utf8Slice m_stored; // or as stored UTF-8 (then m_exact stays empty)
    bool m_isStored = false;
    bool m_exactIsBaseline = true; // false once replaceAll replaced the text
    // What only a shown item needs, made when it is first shown: most of a
    // large file's items never are, and each of them stays small.
    struct Shown {
        std::unique_ptr<QTextDocument> document;
        QString firstBreak;          // the break of unmarked blocks and typed breaks
        bool mixedBreaks = false;    // some blocks carry their own break as user state
        bool skipNextFollow = false; // an undo or redo of replaceAll set the states
        int blockCount = 0;          // the document's blocks after the last edit followed
        ViewState viewState;
        std::unique_ptr<EditJournal> journal;
        bool journalFollowed = false;    // contentsChange reaches journalEdit
        bool journalHeardChange = false; // since the last contentsChanged
        std::unique_ptr<Fill> fill;      // while the document is being filled
    };
    std::unique_ptr<Shown> m_shown;
    std::unique_ptr<TextBuffer> m_buffer;
    std::unique_ptr<ByteJournal> m_byteJournal;
    ViewState m_bufferViewState;
    TextEditListener *m_owner = nullptr;
};
