// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// A small JSON reader for the tool's imports that changes nothing: a U+FEFF
// at the start of a string stays, an object with a key twice is refused,
// and a string with a lone surrogate or bytes that are not UTF-8 is kept
// but marked, so that the caller can name the item that holds it.
namespace StrictJson {

struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    QString string;
    bool validUnicode = true; // for strings
    std::vector<Value> array;
    std::vector<std::pair<QString, Value>> object; // in the order of the text

    // The member named `key` of an object, or nullptr.
    const Value *member(const QString &key) const;
};

// The value of the whole text; nothing when it is not JSON, `why` then says
// where.
std::optional<Value> parse(const QByteArray &json, QString &why);

} // namespace StrictJson
