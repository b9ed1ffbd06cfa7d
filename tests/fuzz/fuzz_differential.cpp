// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes every pair of ways to one answer (see DifferentialChecks.h); any
// disagreement is a crash the fuzzer keeps.
#include "DifferentialChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const char *problem = Differential::anyDisagreement(bytes)) {
        std::fprintf(stderr, "disagreement: %s\n", problem);
        std::abort();
    }
    return 0;
}
