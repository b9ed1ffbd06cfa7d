#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <optional>

class QTextBlock;

// A run of valid UTF-8 inside a shared buffer: a loaded file's bytes hold
// every item's text, and each item refers to its own slice.
struct Utf8Slice {
    QByteArray store;
    qsizetype offset = 0;
    qsizetype length = 0;
    QByteArrayView bytes() const { return {store.constData() + offset, length}; }
};

// The text of one item. Until the item is first shown it is just the exact
// stored text: a string, or a slice of the file's bytes that is decoded only
// when someone asks for it. Once shown it owns the QTextDocument that the
// editor edits. Qt's document normalizes line breaks, so text() gives back
// the exact stored text while the document is unmodified (undoing every
// change counts). Otherwise each line keeps the break it was read with, and
// a break the user typed is written in the item's first line-break style.
class ItemText
{
public:
    explicit ItemText(QString exact = {});
    // The slice must be valid UTF-8 (the load has checked it).
    explicit ItemText(Utf8Slice stored);

    QString text() const;
    // The stored UTF-8 while the text is unchanged since it was loaded, so a
    // pack copies it as it is; nothing for a text given as a string or edited.
    std::optional<QByteArrayView> storedUtf8() const;
    // Shown and changed since (undoing every change makes it unchanged again).
    bool isEdited() const { return m_document && m_document->isModified(); }
    bool hasDocument() const { return m_document != nullptr; }
    QTextDocument *document() const { return m_document.get(); }
    // Takes ownership of an empty document (prepared by the view, e.g. with
    // its layout and font) and fills it with the text.
    QTextDocument *adoptDocument(std::unique_ptr<QTextDocument> document);

    // The break written for edited text: the stored text's first break, or
    // "\r\n" when it has none.
    static QString lineBreakOf(const QString &text);

    // Where the editor left this item: caret, selection and scroll position.
    struct ViewState {
        int anchor = 0;
        int position = 0;
        int horizontalScroll = 0;
        int verticalScroll = 0;
    };
    ViewState viewState;

private:
    QString exactText() const;
    template <typename Chunk>
    void fillDocument(qsizetype size, Chunk chunk);
    bool markBreaksUnlikeTheFirst(QStringView chunk, QTextBlock &block);
    void followEdit(int position, int added);

    // Tens of thousands of these live in a document: the small fields sit
    // together after the large ones.
    QString m_exact;   // the text given as a string
    Utf8Slice m_stored; // or as stored UTF-8
    std::unique_ptr<QTextDocument> m_document;
    bool m_isStored = false;
    bool m_mixedBreaks = false; // some blocks carry their own break as user state
    qint8 m_firstBreak = 0;     // the stored text's first break (a kind), once shown
};
