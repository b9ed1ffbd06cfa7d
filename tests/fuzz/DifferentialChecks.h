// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program has two ways to the same answer (its own against Qt's,
// or a fast path against the plain one), both must agree on every input:
//   - the UTF-8 check and exact decoding against Qt's decoder;
//   - the bag index (slices, no decoding) against the decoding bag reader;
//   - the load that keeps texts in the file's bytes against the full parse;
//   - the save's byte chain against the in-memory pack, after an edit.
// Shared by the differential fuzz target and the corpus replay; each check
// names the first disagreement, or returns nullptr.
#include "core/bytes/BagIndex.h"
#include "core/bytes/ByteChain.h"
#include "core/items/ItemModel.h"
#include "core/document/KvelFormat.h"
#include "core/bytes/PropertyBag.h"
#include "core/Prompts.h"
#include "core/bytes/Utf8Check.h"

#include <QStringDecoder>

namespace Differential {

class NoClock final : public Clock
{
public:
    QString nowText() override { return {}; }
};

inline const char *decoderDisagreement(const QByteArray &bytes)
{
    const bool valid = Utf8Check::isValid(bytes);
    if (valid != QByteArrayView(bytes).isValidUtf8())
        return "UTF-8 check and Qt disagree on validity";
    const qsizetype prefix = Utf8Check::validPrefixLength(bytes);
    if (!QByteArrayView(bytes).first(prefix).isValidUtf8())
        return "the valid prefix is not valid for Qt";
    if (!valid)
        return nullptr;
    const QString decoded = Utf8Check::decodeExact(bytes);
    if (decoded.toUtf8() != bytes)
        return "exact decoding does not give the bytes back";
    // Qt's decoder told, as the reader is, that a leading byte-order mark is
    // a character of the text.
    QStringDecoder qtDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString qtDecoded = qtDecoder.decode(bytes);
    if (qtDecoder.hasError() || decoded != qtDecoded)
        return "exact decoding and Qt's decoding differ";
    return nullptr;
}

inline const char *indexDisagreement(const QByteArray &bytes)
{
    constexpr quint32 maxEntries = 100000;
    const auto bag = PropertyBag::fromContents(bytes, maxEntries);
    const auto index = BagIndex::scan(bytes, maxEntries);
    if (bag.has_value() != index.has_value())
        return "bag reader and index disagree on acceptance";
    if (!bag)
        return nullptr;
    if (bag->count() != index->size())
        return "bag reader and index count different entries";
    for (int i = 0; i < index->size(); ++i) {
        const BagIndex::Entry &entry = index->at(i);
        const QString name = Utf8Check::decodeExact(entry.name);
        if (!bag->contains(name))
            return "an indexed name is not in the bag";
        if (entry.type == PropertyBagLayout::EntryType::Int32) {
            if (bag->readInt(name) != entry.number)
                return "an integer differs";
        } else {
            const QByteArrayView text(bytes.constData() + entry.offset, entry.length);
            if (bag->readText(name) != Utf8Check::decodeExact(text))
                return "a text differs";
        }
    }
    return nullptr;
}

// On agreement of an accepted file, `model` holds its items loaded the
// stored way.
inline const char *storedParseDisagreement(const QByteArray &bytes, ItemModel &model)
{
    const KvelFormat::Parsed parsed = KvelFormat::parse(bytes);
    KvelFormat::Stored stored = KvelFormat::parseStored(bytes);
    if (parsed.status != stored.status || parsed.refusedNames != stored.refusedNames
        || parsed.problem != stored.problem)
        return "stored parse and parse judge the file differently";
    if (parsed.status != KvelFormat::Status::Ok)
        return nullptr;
    if (parsed.items.size() != stored.items.size())
        return "stored parse and parse find different item counts";
    for (size_t i = 0; i < parsed.items.size(); ++i) {
        if (parsed.items[i].first != stored.items[i].name)
            return "a name differs";
        if (parsed.items[i].second != stored.items[i].text->text())
            return "a text differs";
    }
    model.replaceItems(std::move(stored.items));
    return nullptr;
}

inline const char *chainDisagreement(ItemModel &model)
{
    if (model.count() > 0) // an edited text among texts still in the file
        model.text(model.count() / 2).replaceAll(QStringLiteral("edited\r\n"));
    KvelFormat::TooLong chainTooLong;
    KvelFormat::TooLong packTooLong;
    const ByteChain chain = KvelFormat::packChain(model, &chainTooLong);
    const QByteArray packed = KvelFormat::pack(model, &packTooLong);
    if (chain.joined() != packed)
        return "the save's chain and the pack differ";
    if (chainTooLong.item != packTooLong.item || chainTooLong.inName != packTooLong.inName)
        return "the save's chain and the pack refuse differently";
    return nullptr;
}

inline const char *anyDisagreement(const QByteArray &bytes)
{
    if (const char *problem = decoderDisagreement(bytes))
        return problem;
    if (const char *problem = indexDisagreement(bytes))
        return problem;
    NoClock clock;
    ItemModel model(clock);
    if (const char *problem = storedParseDisagreement(bytes, model))
        return problem;
    return chainDisagreement(model);
}

} // namespace Differential
