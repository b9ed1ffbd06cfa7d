// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/TextMatcher.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

char32_t codePointBefore(QStringView text, qsizetype i)
{
    if (i <= 0)
        return 0;
    const QChar last = text[i - 1];
    if (last.isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[i - 2], last);
    return last.unicode();
}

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
    return c == U'_' || (c != 0 && QChar::isLetterOrNumber(c));
}

// No word runs on across `i`: not a word character on both sides.
bool isWordEdge(QStringView text, qsizetype i)
{
    return !(isWordCharacter(codePointBefore(text, i)) && isWordCharacter(codePointAt(text, i)));
}

qsizetype firstLineBreak(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        if (TextMatcher::isLineBreak(text[i]))
            return i;
    return -1;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Every character that equals `c` under the case rule: itself, and when
// case is ignored each character with the same case folding (for "k" also
// the Kelvin sign). A needle of surrogate pairs gets none: QStringMatcher.
QVarLengthArray<char16_t, 4> caseForms(QChar c, Qt::CaseSensitivity cs)
{
    QVarLengthArray<char16_t, 4> forms;
    if (c.isSurrogate())
        return forms;
    forms.append(c.unicode());
    if (cs == Qt::CaseSensitive)
        return forms;
    const char32_t folded = QChar::toCaseFolded(char32_t(c.unicode()));
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (u != c.unicode() && !QChar::isSurrogate(u) && QChar::toCaseFolded(u) == folded)
            forms.append(char16_t(u));
    }
    return forms;
}

bool isForm(const QVarLengthArray<char16_t, 4> &forms, char16_t c)
{
    return std::find(forms.begin(), forms.end(), c) != forms.end();
}

#ifdef __SSE2__
// Lanes equal to any of the forms (at most four).
__m128i equalsAny(__m128i chars, const __m128i (&forms)[4])
{
    const __m128i a = _mm_or_si128(_mm_cmpeq_epi16(chars, forms[0]), _mm_cmpeq_epi16(chars, forms[1]));
    const __m128i b = _mm_or_si128(_mm_cmpeq_epi16(chars, forms[2]), _mm_cmpeq_epi16(chars, forms[3]));
    return _mm_or_si128(a, b);
}

void broadcast(const QVarLengthArray<char16_t, 4> &forms, __m128i (&out)[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = _mm_set1_epi16(short(forms[i < forms.size() ? i : 0]));
}
#endif

// The first unit of a surrogate in [from, size), or size; eight at a time.
qsizetype firstSurrogate(const char16_t *chars, qsizetype from, qsizetype size)
{
    qsizetype at = from;
#ifdef __SSE2__
    const __m128i mask = _mm_set1_epi16(short(0xF800)), surrogate = _mm_set1_epi16(short(0xD800));
    for (; at + 8 <= size; at += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + at));
        if (const int bits = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, mask), surrogate)))
            return at + __builtin_ctz(unsigned(bits)) / 2;
    }
#endif
    while (at < size && !QChar::isSurrogate(chars[at]))
        ++at;
    return at;
}

// Whether every surrogate of `text` stands in a pair, as the expression
// engine requires of a text it does not check.
bool isValidUtf16(QStringView text)
{
    const char16_t *chars = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype at = firstSurrogate(chars, 0, size); at < size; at = firstSurrogate(chars, at, size)) {
        if (!QChar::isHighSurrogate(chars[at]) || at + 1 >= size || !QChar::isLowSurrogate(chars[at + 1]))
            return false;
        at += 2;
    }
    return true;
}

// `text` with each lone surrogate replaced by U+FFFD: the same length.
QString withLoneSurrogatesReplaced(QStringView text)
{
    QString out = text.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Units of the line break at `at`: two for CR LF, none at the end.
qsizetype breakLength(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return 0;
    return text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
}

// The start of the character after the one at `at` (a pair is one).
qsizetype nextCharacter(QStringView text, qsizetype at)
{
    return at + (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1);
}

bool isInsidePair(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
}

// The engine's work on one line is bounded (a tenth of its default): a line
// of catastrophic backtracking gives up in about 10 ms instead of 50, and
// the search goes on with the next line.
const QString MatchLimit = QStringLiteral("(*LIMIT_MATCH=1000000)");

// Either side of the match: no word runs on across the edge (see the rule
// in the header), written as a regular expression around the user's one.
const QString WordEdge = QStringLiteral("(?:(?<!\\w)|(?!\\w))");

} // namespace

