// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>
#include <algorithm>

// Paints one hit of a search through every item on one row: the item's
// name, the line number and the line with the match marked.
class FindResultDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Widths of the name and line-number columns for a row this wide.
    static int nameWidth(int rowWidth) { return std::clamp(rowWidth / 4, 60, 200); }
    static int lineNumberWidth(const QFontMetrics &metrics);
};
