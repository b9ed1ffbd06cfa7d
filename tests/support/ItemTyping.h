// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ItemModel.h"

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