TextMatcher::TextMatcher(const FindOptions &options)
    : m_options(options)
{
    const QString &needle = options.text;
    if (needle.isEmpty())
        return;
    const Qt::CaseSensitivity cs = options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!options.regularExpression) {
        // Matches never span a line, so a needle holding a break finds nothing.
        m_usable = firstLineBreak(needle, 0, needle.size()) < 0;
        m_plain = QStringMatcher(needle, cs);
        m_firstForms = caseForms(needle.front(), cs);
        m_lastForms = caseForms(needle.back(), cs);
        m_foldedNeedle = needle.toCaseFolded();
        if (m_foldedNeedle.size() != needle.size() || m_firstForms.isEmpty() || m_lastForms.isEmpty()
            || m_firstForms.size() > 4 || m_lastForms.size() > 4)
            m_firstForms.clear();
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
    QString pattern = MatchLimit + QStringLiteral("(*ANYCRLF)");
    pattern += options.wholeWord ? WordEdge + QStringLiteral("(?:") + needle + QStringLiteral(")") + WordEdge : needle;
    m_regex = QRegularExpression(pattern, patternOptions);
    if (!m_regex.isValid()) {
        m_error = QStringLiteral("正则表达式有误：") + m_regex.errorString();
        return;
    }
    m_regex.optimize();
    m_usable = true;
}

QStringView SearchText::checked() const
{
    if (!m_isChecked) {
        m_isChecked = true;
        if (!isValidUtf16(m_text))
            m_repaired = withLoneSurrogatesReplaced(m_text);
    }
    return m_repaired.isEmpty() ? m_text : QStringView(m_repaired);
}

qsizetype SearchText::lineEndFrom(qsizetype at) const
{
    if (m_lineFrom >= 0 && at >= m_lineFrom && at <= m_lineEnd)
        return m_lineEnd;
    qsizetype end = at;
    while (end < m_text.size() && !TextMatcher::isLineBreak(m_text[end]))
        ++end;
    m_lineFrom = at;
    m_lineEnd = end;
    return end;
}

TextMatch TextMatcher::findNext(const SearchText &text, qsizetype from, qsizetype until) const
{
    if (!m_usable || from < 0 || from > text.size())
        return {};
    if (until < 0 || until > text.size())
        until = text.size();
    text.m_searchedTo = until;
    return m_options.regularExpression ? findRegex(text, from, until) : findPlain(text.text(), from, until);
}

TextMatch TextMatcher::findNext(QStringView text, qsizetype from) const
{
    return findNext(SearchText(text), from);
}

QList<TextMatch> TextMatcher::findAll(const SearchText &text) const
{
    QList<TextMatch> matches;
    for (TextMatch m = findNext(text, 0); m.isValid(); m = findNext(text, m.end()))
        matches.append(m);
    return matches;
}

QList<TextMatch> TextMatcher::findAll(QStringView text) const
{
    return findAll(SearchText(text));
}

bool TextMatcher::isWholeWordAt(QStringView text, qsizetype start, qsizetype end) const
{
    return isWordEdge(text, start) && isWordEdge(text, end);
}

TextMatch TextMatcher::findPlain(QStringView text, qsizetype from, qsizetype until) const
{
    const qsizetype length = m_options.text.size();
    // Only starts before `until` are looked for; the whole-word test still
    // sees the characters around a match.
    const QStringView scanned = text.first(std::min(text.size(), until + length - 1));
    for (qsizetype at = indexOfPlain(scanned, from); at >= 0; at = indexOfPlain(scanned, at + 1)) {
        if (!m_options.wholeWord || isWholeWordAt(text, at, at + length))
            return {at, length};
    }
    return {};
}

