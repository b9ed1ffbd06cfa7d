#pragma once

#include <QString>
#include <QTextDocument>
#include <memory>
#include <vector>

// The text of one item. Until the item is first shown it is just the exact
// stored string. Once shown it owns the QTextDocument that the editor edits.
// Qt's document normalizes line breaks, so text() gives back the exact stored
// string whenever the document still holds what it was given, and otherwise
// the edited text with breaks written in the item's own line-ending style.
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

    // Replaces the whole text (an import). Without a document the stored
    // text simply changes. With one, the change is a single undo step of the
    // document, and text() gives back exactly `text`, line breaks included,
    // until it is edited; undoing gives back exactly the text before.
    void replaceAll(const QString &text);

    // Where the editor left this item: caret, selection and scroll position.
    struct ViewState {
        int anchor = 0;
        int position = 0;
        int horizontalScroll = 0;
        int verticalScroll = 0;
    };
    ViewState viewState;

private:
    QString m_exact;
    QString m_baselineRaw; // the document's raw text right after filling
    std::unique_ptr<QTextDocument> m_document;

    // Texts that replaceAll put in or replaced, keyed by the document's raw
    // text at that moment, so that undo and redo give back their exact breaks.
    struct Snapshot {
        QString raw;
        QString exact;
    };
    std::vector<Snapshot> m_snapshots;
};
