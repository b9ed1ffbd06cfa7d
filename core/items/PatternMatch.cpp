// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/PatternMatch.h"

#include <QList>
#include <vector>

namespace PatternMatch {
namespace {

using Token = Pattern::Token;

// Parses the inside of a bracket list starting after "["; returns the index
// after the closing "]" or -1 when the list is malformed.
qsizetype parseList(const QList<uint> &p, qsizetype i, std::vector<Token> &out)
{
    Token t{Token::Set, 0, false, {}};
    if (i < p.size() && p[i] == U'!') {
        t.negated = true;
        ++i;
    }
    const qsizetype first = i;
    while (i < p.size() && p[i] != U']') {
        const char32_t c = p[i];
        const bool rangeFollows = c != U'-' || i == first;
        if (rangeFollows && i + 2 < p.size() && p[i + 1] == U'-' && p[i + 2] != U']') {
            if (c > p[i + 2])
                return -1;
            t.ranges.emplace_back(c, p[i + 2]);
            i += 3;
        } else {
            t.ranges.emplace_back(c, c);
            ++i;
        }
    }
    if (i >= p.size())
        return -1; // no closing bracket
    // An empty list stands for nothing; "[!]" is a negated empty list.
    if (!t.ranges.empty() || t.negated)
        out.push_back(std::move(t));
    return i + 1;
}

std::optional<std::vector<Token>> parseTokens(const QString &pattern)
{
    const QList<uint> p = pattern.toUcs4();
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < p.size();) {
        const char32_t c = p[i];
        if (c == U'[') {
            i = parseList(p, i + 1, tokens);
            if (i < 0)
                return std::nullopt;
            continue;
        }
        if (c == U'*') {
            if (tokens.empty() || tokens.back().kind != Token::Star)
                tokens.push_back(Token{Token::Star, 0, false, {}});
        } else if (c == U'?') {
            tokens.push_back(Token{Token::AnyOne, 0, false, {}});
        } else if (c == U'#') {
            tokens.push_back(Token{Token::Digit, 0, false, {}});
        } else {
            tokens.push_back(Token{Token::Literal, c, false, {}});
        }
        ++i;
    }
    return tokens;
}

// Greedy matching that backtracks only to the last star:
// O(|name| * |pattern|). `name` holds code points, by index.
template<typename CodePoints>
bool matchTokens(const std::vector<Token> &tok, const CodePoints &s)
{
    size_t p = 0;
    qsizetype i = 0;
    std::optional<size_t> starAt;
    qsizetype starResume = 0;
    while (i < s.size()) {
        if (p < tok.size() && tok[p].kind == Token::Star) {
            starAt = p++;
            starResume = i;
        } else if (p < tok.size() && tok[p].accepts(char32_t(s[i]))) {
            ++p;
            ++i;
        } else if (starAt) {
            p = *starAt + 1;
            i = ++starResume;
        } else {
            return false;
        }
    }
    while (p < tok.size() && tok[p].kind == Token::Star)
        ++p;
    return p == tok.size();
}

// A name's UTF-16 units, read as code points: only for a name without
// surrogates, where each unit is one code point.
struct Bmp {
    QStringView text;
    qsizetype size() const { return text.size(); }
    char32_t operator[](qsizetype i) const { return text[i].unicode(); }
};

bool hasSurrogates(QStringView text)
{
    for (QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

} // namespace

bool Pattern::Token::accepts(char32_t c) const
{
    switch (kind) {
    case Literal:
        return c == ch;
    case AnyOne:
        return true;
    case Digit:
        return c >= U'0' && c <= U'9';
    case Set: {
        bool inList = false;
        for (const auto &[lo, hi] : ranges)
            inList = inList || (c >= lo && c <= hi);
        return inList != negated;
    }
    case Star:
        return false;
    }
    return false;
}

std::optional<Pattern> Pattern::parse(const QString &pattern)
{
    auto tokens = parseTokens(pattern);
    if (!tokens)
        return std::nullopt;
    Pattern parsed;
    parsed.m_tokens = std::move(*tokens);
    return parsed;
}

bool Pattern::matches(const QString &name) const
{
    // Most names need no conversion to code points (no allocation per name).
    if (!hasSurrogates(name))
        return matchTokens(m_tokens, Bmp{name});
    return matchTokens(m_tokens, name.toUcs4());
}

std::optional<bool> match(const QString &name, const QString &pattern)
{
    const std::optional<Pattern> parsed = Pattern::parse(pattern);
    if (!parsed)
        return std::nullopt;
    return parsed->matches(name);
}

} // namespace PatternMatch
