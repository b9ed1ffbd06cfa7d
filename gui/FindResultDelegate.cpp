// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FindResultDelegate.h"

#include "core/search/FindAllSearch.h"

#include <QApplication>
#include <QPainter>

namespace {

// Fill behind the matched part of the line; its text is then drawn in black over it.
const QColor MatchBackground(255, 226, 110);
// Pixels between the name column, the line-number column and the line.
constexpr int Gap = 8;

// Tabs and other control characters would move or hide the rest of the
// line; each becomes one space, so the match keeps its offset.
QString printable(QString text)
{
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

} // namespace

int FindResultDelegate::lineNumberWidth(const QFontMetrics &metrics)
{
    // Five digits wide, so line numbers of up to five digits fit in the column, right-aligned.
    return metrics.horizontalAdvance(QStringLiteral("99999"));
}

QSize FindResultDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Each row is one text line tall plus four pixels, whatever its content, which fits the panel
    // list's uniform item sizes.
    return {option.rect.width(), option.fontMetrics.height() + 4};
}

void FindResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem base = option;
    // The option is filled from the model and its text then cleared, so the style draws only the
    // background, selection and focus, and the delegate draws the three columns itself.
    initStyleOption(&base, index);
    base.text.clear();
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, view); // background and selection

    const bool selected = option.state & QStyle::State_Selected;
    // The text colour follows the selection, so the name and number stay readable on the
    // highlight.
    const QColor textColor = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QFontMetrics &metrics = option.fontMetrics;
    const QRect row = option.rect.adjusted(4, 0, -4, 0);

    painter->save();
    painter->setPen(textColor);
    QRect nameRect = row;
    // A quarter of the row, clamped to 60 to 200 pixels: a 400-pixel row gives 100, a 1000-pixel
    // row gives 200.
    nameRect.setWidth(nameWidth(row.width()));
    const QString name = index.data(FindAllResults::ItemNameRole).toString();
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(name, Qt::ElideRight, nameRect.width()));

    QRect numberRect(nameRect.right() + Gap, row.top(), lineNumberWidth(metrics), row.height());
    painter->drawText(numberRect, Qt::AlignVCenter | Qt::AlignRight,
                      QString::number(index.data(FindAllResults::LineNumberRole).toInt()));

    // Each control character stays one character, so the match's start and length from the model
    // still point at the same text.
    const QString line = printable(index.data(FindAllResults::LineTextRole).toString());
    const int matchStart = index.data(FindAllResults::MatchStartInLineRole).toInt();
    const int matchLength = index.data(FindAllResults::MatchLengthInLineRole).toInt();
    int x = numberRect.right() + Gap;
    // Draws one piece at x and moves x on by its width, so the pieces sit end to end; only the
    // match piece gets the fill, one pixel short top and bottom, and black text, after which the
    // pen is reset.
    const auto drawPart = [&](const QString &part, bool isMatch) {
        const int width = metrics.horizontalAdvance(part);
        const QRect box(x, row.top(), width, row.height());
        if (isMatch) {
            painter->fillRect(box.adjusted(0, 1, 0, -1), MatchBackground);
            painter->setPen(Qt::black);
        }
        painter->drawText(box, Qt::AlignVCenter | Qt::AlignLeft, part);
        painter->setPen(textColor);
        x += width;
    };
    // The line is clipped to the rest of the row, so a long line stops at the row's right edge.
    painter->setClipRect(QRect(x, row.top(), row.right() - x, row.height()));
    // For "foo bar baz" with start 4 and length 3 the pieces are "foo ", "bar" and " baz".
    drawPart(line.left(matchStart), false);
    drawPart(line.mid(matchStart, matchLength), true);
    drawPart(line.mid(matchStart + matchLength), false);
    // Undoes the pen and clip, which the painter may carry into the next row.
    painter->restore();
}
