// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <thread>

// Reads the system's font configuration on a second thread. Qt reads it the
// first time any text is measured, and nothing else before the first frame
// costs as much; started at the top of main(), the reading runs beside the
// making of the application, its settings and its recovery store. wait()
// before the first font is used: Qt then finds the configuration loaded.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    void wait();

private:
    std::thread m_reader;
};
