#pragma once

#include <QString>
#include <QTextDocument>
#include <memory>

// The text of one item. Until the item is first shown it is just the exact
// stored string. Once shown it owns the QTextDocument that the editor edits.
// Qt's document normalizes line breaks, so text() gives back the exact stored
// string whenever the document still holds what it was given. Otherwise each
// line keeps the break it was read with, and a break the user typed is
// written in the item's first line-break style.
class ItemText
{
public:
    explicit ItemText(QString exact = {});

    QString text() const;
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
    bool markBreaksUnlikeTheFirst();
    void followEdit(int position, int added);

    QString m_exact;
    QString m_baselineRaw; // the document's raw text right after filling
    bool m_mixedBreaks = false; // some blocks carry their own break as user state
    int m_blockCount = 0;       // the document's blocks after the last edit followed
    std::unique_ptr<QTextDocument> m_document;
};