qsizetype TextMatcher::indexOfPlain(QStringView text, qsizetype from) const
{
    if (m_firstForms.isEmpty())
        return m_plain.indexIn(text, from);
    const QString &needle = m_options.text;
    const qsizetype length = needle.size();
    const qsizetype lastStart = text.size() - length;
    const char16_t *chars = text.utf16();
    const bool caseSensitive = m_options.caseSensitive;
    const char16_t *folded = QStringView(m_foldedNeedle).utf16();
    const auto equalsAt = [&](qsizetype at) {
        if (caseSensitive)
            return std::memcmp(chars + at, needle.utf16(), size_t(length) * 2) == 0;
        for (qsizetype k = 0; k < length; ++k) {
            const char16_t c = chars[at + k];
            if (c == folded[k])
                continue;
            // No surrogates here: such needles take QStringMatcher.
            if (foldedUnit(c) != folded[k])
                return false;
        }
        return true;
    };
    qsizetype at = from;
#ifdef __SSE2__
    // Eight places at a time: first and last character both fit.
    __m128i first[4], last[4];
    broadcast(m_firstForms, first);
    broadcast(m_lastForms, last);
    for (; at + 8 <= lastStart + 1; at += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + at + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(equalsAny(heads, first), equalsAny(tails, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (equalsAt(at + bit / 2))
                return at + bit / 2;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; at <= lastStart; ++at) {
        if (isForm(m_firstForms, chars[at]) && isForm(m_lastForms, chars[at + length - 1]) && equalsAt(at))
            return at;
    }
    return -1;
}

// Line by line from `from`: each line is one run of the engine, so a
// line it gives up on is only that line.
TextMatch TextMatcher::findRegex(const SearchText &text, qsizetype from, qsizetype until) const
{
    const QStringView all = text.checked();
    if (isInsidePair(all, from))
        ++from;
    while (from < until) {
        const qsizetype lineEnd = text.lineEndFrom(from);
        const TextMatch match = findInLine(text, from, lineEnd);
        if (match.isValid())
            return match;
        from = lineEnd + breakLength(all, lineEnd);
        text.m_searchedTo = std::max(until, from);
    }
    return {};
}

// The first match in [from, lineEnd). The engine sees the text before the
// line and the line's own break ("$" and look-aheads), never what follows;
// a match that runs into the break is looked for again within the line.
TextMatch TextMatcher::findInLine(const SearchText &text, qsizetype from, qsizetype lineEnd) const
{
    const QStringView all = text.checked();
    QStringView subject = all.first(lineEnd + breakLength(all, lineEnd));
    while (from < lineEnd) {
        const QRegularExpressionMatch m = m_regex.match(subject, from, QRegularExpression::NormalMatch,
                                                        QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!m.isValid()) { // the match limit, or the engine's stack
            text.m_gaveUp = true;
            return {};
        }
        if (!m.hasMatch() || m.capturedStart() >= lineEnd)
            return {};
        const qsizetype start = m.capturedStart(), end = m.capturedEnd();
        if (end == start) { // empty matches are never shown
            from = nextCharacter(all, start);
        } else if (end > lineEnd) {
            subject = all.first(lineEnd);
            from = start;
        } else {
            return {start, end - start};
        }
    }
    return {};
}

QRegularExpressionMatch TextMatcher::regexMatchAt(const SearchText &text, qsizetype start) const
{
    const qsizetype lineEnd = text.lineEndFrom(start);
    return m_regex.match(text.checked().first(lineEnd), start, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption
                             | QRegularExpression::DontCheckSubjectStringMatchOption);
}

TextMatch TextMatcher::matchAt(QStringView text, qsizetype start) const
{
    return matchAt(SearchText(text), start);
}

TextMatch TextMatcher::matchAt(const SearchText &searched, qsizetype start) const
{
    const QStringView text = searched.text();
    if (!m_usable || start < 0 || start >= text.size() || isInsidePair(text, start))
        return {};
    if (m_options.regularExpression) {
        const QRegularExpressionMatch m = regexMatchAt(searched, start);
        if (!m.hasMatch() || m.capturedLength() == 0)
            return {};
        return {start, m.capturedLength()};
    }
    const qsizetype length = m_options.text.size();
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
    return replacementFor(SearchText(text), match, replaceText);
}

QString TextMatcher::replacementFor(const SearchText &text, TextMatch match, const QString &replaceText) const
{
    if (!m_options.regularExpression)
        return replaceText;
    const QRegularExpressionMatch m = regexMatchAt(text, match.start);
    const int groups = m_regex.captureCount();
    QString out;
    out.reserve(replaceText.size());
    for (qsizetype i = 0; i < replaceText.size(); ++i) {
        const QChar c = replaceText[i];
        const QChar next = i + 1 < replaceText.size() ? replaceText[i + 1] : QChar();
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
