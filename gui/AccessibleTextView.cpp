// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/AccessibleTextView.h"

#include "gui/TextView.h"

#include <algorithm>

namespace {

// A text larger than this gives its caret's line as its value: the value is
// the whole text, and decoding 100 MB for it would freeze the window.
constexpr qsizetype LargestValue = 1024 * 1024;

// Returns the custom interface for TextView objects only; the class name is checked first, and the
// cast rules out an object of another class that reports the same name.
QAccessibleInterface *textViewInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String("TextView"))
        return nullptr;
    auto *view = qobject_cast<TextView *>(object);
    return view ? new AccessibleTextView(view) : nullptr;
}

} // namespace

AccessibleTextView::AccessibleTextView(TextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

void AccessibleTextView::install()
{
    // The function-local static makes the factory install only once, however often install is
    // called.
    static const bool installed = [] {
        QAccessible::installFactory(textViewInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

// Sends one event for each edit to active assistive tools: an insert, a removal, or an update when
// text was both removed and inserted. Nothing is sent when no tool listens or when both strings
// are empty.
void AccessibleTextView::notifyChange(TextView *view, qsizetype position, const QString &removed,
                                      const QString &inserted)
{
    if (!QAccessible::isActive() || (removed.isEmpty() && inserted.isEmpty()))
        return;
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(view, int(position), inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(view, int(position), removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(view, int(position), removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

TextView *AccessibleTextView::view() const
{
    return static_cast<TextView *>(widget());
}

// Exposes the text and editable-text interfaces this class implements; every other type goes to
// the widget base.
void *AccessibleTextView::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State AccessibleTextView::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // editable and readOnly both follow the view's read-only flag; the view always reports
    // multi-line, selectable text.
    state.editable = !view()->isReadOnly();
    state.readOnly = view()->isReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

QString AccessibleTextView::text(QAccessible::Text t) const
{
    if (t != QAccessible::Value)
        return QAccessibleWidget::text(t);
    const TextBuffer &buffer = *view()->buffer();
    if (buffer.size() <= LargestValue)
        return buffer.toString();
    return buffer.lineText(buffer.lineColumn(view()->cursorPosition()).line);
}

void AccessibleTextView::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Only selection 0 exists; any other index, or no selection, reports the range 0 to 0.
    if (selectionIndex == 0 && view()->hasSelection()) {
        *startOffset = int(view()->selectionStart());
        *endOffset = int(view()->selectionEnd());
    }
}

int AccessibleTextView::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

void AccessibleTextView::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void AccessibleTextView::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->setCursorPosition(view()->cursorPosition());
}

void AccessibleTextView::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        view()->select(startOffset, endOffset);
}

int AccessibleTextView::cursorPosition() const
{
    return int(view()->cursorPosition());
}

void AccessibleTextView::setCursorPosition(int position)
{
    view()->setCursorPosition(position);
}

QString AccessibleTextView::text(int startOffset, int endOffset) const
{
    return view()->text(startOffset, endOffset);
}

std::pair<qsizetype, qsizetype> AccessibleTextView::unitAt(qsizetype offset,
                                                           QAccessible::TextBoundaryType boundaryType) const
{
    const TextBuffer &buffer = *view()->buffer();
    // The offset is clamped into the text and then snapped. A character unit runs on to the next
    // position that snapping leaves unchanged, so one unit can cover more than one code unit.
    offset = buffer.snappedPosition(std::clamp<qsizetype>(offset, 0, buffer.size()));
    switch (boundaryType) {
    case QAccessible::CharBoundary: {
        qsizetype next = std::min(offset + 1, buffer.size());
        while (next < buffer.size() && buffer.snappedPosition(next) != next)
            ++next;
        return {offset, next};
    }
    case QAccessible::WordBoundary:
        return view()->wordAround(offset);
    case QAccessible::NoBoundary:
        return {0, buffer.size()};
    default: // sentences and paragraphs are lines here
        return view()->lineAround(offset);
    }
}

QString AccessibleTextView::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                         int *endOffset) const
{
    const auto [from, to] = unitAt(offset, boundaryType);
    *startOffset = int(from);
    *endOffset = int(to);
    return view()->text(from, to);
}

QString AccessibleTextView::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                             int *endOffset) const
{
    // The unit before is the one holding the position just before this unit's start; at the start
    // of the text there is none, so 0 to 0 is reported.
    const qsizetype start = unitAt(offset, boundaryType).first;
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return QString();
    }
    return textAtOffset(int(start - 1), boundaryType, startOffset, endOffset);
}

QString AccessibleTextView::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                            int *endOffset) const
{
    // The unit after begins at this unit's end; at the end of the text an empty range at the end
    // is reported.
    const qsizetype end = unitAt(offset, boundaryType).second;
    if (end >= view()->buffer()->size()) {
        *startOffset = *endOffset = int(view()->buffer()->size());
        return QString();
    }
    return textAtOffset(int(end), boundaryType, startOffset, endOffset);
}

int AccessibleTextView::characterCount() const
{
    return int(view()->buffer()->size());
}

QRect AccessibleTextView::characterRect(int offset) const
{
    const QRect local = view()->characterRect(offset);
    // The view gives rectangles in viewport coordinates, which are mapped to screen coordinates;
    // offsetAtPoint maps the other way.
    return QRect(view()->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int AccessibleTextView::offsetAtPoint(const QPoint &point) const
{
    return int(view()->positionAt(view()->viewport()->mapFromGlobal(point)));
}

void AccessibleTextView::scrollToSubstring(int startIndex, int endIndex)
{
    // The substring is selected in the view, not only scrolled to.
    view()->select(startIndex, endIndex);
}

QString AccessibleTextView::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One look for the whole text: no run of its own for any part.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void AccessibleTextView::deleteText(int startOffset, int endOffset)
{
    // Deletion and insertion are both replaceRange calls, one with empty text and one with an
    // empty range.
    view()->replaceRange(startOffset, endOffset, QString());
}

void AccessibleTextView::insertText(int offset, const QString &text)
{
    view()->replaceRange(offset, offset, text);
}

void AccessibleTextView::replaceText(int startOffset, int endOffset, const QString &text)
{
    view()->replaceRange(startOffset, endOffset, text);
}
