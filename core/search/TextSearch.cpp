// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/TextSearch.h"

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
    // Qt separates blocks with U+2029 in the raw text. Swapping it for "\n" replaces one unit with
    // one, so the string's length and positions stay those of the document.
    text.replace(QChar(QChar::ParagraphSeparator), u'\n');
    return text;
}

Found next(const QList<TextMatch> &matches, qsizetype from)
{
    if (matches.isEmpty())
        return {};
    // lower_bound on `start` relies on `matches` being sorted by start, and yields the first match
    // starting at or after `from`. With starts 3, 10 and 20, from 10 gives the match at 10; from
    // 21 runs off the end and wraps to the match at 3.
    const auto it = std::lower_bound(matches.begin(), matches.end(), from,
                                     [](const TextMatch &m, qsizetype at) { return m.start < at; });
    if (it == matches.end())
        return {matches.first(), true};
    return {*it, false};
}

Found previous(const QList<TextMatch> &matches, qsizetype before)
{
    if (matches.isEmpty())
        return {};
    // This is the same search as in next(), and the match just before the one found is the last
    // starting before `before`. With starts 3, 10 and 20, before 10 gives 3; before 3 lands on
    // begin() and wraps to 20.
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
    // The whole match is compared, not only its start, so a match at the same start with a
    // different length gives -1.
    return (it != matches.end() && *it == match) ? it - matches.begin() : -1;
}

Found findNext(const TextMatcher &matcher, QStringView text, qsizetype from)
{
    const SearchText searched(text);
    // Clamping lets a position past the end (for example, after the text shrank) still search,
    // find nothing, and then wrap.
    const TextMatch after = matcher.findNext(searched, std::clamp<qsizetype>(from, 0, text.size()));
    if (after.isValid())
        return {after, false};
    // A match found only by this second search lies before `from`, so it is reported as wrapped.
    const TextMatch first = matcher.findNext(searched, 0);
    return first.isValid() ? Found{first, true} : Found{};
}

namespace {

QString grouped(qsizetype n)
{
    // The locale is fixed, so grouping is the same whatever the system locale is: 1000 becomes
    // "1,000".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(n));
}

} // namespace

QString countText(qsizetype index, qsizetype total)
{
    return countText(index, total, true);
}

QString countText(qsizetype index, qsizetype total, bool complete)
{
    // An unfinished count of zero is not "找不到" yet. Index -1 with total 0 gives "共 ≥ 0 处".
    if (total <= 0 && complete)
        return QStringLiteral("找不到");
    const QString count = (complete ? QString() : QStringLiteral("≥ ")) + grouped(total);
    if (index < 0)
        return QStringLiteral("共 %1 处").arg(count);
    // The index is 0-based and is shown 1-based: index 2 of 12 gives "第 3 处，共 12 处".
    return QStringLiteral("第 %1 处，共 %2 处").arg(grouped(index + 1), count);
}

QString countText(qsizetype index, qsizetype total, bool complete, bool engineGaveUp)
{
    if (!engineGaveUp)
        return countText(index, total, complete);
    if (total <= 0 && complete)
        return tooComplexText();
    // The count is forced to a lower bound because some lines went unsearched. Index -1 with total
    // 5 gives "共 ≥ 5 处，表达式过于复杂".
    return countText(index, total, false) + QStringLiteral("，") + tooComplexText();
}

QString tooComplexText()
{
    return QStringLiteral("表达式过于复杂");
}

QString lineForMatcher(const QTextBlock &block, const TextMatcher &matcher, qsizetype *offset)
{
    QString text = block.text();
    *offset = 0;
    // Plain text never looks past the line. A regular expression gets the neighbouring "\n", so
    // anchors and \n behave as they did when searching documentText().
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
    // Adding `shift` turns a line index into a document position. For a block at position 100 with
    // a "\n" prepended, shift is 99, and selection start 105 becomes line index 6.
    const qsizetype shift = block.position() - offset;
    const TextMatch match = matcher.matchAt(line, cursor.selectionStart() - shift);
    // A match must start at the selection start and end exactly at the selection end. A selection
    // longer or shorter than the match is left alone.
    if (!match.isValid() || match.end() + shift != cursor.selectionEnd())
        return false;
    // The replacement is worked out from the same line the match was found in, since for a regular
    // expression it can differ from match to match.
    cursor.insertText(matcher.replacementFor(line, match, replaceText));
    return true;
}

