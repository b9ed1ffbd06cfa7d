// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the load path: bytes -> validated items -> a document -> a pack.
// Oracle: a document made from a file packs to a file that loads as the
// same items, with nothing refused.
#include "core/items/ItemModel.h"
#include "core/document/KvelFormat.h"
#include "core/Prompts.h"

#include <cstdlib>

namespace {
// Names are never generated here; the clock is never read.
class NoClock final : public Clock
{
public:
    QString nowText() override { return {}; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const KvelFormat::Parsed parsed = KvelFormat::parse(bytes);
    if (parsed.status != KvelFormat::Status::Ok)
        return 0;
    NoClock clock;
    ItemModel model(clock);
    model.replaceItems(KvelFormat::Items(parsed.items));
    if (model.count() != int(parsed.items.size()) || model.currentPosition() != 0)
        std::abort();
    const KvelFormat::Parsed again = KvelFormat::parse(KvelFormat::pack(model));
    if (again.status != KvelFormat::Status::Ok || again.items != parsed.items || again.refusedNames != 0)
        std::abort();
    return 0;
}
