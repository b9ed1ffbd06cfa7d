/*
 * Finds occurrences of a search string in a text, either as plain text or as a regular expression,
 * with optional case-insensitive and whole-word matching, and builds the replacement text for a
 * match. The constructor prepares a QStringMatcher or a compiled QRegularExpression and sets
 * m_usable only when a search can run. findNext, findAll and matchAt return nothing while m_usable
 * is false. A match never spans a line break: plain needles holding a break are refused, and a
 * regex match that crosses one is searched again on a shortened view. replacementFor runs the
 * expression again at the match to expand $ references.
 */
#include "document/TextMatcher.h"

namespace {

// Returns the code point that ends just before i, joining a surrogate pair into one value; it
// returns 0 at the start of the text.
char32_t codePointBefore(QStringView text, qsizetype i)
{
    if (i <= 0)
        return 0;
    const QChar last = text[i - 1];
    if (last.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], last);
    return last.unicode();
}

// Returns the code point that starts at i, joining a surrogate pair into one value; it returns 0
// at or past the end.
char32_t codePointAt(QStringView text, qsizetype i)
{
    if (i >= text.size())
        return 0;
    const QChar first = text[i];
    if (first.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[i + 1]);
    return first.unicode();
}

// A word character as a Unicode regular expression's \w sees it.
bool isWordCharacter(char32_t c)
{
    // 0 marks the text's ends, so it is ruled out before the letter-or-number test.
    return c == U'_' || (c != 0 && QChar::isLetterOrNumber(c));
}

// No word runs on across `i`: not a word character on both sides.
bool isWordEdge(QStringView text, qsizetype i)
{
    // In "cat_s", index 3 lies between 't' and '_', both word characters, so it is no edge;
    // indexes 0 and 5 are edges.
    return !(isWordCharacter(codePointBefore(text, i)) && isWordCharacter(codePointAt(text, i)));
}

qsizetype firstLineBreak(QStringView text, qsizetype from, qsizetype to)
{
    // Returns the index of the first break in [from, to), or -1 when there is none.
    for (qsizetype i = from; i < to; ++i)
        if (TextMatcher::isLineBreak(text[i]))
            return i;
    return -1;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Either side of the match: no word runs on across the edge (see the rule
// in the header), written as a regular expression around the user's one.
const QString WordEdge = QStringLiteral("(?:(?<!\\w)|(?!\\w))");

} // namespace

TextMatcher::TextMatcher(const FindOptions &options)
    : m_options(options)
{
    const QString &needle = options.text;
    // An empty needle leaves m_usable false, so nothing is ever found.
    if (needle.isEmpty())
        return;
    const Qt::CaseSensitivity cs = options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!options.regularExpression) {
        // Matches never span a line, so a needle holding a break finds nothing.
        m_usable = firstLineBreak(needle, 0, needle.size()) < 0;
        // The matcher is built even when the needle is unusable; findNext checks m_usable before
        // using it.
        m_plain = QStringMatcher(needle, cs);
        return;
    }
    QRegularExpression::PatternOptions patternOptions =
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::MultilineOption;
    if (cs == Qt::CaseInsensitive)
        patternOptions |= QRegularExpression::CaseInsensitiveOption;
    // The user's expression is checked alone first, so that the wrapping
    // below can never turn a malformed one into a valid one.
    const QRegularExpression alone(needle, patternOptions);
    if (!alone.isValid()) {
        m_error = QStringLiteral("正则表达式有误：") + alone.errorString();
        return;
    }
    // (*ANYCRLF): "^", "$" and "." treat CR, LF and CR LF alike, as stored
    // texts hold all three.
    QString pattern = QStringLiteral("(*ANYCRLF)");
    // With whole word the needle is grouped, so an alternation such as a|b is bounded as a whole:
    // (?:a|b) between the two edge assertions.
    pattern += options.wholeWord ? WordEdge + QStringLiteral("(?:") + needle + QStringLiteral(")") + WordEdge : needle;
    m_regex = QRegularExpression(pattern, patternOptions);
    if (!m_regex.isValid()) {
        m_error = QStringLiteral("正则表达式有误：") + m_regex.errorString();
        return;
    }
    m_regex.optimize();
    m_usable = true;
}

TextMatch TextMatcher::findNext(QStringView text, qsizetype from) const
{
    // from may equal text.size(), so a search can resume right after a match that ends the text.
    if (!m_usable || from < 0 || from > text.size())
        return {};
    return m_options.regularExpression ? findRegex(text, from) : findPlain(text, from);
}

QList<TextMatch> TextMatcher::findAll(QStringView text) const
{
    QList<TextMatch> matches;
    // Each search resumes at the previous match's end, so matches never overlap; findNext returns
    // no empty matches, so the loop always moves forward.
    for (TextMatch m = findNext(text, 0); m.isValid(); m = findNext(text, m.end()))
        matches.append(m);
    return matches;
}

bool TextMatcher::isWholeWordAt(QStringView text, qsizetype start, qsizetype end) const
{
    return isWordEdge(text, start) && isWordEdge(text, end);
}

