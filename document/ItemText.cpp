/*
 * Keeps an item's exact text and, once a QTextDocument shows it, hands that exact text back until
 * the document's raw text differs from the baseline taken at adoption; edited text comes back with
 * paragraph separators replaced by the first line break found in the exact text.
 */
#include "document/ItemText.h"

#include "document/ItemModel.h"

ItemText::ItemText(QString exact, ItemModel *owner)
    : m_exact(std::move(exact))
    , m_owner(owner)
{
}

QString ItemText::lineBreakOf(const QString &text)
{
    // The first break found wins: "a\r\nb\nc" gives "\r\n", "a\rb" gives "\r", and a text with no
    // break gives "\r\n".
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
    // Taken after setPlainText, so an unedited document compares equal and text() returns the
    // exact original.
    m_baselineRaw = m_document->toRawText();
    if (m_owner)
        QObject::connect(m_document.get(), &QTextDocument::contentsChanged, m_owner,
                         &ItemModel::contentChanged);
    return m_document.get();
}

QString ItemText::text() const
{
    if (!m_document)
        return m_exact;
    QString raw = m_document->toRawText();
    if (raw == m_baselineRaw)
        return m_exact;
    // Raw text keeps U+00A0 and U+2028; only paragraph breaks need writing.
    raw.replace(QChar(QChar::ParagraphSeparator), lineBreakOf(m_exact));
    return raw;
}
