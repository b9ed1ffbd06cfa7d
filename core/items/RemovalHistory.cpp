// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/items/RemovalHistory.h"

// When MaxSteps (100) are held, the oldest step goes first, with everything it owns.
void RemovalHistory::push(Step step)
{
    if (int(m_steps.size()) >= MaxSteps)
        m_steps.pop_front();
    m_steps.push_back(std::move(step));
}