TextMatch TextMatcher::findPlain(QStringView text, qsizetype from) const
{
    const qsizetype length = m_options.text.size();
    // Candidates are tried one position apart. With whole word, "ab" in "xab ab" is skipped at 1,
    // because 'x' runs on into it, and found at 4.
    for (qsizetype at = m_plain.indexIn(text, from); at >= 0; at = m_plain.indexIn(text, at + 1)) {
        if (!m_options.wholeWord || isWholeWordAt(text, at, at + length))
            return {at, length};
    }
    return {};
}

TextMatch TextMatcher::findRegex(QStringView text, qsizetype from) const
{
    // `line` is the whole text, or the text cut at the end of a line in
    // which a match ran over the break and is looked for again.
    QStringView line = text;
    for (;;) {
        // cut is true while the search runs on the shortened view; a failure there resumes on the
        // whole text just past the break.
        const bool cut = line.size() < text.size();
        if (from > line.size()) {
            if (!cut)
                return {};
            from = line.size() + 1;
            line = text;
            continue;
        }
        const QRegularExpressionMatch m = m_regex.match(line, from);
        if (!m.hasMatch()) {
            if (!cut)
                return {};
            from = line.size() + 1;
            line = text;
            continue;
        }
        const qsizetype start = m.capturedStart(), end = m.capturedEnd();
        // An empty match moves the search one position on and keeps the current view.
        if (end == start) { // empty matches are never shown
            from = start + 1;
            continue;
        }
        // In "ab\r\nc" with b\s+c, the match 1..5 crosses the break at 2. The search then retries
        // in "ab" from 1 and fails, resumes on the whole text from 3, finds nothing and returns no
        // match.
        const qsizetype lineBreak = firstLineBreak(line, start, end);
        if (lineBreak < 0)
            return {start, end - start};
        line = text.first(lineBreak);
        from = start;
    }
}

QRegularExpressionMatch TextMatcher::regexMatchAt(QStringView text, qsizetype start) const
{
    qsizetype lineEnd = start;
    // The expression is matched anchored at start, in the text cut at the first break after start,
    // so it cannot run past that line.
    while (lineEnd < text.size() && !isLineBreak(text[lineEnd]))
        ++lineEnd;
    return m_regex.match(text.first(lineEnd), start, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption);
}

TextMatch TextMatcher::matchAt(QStringView text, qsizetype start) const
{
    if (!m_usable || start < 0 || start >= text.size())
        return {};
    if (m_options.regularExpression) {
        const QRegularExpressionMatch m = regexMatchAt(text, start);
        // Empty regex matches count as no match, as in findRegex.
        if (!m.hasMatch() || m.capturedLength() == 0)
            return {};
        return {start, m.capturedLength()};
    }
    const qsizetype length = m_options.text.size();
    // A needle that would run past the text's end cannot match.
    if (start + length > text.size())
        return {};
    const Qt::CaseSensitivity cs = m_options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (text.sliced(start, length).compare(m_options.text, cs) != 0)
        return {};
    if (m_options.wholeWord && !isWholeWordAt(text, start, start + length))
        return {};
    return {start, length};
}

QString TextMatcher::replacementFor(QStringView text, TextMatch match, const QString &replaceText) const
{
    // Plain searches insert the replacement as written, with no $ expansion.
    if (!m_options.regularExpression)
        return replaceText;
    // The match is found again at match.start to get its capture groups.
    const QRegularExpressionMatch m = regexMatchAt(text, match.start);
    const int groups = m_regex.captureCount();
    QString out;
    out.reserve(replaceText.size());
    for (qsizetype i = 0; i < replaceText.size(); ++i) {
        const QChar c = replaceText[i];
        const QChar next = i + 1 < replaceText.size() ? replaceText[i + 1] : QChar();
        // $$ gives $. $n or $nn gives group n, taking two digits only when that group exists. ${n}
        // or ${name} gives a numbered or named group. A reference to an absent group is copied as
        // written. With 12 groups "$12" gives group 12; with 3 groups it gives group 1 followed by
        // "2".
        if (c != u'$') {
            out += c;
        } else if (next == u'$') {
            out += u'$';
            ++i;
        } else if (isAsciiDigit(next)) {
            int group = next.unicode() - u'0';
            qsizetype used = 1;
            if (i + 2 < replaceText.size() && isAsciiDigit(replaceText[i + 2])) {
                const int twoDigits = group * 10 + (replaceText[i + 2].unicode() - u'0');
                if (twoDigits <= groups) {
                    group = twoDigits;
                    used = 2;
                }
            }
            if (group <= groups)
                out += m.captured(group);
            else
                out += replaceText.sliced(i, used + 1);
            i += used;
        } else if (next == u'{' && replaceText.indexOf(u'}', i + 2) > 0) {
            const qsizetype close = replaceText.indexOf(u'}', i + 2);
            const QString name = replaceText.sliced(i + 2, close - i - 2);
            bool numeric = false;
            const int group = name.toInt(&numeric);
            if (numeric && group >= 0 && group <= groups)
                out += m.captured(group);
            else if (!numeric && !name.isEmpty() && m_regex.namedCaptureGroups().contains(name))
                out += m.captured(name);
            else
                out += replaceText.sliced(i, close - i + 1);
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}
