// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the strict property-bag reader. Oracle: whatever it accepts must
// serialize back to exactly the same bytes, or opening and closing a file
// would ask to save.
#include "core/bytes/PropertyBag.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto bag = PropertyBag::fromContents(bytes)) {
        if (bag->contents() != bytes)
            std::abort();
    }
    return 0;
}
