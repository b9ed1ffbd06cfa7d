#pragma once

#include <QString>
#include <optional>

// The wildcards a user may type in the search box, matched against a whole
// item name: ? one character, * any run, # one digit, [list] / [!list] one
// character in / not in the list (ranges a-z), [] nothing. Case-sensitive,
// compared by Unicode code point.
namespace PatternMatch {

// nullopt when the pattern is malformed (an unclosed "[" or a range whose
// first character is above its last).
std::optional<bool> match(const QString &name, const QString &pattern);

// Convenience: a malformed pattern matches nothing.
inline bool matches(const QString &name, const QString &pattern)
{
    return match(name, pattern).value_or(false);
}

} // namespace PatternMatch
