#include "document/ItemText.h"

#include <QTextCursor>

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
    return m_document.get();
}

QString ItemText::text() const
{
    if (!m_document)
        return m_exact;
    QString raw = m_document->toRawText();
    if (raw == m_baselineRaw)
        return m_exact;
    for (auto it = m_snapshots.crbegin(); it != m_snapshots.crend(); ++it) {
        if (it->raw == raw)
            return it->exact;
    }
    // Raw text keeps U+00A0 and U+2028; only paragraph breaks need writing.
    raw.replace(QChar(QChar::ParagraphSeparator),
                lineBreakOf(m_snapshots.empty() ? m_exact : m_snapshots.back().exact));
    return raw;
}

void ItemText::replaceAll(const QString &text)
{
    if (!m_document) {
        m_exact = text;
        return;
    }
    Snapshot before{m_document->toRawText(), this->text()};
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    m_snapshots.push_back(std::move(before));
    m_snapshots.push_back(Snapshot{m_document->toRawText(), text});
}
