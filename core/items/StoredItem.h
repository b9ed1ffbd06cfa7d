// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/ItemText.h"

#include <QString>
#include <memory>

// One item as the model keeps it. `origin` is the name under which the
// item's text stands in the file the document was loaded from or last saved
// to (empty for an item made since); a rename keeps it, so the recovery
// record can refer to the file instead of copying unchanged texts.
struct StoredItem {
    QString name;
    std::unique_ptr<ItemText> text;
    QString origin;
};
