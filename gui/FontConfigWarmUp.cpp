// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

// fontconfig keeps one current configuration for the process; FcInit()
// loads it once, and Qt's own call later finds it there.
FontConfigWarmUp::FontConfigWarmUp()
    : m_reader([] { FcInit(); })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (m_reader.joinable())
        m_reader.join();
}
