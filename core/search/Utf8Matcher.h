// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/search/TextMatcher.h"

#include <QByteArray>
#include <QByteArrayView>

// One match in UTF-8: [start, end) in bytes.
struct Utf8Match {
    qsizetype start = -1;
    qsizetype end = 0;

    bool isValid() const { return start >= 0; }
};

// Finds a TextMatcher's plain text directly in valid UTF-8 (a loaded file's
// stored bytes), so a text need not be decoded to learn that it holds no
// match. It gives exactly the matches TextMatcher finds in the decoded text,
// in the same order; where that cannot be promised it is not usable and the
// text must be decoded:
// - with case, a needle of valid UTF-16 is compared byte for byte;
// - without case, only a needle that TextMatcher compares one UTF-16 unit at
//   a time (each unit case-folded) is searched here, by the same rule applied
//   to each decoded character;
// - whole words and regular expressions are left to TextMatcher.
class Utf8Matcher
{
public:
    Utf8Matcher() = default;
    explicit Utf8Matcher(const TextMatcher &matcher);

    bool isUsable() const { return m_mode != Mode::Unusable; }
    // The first match starting at or after byte `from` (a character start).
    Utf8Match findNext(QByteArrayView utf8, qsizetype from = 0) const;
    // Every match's length in the decoded text: plain text is matched unit
    // for unit, so it is the search text's length.
    qsizetype utf16Length() const { return m_utf16Length; }

private:
    enum class Mode { Unusable, Exact, FoldedUnits };
    // The first one or two bytes of a character a match may start with.
    struct Head {
        uchar first = 0;
        uchar second = 0;
        bool hasSecond = false;
    };

    static Head headOf(const QByteArray &utf8);
    void narrowHeadsBySecondUnit();
    bool isHead(const uchar *bytes, qsizetype at, qsizetype size) const;
    qsizetype matchEndAt(const uchar *bytes, qsizetype at, qsizetype size) const;
    qsizetype foldedMatchEndAt(const uchar *bytes, qsizetype at, qsizetype size) const;

    Mode m_mode = Mode::Unusable;
    qsizetype m_utf16Length = 0;
    QByteArray m_needle; // Exact: the needle's UTF-8
    QString m_folded;    // FoldedUnits: the needle case-folded, unit for unit
    QVarLengthArray<char16_t, 4> m_firstForms, m_lastForms;
    QVarLengthArray<Head, 4> m_heads;
};
