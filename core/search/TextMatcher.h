// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/search/FindOptions.h"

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

// A text searched by a TextMatcher, made once and handed to every search
// of it. A regular expression then reads it without Qt checking the whole
// text again on every call: it is checked once for valid UTF-16 when a
// regular expression first needs it (a lone surrogate is read as U+FFFD,
// one unit for one, so every offset stays), and the end of the line last
// searched is kept, so that a long line with many matches is read once.
// It also records whether the expression engine gave up on a line (its
// match limit or stack): that line may hold matches nobody saw.
class SearchText
{
public:
    explicit SearchText(QStringView text)
        : m_text(text)
    {
    }
    SearchText(const SearchText &) = delete;
    SearchText &operator=(const SearchText &) = delete;

    QStringView text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }
    // Whether a regular expression gave up on some line of the text.
    bool engineGaveUp() const { return m_gaveUp; }
    // After a search with a bound that found nothing: where the next search
    // goes on (the bound, or past the last line a regular expression read).
    qsizetype searchedTo() const { return m_searchedTo; }

private:
    friend class TextMatcher;
    // The text as a regular expression may read it unchecked.
    QStringView checked() const;
    // The first line break at or after `at`, or the end.
    qsizetype lineEndFrom(qsizetype at) const;

    QStringView m_text;
    mutable QString m_repaired; // the text with lone surrogates replaced
    mutable bool m_isChecked = false;
    mutable qsizetype m_lineFrom = -1; // [m_lineFrom, m_lineEnd) holds no break
    mutable qsizetype m_lineEnd = -1;
    mutable bool m_gaveUp = false;
    mutable qsizetype m_searchedTo = 0;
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
// - A regular expression is run on one line at a time (seeing the text
//   before it for look-behinds), so a line on which the engine gives up
//   (too much backtracking) costs only that line; SearchText says so.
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

    // The first match starting at or after `from`. With `until` >= 0 the
    // search stops there (a regular expression at the first line starting
    // there): a match found beyond it may still be returned, none means
    // none starts before it, and text.searchedTo() says where to go on.
    // Searches of one text in a loop take a SearchText: the forms with a
    // QStringView make one each time.
    TextMatch findNext(const SearchText &text, qsizetype from = 0, qsizetype until = -1) const;
    TextMatch findNext(QStringView text, qsizetype from = 0) const;
    // Every match, in order, none overlapping.
    QList<TextMatch> findAll(const SearchText &text) const;
    QList<TextMatch> findAll(QStringView text) const;
    // The match that starts exactly at `start`, if one does.
    TextMatch matchAt(const SearchText &text, qsizetype start) const;
    TextMatch matchAt(QStringView text, qsizetype start) const;
    // The text that replaces `match` (found by this matcher in `text`).
    QString replacementFor(const SearchText &text, TextMatch match, const QString &replaceText) const;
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

    TextMatch findPlain(QStringView text, qsizetype from, qsizetype until) const;
    qsizetype indexOfPlain(QStringView text, qsizetype from) const;
    TextMatch findRegex(const SearchText &text, qsizetype from, qsizetype until) const;
    TextMatch findInLine(const SearchText &text, qsizetype from, qsizetype lineEnd) const;
    QRegularExpressionMatch regexMatchAt(const SearchText &text, qsizetype start) const;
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
