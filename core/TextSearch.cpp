// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TextSearch.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace TextSearch {

QString documentText(const QTextDocument &document)
{
    // The raw text keeps every character one for one (U+00A0 and U+2028
    // too); only the paragraph breaks become "\n".
    QString text = document.toRawText();
    // One character replaces one character, so every offset in the returned text equals the same
    // position in the document, and replaceAll's cursor positions rely on that.
    text.replace(QChar(QChar::ParagraphSeparator), u'\n');
    return text;
}

// Needs matches sorted by start, as findAll() gives them. It takes the first match starting at or
// after `from`, or wraps to the first one with the flag set. With starts 3 and 10: from 10 gives
// 10, and from 11 wraps to 3.
Found next(const QList<TextMatch> &matches, qsizetype from)
{
    if (matches.isEmpty())
        return {};
    const auto it = std::lower_bound(matches.begin(), matches.end(), from,
                                     [](const TextMatch &m, qsizetype at) { return m.start < at; });
    if (it == matches.end())
        return {matches.first(), true};
    return {*it, false};
}

// Takes the last match starting strictly before `before`, or wraps to the last one. With starts 3
// and 10: before 10 gives 3, and before 3 wraps to 10.
Found previous(const QList<TextMatch> &matches, qsizetype before)
{
    if (matches.isEmpty())
        return {};
    const auto it = std::lower_bound(matches.begin(), matches.end(), before,
                                     [](const TextMatch &m, qsizetype at) { return m.start < at; });
    if (it == matches.begin())
        return {matches.last(), true};
    return {*(it - 1), false};
}

qsizetype indexOf(const QList<TextMatch> &matches, TextMatch match)
{
    const auto it = std::lower_bound(matches.begin(), matches.end(), match.start,
                                     [](const TextMatch &m, qsizetype at) { return m.start < at; });
    // Only a match equal in start and length counts. A match of another length at the same start
    // gives -1.
    return (it != matches.end() && *it == match) ? it - matches.begin() : -1;
}

Found findNext(const TextMatcher &matcher, QStringView text, qsizetype from)
{
    // The clamp keeps an out-of-range `from` inside the text. Only when nothing lies at or after
    // it does the search restart at 0, marked as wrapped.
    const TextMatch after = matcher.findNext(text, std::clamp<qsizetype>(from, 0, text.size()));
    if (after.isValid())
        return {after, false};
    const TextMatch first = matcher.findNext(text, 0);
    return first.isValid() ? Found{first, true} : Found{};
}

namespace {

QString grouped(qsizetype n)
{
    // A fixed locale groups the same way on every system: 12345 becomes "12,345".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(n));
}

} // namespace

QString countText(qsizetype index, qsizetype total)
{
    return countText(index, total, true);
}

QString countText(qsizetype index, qsizetype total, bool complete)
{
    // An incomplete count never takes the not-found text, even at zero; it keeps the "≥ " prefix
    // instead.
    if (total <= 0 && complete)
        return QStringLiteral("找不到");
    const QString count = (complete ? QString() : QStringLiteral("≥ ")) + grouped(total);
    if (index < 0)
        return QStringLiteral("共 %1 处").arg(count);
    // `index` is 0-based and shown 1-based: index 0 of 1234 shows "1" and "1,234".
    return QStringLiteral("第 %1 处，共 %2 处").arg(grouped(index + 1), count);
}

QString lineForMatcher(const QTextBlock &block, const TextMatcher &matcher, qsizetype *offset)
{
    QString text = block.text();
    *offset = 0;
    // For a regular expression, a "\n" is added on each side where a neighbouring block exists.
    // The line then has the same surroundings for ^, $ and word boundaries as in documentText().
    // `offset` says whether one was prepended.
    if (!matcher.options().regularExpression)
        return text;
    if (block.previous().isValid()) {
        text.prepend(u'\n');
        *offset = 1;
    }
    if (block.next().isValid())
        text.append(u'\n');
    return text;
}

bool replaceSelection(const TextMatcher &matcher, QTextCursor &cursor, const QString &replaceText)
{
    if (!cursor.hasSelection() || !cursor.document())
        return false;
    // A match never spans two lines: its own line is all the matcher needs.
    const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
    qsizetype offset = 0;
    const QString line = lineForMatcher(block, matcher, &offset);
    // Maps line offsets to document positions. A block at 100 with a block before it gives offset
    // 1 and shift 99, so selection start 105 is line index 6.
    const qsizetype shift = block.position() - offset;
    const TextMatch match = matcher.matchAt(line, cursor.selectionStart() - shift);
    // The selection must be exactly one match, starting at selectionStart and ending at
    // selectionEnd; anything else replaces nothing.
    if (!match.isValid() || match.end() + shift != cursor.selectionEnd())
        return false;
    // The replacement is built from the same line the match was found in, so the captured groups
    // refer to that text.
    cursor.insertText(matcher.replacementFor(line, match, replaceText));
    return true;
}

int replaceAll(const TextMatcher &matcher, QTextDocument &document, const QString &replaceText)
{
    const QString text = documentText(document);
    const QList<TextMatch> matches = matcher.findAll(text);
    if (matches.isEmpty())
        return 0;
    QTextCursor cursor(&document);
    // One edit block makes all the replacements a single undo step.
    cursor.beginEditBlock();
    // From the last match back, so the positions still to come stay put.
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        cursor.setPosition(int(it->start));
        cursor.setPosition(int(it->end()), QTextCursor::KeepAnchor);
        cursor.insertText(matcher.replacementFor(text, *it, replaceText));
    }
    cursor.endEditBlock();
    return int(matches.size());
}

} // namespace TextSearch
