// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/FindOptions.h"

#include <QList>
#include <QRegularExpression>
#include <QStringMatcher>
#include <QVarLengthArray>

// One match: a start offset and a length in the searched text.
struct TextMatch {
    qsizetype start = -1;
    qsizetype length = 0;

    bool isValid() const { return start >= 0; }
    qsizetype end() const { return start + length; }
    friend bool operator==(const TextMatch &, const TextMatch &) = default;
};

// Finds FindOptions in texts. Built once per search text, then used on any
// number of texts.
//
// Rules shared by every search of the editor:
// - A match never crosses a line break (CR, LF, CR LF or U+2029, the
//   editor document's paragraph break) and is never empty. A regular
//   expression therefore sees one line at a time: "$" matches before any
//   break, "^" after one, and a match that would run into the next line is
//   looked for again within its own line.
// - Whole word: no word (letters, digits, "_") runs on across either end of
//   the match. Plain text and regular expressions follow the same rule.
// - Plain text is compared literally, case-folded unless caseSensitive.
// - A regular expression uses Unicode properties (\w, \b, [[:alpha:]] know
//   Chinese letters). A malformed one matches nothing and errorText() says
//   why; nothing throws or crashes.
// - Replacement text is literal for plain text. For a regular expression,
//   $0 to $99 insert a captured group (two digits when that group exists),
//   ${name} or ${12} a named or numbered group, and $$ a single "$"; a
//   group that did not take part inserts nothing.
class TextMatcher
{
public:
    TextMatcher() = default;
    explicit TextMatcher(const FindOptions &options);

    const FindOptions &options() const { return m_options; }
    // True when the search text is not empty and (for a regular expression)
    // well formed.
    bool isUsable() const { return m_usable; }
    // Empty, or "正则表达式有误：" and Qt's description of the fault.
    QString errorText() const { return m_error; }

    // The first match starting at or after `from`.
    TextMatch findNext(QStringView text, qsizetype from = 0) const;
    // Every match, in order, none overlapping.
    QList<TextMatch> findAll(QStringView text) const;
    // The match that starts exactly at `start`, if one does.
    TextMatch matchAt(QStringView text, qsizetype start) const;
    // The text that replaces `match` (found by this matcher in `text`).
    QString replacementFor(QStringView text, TextMatch match, const QString &replaceText) const;

    static bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator; }
    // One UTF-16 unit case-folded as a search without case compares it:
    // ASCII by one bit, the rest by Qt's table.
    static char16_t foldedUnit(char16_t c)
    {
        return c < 0x80 ? char16_t(c >= u'A' && c <= u'Z' ? c | 0x20 : c) : char16_t(QChar::toCaseFolded(char32_t(c)));
    }

private:
    // Searches stored UTF-8 by the same plain-text rule.
    friend class Utf8Matcher;

    TextMatch findPlain(QStringView text, qsizetype from) const;
    qsizetype indexOfPlain(QStringView text, qsizetype from) const;
    TextMatch findRegex(QStringView text, qsizetype from) const;
    QRegularExpressionMatch regexMatchAt(QStringView text, qsizetype start) const;
    bool isWholeWordAt(QStringView text, qsizetype start, qsizetype end) const;

    FindOptions m_options;
    bool m_usable = false;
    QString m_error;
    QStringMatcher m_plain;
    // Plain text: every form (all cases when case is ignored) of the
    // needle's first and last character, for a fast scan that tests both
    // ends before comparing the rest. Empty: m_plain searches instead.
    QVarLengthArray<char16_t, 4> m_firstForms, m_lastForms;
    QString m_foldedNeedle; // the needle case-folded, when case is ignored
    QRegularExpression m_regex;
};
