// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/search/Utf8Matcher.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The code point starting at bytes[i] of valid UTF-8; i moves past it.
char32_t decodeNext(const uchar *bytes, qsizetype &i)
{
    const uchar lead = bytes[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    if (lead < 0xE0) {
        const char32_t c = (char32_t(lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
        i += 2;
        return c;
    }
    if (lead < 0xF0) {
        const char32_t c = (char32_t(lead & 0x0F) << 12) | (char32_t(bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
        i += 3;
        return c;
    }
    const char32_t c = (char32_t(lead & 0x07) << 18) | (char32_t(bytes[i + 1] & 0x3F) << 12)
        | (char32_t(bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
    i += 4;
    return c;
}

// Bytes a valid UTF-8 character may need past its lead byte.
qsizetype sequenceLength(uchar lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool isForm(const QVarLengthArray<char16_t, 4> &forms, char16_t c)
{
    return std::find(forms.begin(), forms.end(), c) != forms.end();
}

} // namespace

// The first one or two bytes of a non-empty UTF-8 string.
Utf8Matcher::Head Utf8Matcher::headOf(const QByteArray &utf8)
{
    const auto *bytes = reinterpret_cast<const uchar *>(utf8.constData());
    return {bytes[0], utf8.size() > 1 ? bytes[1] : uchar(0), utf8.size() > 1};
}

Utf8Matcher::Utf8Matcher(const TextMatcher &matcher)
{
    const FindOptions &options = matcher.options();
    if (!matcher.isUsable() || options.regularExpression || options.wholeWord)
        return;
    m_utf16Length = options.text.size();
    if (options.caseSensitive) {
        // Only a well-formed needle has the same matches in both encodings;
        // a lone surrogate could match half of a pair in UTF-16.
        if (!QStringView(options.text).isValidUtf16())
            return;
        m_mode = Mode::Exact;
        m_needle = options.text.toUtf8();
        m_heads.append(headOf(m_needle));
        return;
    }
    // Without case TextMatcher compares unit by unit only when it has the
    // forms of both end characters; otherwise QStringMatcher decides.
    if (matcher.m_firstForms.isEmpty())
        return;
    m_mode = Mode::FoldedUnits;
    m_folded = matcher.m_foldedNeedle;
    m_firstForms = matcher.m_firstForms;
    m_lastForms = matcher.m_lastForms;
    for (char16_t form : m_firstForms)
        m_heads.append(headOf(QString(QChar(form)).toUtf8()));
    narrowHeadsBySecondUnit();
}

// A needle starting with two ASCII characters is tried only where both
// stand, in any case: a common first letter alone would be tried all over
// the text. Only a second unit that nothing but its own cases folds to
// qualifies ("k" and "s" have forms beyond ASCII).
void Utf8Matcher::narrowHeadsBySecondUnit()
{
    if (m_folded.size() < 2 || m_heads.size() > 2)
        return;
    for (char16_t form : m_firstForms) {
        if (form >= 0x80)
            return;
    }
    const char16_t second = m_folded[1].unicode();
    if (second >= 0x80 || second == u'k' || second == u's')
        return;
    QVarLengthArray<uchar, 2> seconds{uchar(second)};
    if (second >= u'a' && second <= u'z')
        seconds.append(uchar(second - 0x20));
    QVarLengthArray<Head, 4> narrowed;
    for (const Head &head : m_heads) {
        for (uchar byte : seconds)
            narrowed.append({head.first, byte, true});
    }
    m_heads = narrowed;
}

#ifdef __SSE2__
namespace {

// Finds the places among sixteen where one of up to four heads starts: the
// first byte and, where the head has one, the second byte fit. Heads that
// are just the cases of two ASCII letters (or of one letter and one other
// byte) are one head compared with the case bit set, half the work.
class HeadScan
{
public:
    template<typename Heads>
    explicit HeadScan(const Heads &heads)
    {
        for (int h = 0; h < 4; ++h) {
            const auto &head = heads[h < heads.size() ? h : 0];
            m_firsts[h] = _mm_set1_epi8(char(head.first));
            m_seconds[h] = head.hasSecond ? _mm_set1_epi8(char(head.second)) : _mm_setzero_si128();
            m_anySecond[h] = head.hasSecond ? _mm_setzero_si128() : _mm_set1_epi8(char(0xFF));
        }
        caseBlind(heads);
    }

    // Bit i set: a head starts at bytes[i]. Reads bytes[0..16].
    unsigned candidates(const uchar *bytes) const
    {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 1));
        if (m_caseBlind) {
            const __m128i first = _mm_cmpeq_epi8(_mm_or_si128(here, m_firstCase), m_firsts[0]);
            return unsigned(_mm_movemask_epi8(
                _mm_and_si128(first, _mm_cmpeq_epi8(_mm_or_si128(next, m_secondCase), m_seconds[0]))));
        }
        __m128i found = _mm_setzero_si128();
        for (int h = 0; h < 4; ++h) {
            const __m128i second = _mm_or_si128(_mm_cmpeq_epi8(next, m_seconds[h]), m_anySecond[h]);
            found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(here, m_firsts[h]), second));
        }
        return unsigned(_mm_movemask_epi8(found));
    }

private:
    static bool isLetter(uchar c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

    // Two-byte heads that are every case of a first and a second byte, each
    // a letter in both cases or one other byte: one comparison each.
    template<typename Heads>
    void caseBlind(const Heads &heads)
    {
        if (heads.isEmpty() || !heads[0].hasSecond)
            return;
        const uchar first = heads[0].first, second = heads[0].second;
        const bool firstLetter = isLetter(first), secondLetter = isLetter(second);
        if (heads.size() != (firstLetter ? 2 : 1) * (secondLetter ? 2 : 1))
            return;
        for (const auto &head : heads) {
            const bool firstFits = firstLetter ? (head.first | 0x20) == (first | 0x20) : head.first == first;
            const bool secondFits = secondLetter ? (head.second | 0x20) == (second | 0x20) : head.second == second;
            if (!head.hasSecond || !firstFits || !secondFits)
                return;
        }
        for (int i = 0; i < heads.size(); ++i) {
            for (int j = 0; j < i; ++j) {
                if (heads[i].first == heads[j].first && heads[i].second == heads[j].second)
                    return; // a head twice: the cases are not all there
            }
        }
        m_caseBlind = true;
        m_firstCase = _mm_set1_epi8(char(firstLetter ? 0x20 : 0));
        m_secondCase = _mm_set1_epi8(char(secondLetter ? 0x20 : 0));
        m_firsts[0] = _mm_set1_epi8(char(firstLetter ? first | 0x20 : first));
        m_seconds[0] = _mm_set1_epi8(char(secondLetter ? second | 0x20 : second));
    }

    __m128i m_firsts[4], m_seconds[4], m_anySecond[4];
    bool m_caseBlind = false;
    __m128i m_firstCase, m_secondCase;
};

} // namespace
#endif

// Each head starts with a lead byte, so every place tried is a character
// start: no match can begin inside a character.
Utf8Match Utf8Matcher::findNext(QByteArrayView utf8, qsizetype from) const
{
    if (!isUsable() || from < 0)
        return {};
    const auto *bytes = reinterpret_cast<const uchar *>(utf8.data());
    const qsizetype size = utf8.size();
    qsizetype at = from;
#ifdef __SSE2__
    const HeadScan scan(m_heads);
    for (; at + 17 <= size; at += 16) {
        for (unsigned mask = scan.candidates(bytes + at); mask; mask &= mask - 1) {
            const qsizetype start = at + __builtin_ctz(mask);
            const qsizetype end = matchEndAt(bytes, start, size);
            if (end >= 0)
                return {start, end};
        }
    }
#endif
    for (; at < size; ++at) {
        if (!isHead(bytes, at, size))
            continue;
        const qsizetype end = matchEndAt(bytes, at, size);
        if (end >= 0)
            return {at, end};
    }
    return {};
}

bool Utf8Matcher::isHead(const uchar *bytes, qsizetype at, qsizetype size) const
{
    for (const Head &head : m_heads) {
        if (bytes[at] == head.first && (!head.hasSecond || (at + 1 < size && bytes[at + 1] == head.second)))
            return true;
    }
    return false;
}

// The byte after the match starting at `at`, or -1 when none starts there.
qsizetype Utf8Matcher::matchEndAt(const uchar *bytes, qsizetype at, qsizetype size) const
{
    if (m_mode == Mode::FoldedUnits)
        return foldedMatchEndAt(bytes, at, size);
    const qsizetype length = m_needle.size();
    if (at + length > size || std::memcmp(bytes + at, m_needle.constData(), size_t(length)) != 0)
        return -1;
    return at + length;
}

// TextMatcher's rule, character by character: the first and the last unit
// are forms of the needle's ends, and every unit equals the folded needle's
// unit, itself or case-folded. A character beyond U+FFFF is two surrogate
// units, which fold to themselves and are never an end's form.
qsizetype Utf8Matcher::foldedMatchEndAt(const uchar *bytes, qsizetype at, qsizetype size) const
{
    const qsizetype units = m_folded.size();
    const char16_t *folded = QStringView(m_folded).utf16();
    qsizetype i = at;
    for (qsizetype k = 0; k < units; ++k) {
        if (i >= size || i + sequenceLength(bytes[i]) > size)
            return -1;
        const char32_t c = decodeNext(bytes, i);
        if (c > 0xFFFF) {
            if (k == 0 || k + 2 >= units)
                return -1;
            if (QChar::highSurrogate(c) != folded[k] || QChar::lowSurrogate(c) != folded[k + 1])
                return -1;
            ++k;
            continue;
        }
        const char16_t unit = char16_t(c);
        if (k == 0 && !isForm(m_firstForms, unit))
            return -1;
        if (k == units - 1 && !isForm(m_lastForms, unit))
            return -1;
        if (unit != folded[k] && TextMatcher::foldedUnit(unit) != folded[k])
            return -1;
    }
    return i;
}
