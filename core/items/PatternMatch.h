// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The wildcards a user may type in the search box, matched against a whole
// item name: ? one character, * any run, # one digit, [list] / [!list] one
// character in / not in the list (ranges a-z), [] nothing. Case-sensitive,
// compared by Unicode code point.
namespace PatternMatch {

// A pattern read once, then matched against any number of names (the name
// search tries every item).
class Pattern
{
public:
    // nullopt when the pattern is malformed (an unclosed "[" or a range
    // whose first character is above its last).
    static std::optional<Pattern> parse(const QString &pattern);

    bool matches(const QString &name) const;

    struct Token {
        enum Kind { Literal, AnyOne, Digit, Star, Set } kind;
        char32_t ch = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;

        bool accepts(char32_t c) const;
    };

private:
    std::vector<Token> m_tokens;
};

// nullopt when the pattern is malformed.
std::optional<bool> match(const QString &name, const QString &pattern);

// Convenience: a malformed pattern matches nothing.
inline bool matches(const QString &name, const QString &pattern)
{
    return match(name, pattern).value_or(false);
}

} // namespace PatternMatch
