// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/items/StoredItem.h"

#include <QSet>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

// The removals that can still be undone, newest last. A step owns what it
// removed: the ItemText objects themselves move here, so unsaved edits and
// the shown text document survive, and removing all items moves the whole
// vector and name set instead of copying 32,767 texts.
class RemovalHistory
{
public:
    static constexpr int MaxSteps = 100;

    struct Step {
        enum class Kind { CurrentItem, AllItems };
        Kind kind = Kind::CurrentItem;
        int position = 0;              // CurrentItem: where the item stood
        int previousCurrent = -1;      // the current position before the removal
        std::vector<StoredItem> items; // CurrentItem: one; AllItems: every item in order
        QSet<QString> names;           // AllItems: the names of `items`
        QString placeholder;           // the item the removal added to a list it left empty
    };

    bool isEmpty() const { return m_steps.empty(); }
    int depth() const { return int(m_steps.size()); }
    // Adds a step; the oldest goes when there are MaxSteps already.
    void push(Step step);
    Step &newest() { return m_steps.back(); }
    void dropNewest() { m_steps.pop_back(); }
    void clear() { m_steps.clear(); }

private:
    std::deque<Step> m_steps;
};
