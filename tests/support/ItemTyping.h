// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/ItemModel.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

// Shows an item the way the editor does and types at the end of its text.
inline QTextDocument *typeInto(ItemModel &m, int position, const QString &typed)
{
    ItemText &text = m.text(position);
    if (!text.hasDocument())
        text.adoptDocument(std::make_unique<QTextDocument>());
    QTextCursor cursor(text.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(typed);
    return text.document();
}

// The model's item names in display order.
inline QStringList namesOf(const ItemModel &m)
{
    QStringList out;
    for (int i = 0; i < m.count(); ++i)
        out << m.name(i);
    return out;
}