namespace {

// The UTF-8 bytes of `text`, a line break counted as one.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Each surrogate counts 2, so a pair makes 4, as in UTF-8; "\n" counts 1.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

// Whether the text after replacing every match stays within the limit,
// worked out before anything changes (each replacement made and dropped).
bool fitsAfterReplacing(const TextMatcher &matcher, const SearchText &text, const QList<TextMatch> &matches,
                        const QString &replaceText, qsizetype largestUtf8Bytes)
{
    qsizetype bytes = utf8Length(text.text());
    const bool sameForAll = !matcher.options().regularExpression;
    const qsizetype constantBytes = utf8Length(replaceText);
    for (const TextMatch &m : matches) {
        // Plain text inserts replaceText itself, so its size is measured once. A regular
        // expression's replacement is built and measured for each match.
        const qsizetype inserted =
            sameForAll ? constantBytes : utf8Length(matcher.replacementFor(text, m, replaceText));
        // Each match adds the inserted bytes and removes the replaced ones. Replacing "ab" (2
        // bytes) with "中" (3 bytes) ten times adds 10 bytes.
        bytes += inserted - utf8Length(text.text().sliced(m.start, m.length));
    }
    return bytes <= largestUtf8Bytes;
}

} // namespace

ReplaceAllResult replaceAll(const TextMatcher &matcher, QTextDocument &document, const QString &replaceText,
                            qsizetype largestUtf8Bytes)
{
    const QString text = documentText(document);
    const SearchText searched(text);
    const QList<TextMatch> matches = matcher.findAll(searched);
    // When the engine gave up, the matches are incomplete, so nothing is replaced rather than only
    // some of them.
    if (searched.engineGaveUp())
        return {0, false, true};
    if (matches.isEmpty())
        return {};
    // The size check runs before any edit, so a refusal leaves the document unmodified.
    if (!fitsAfterReplacing(matcher, searched, matches, replaceText, largestUtf8Bytes))
        return {0, true, false};
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // A line at a time, from the last match back, so the positions still to
    // come stay put: each line's matches become one edit, from its first
    // match to the end of its last.
    for (qsizetype last = matches.size() - 1; last >= 0;) {
        qsizetype first = last;
        // The block holding the last match bounds the group: earlier matches starting at or after
        // its position share the line.
        const qsizetype lineStart = document.findBlock(int(matches[last].start)).position();
        while (first > 0 && matches[first - 1].start >= lineStart)
            --first;
        QString line;
        for (qsizetype k = first; k <= last; ++k) {
            line += matcher.replacementFor(searched, matches[k], replaceText);
            if (k < last)
                line += QStringView(text).sliced(matches[k].end(), matches[k + 1].start - matches[k].end());
        }
        // Positions from the original text still hold, because every earlier edit lay after this
        // one.
        cursor.setPosition(int(matches[first].start));
        cursor.setPosition(int(matches[last].end()), QTextCursor::KeepAnchor);
        cursor.insertText(line);
        last = first - 1;
    }
    cursor.endEditBlock();
    return {int(matches.size()), false, false};
}

QString replaceAllTooLargeMessage(qsizetype largestUtf8Bytes)
{
    // Integer division gives whole MB and drops any remainder.
    return QStringLiteral("全部替换后，此项的内容将大于 %1 MB（导入内容的上限），所以没有替换任何内容。")
        .arg(largestUtf8Bytes / (1024 * 1024));
}

QString replaceAllTitle()
{
    return QStringLiteral("全部替换");
}

} // namespace TextSearch
