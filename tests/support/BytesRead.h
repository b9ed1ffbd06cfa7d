// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QtGlobal>

// How many bytes this process has read so far through read() and its kin
// ("rchar" of /proc/self/io): a test measures what a call read from a file,
// whatever the time or memory it took. -1 when it cannot be read.
inline qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The bytes `call` read.
template<typename Call>
qint64 bytesReadBy(Call call)
{
    const qint64 before = bytesReadSoFar();
    call();
    return bytesReadSoFar() - before;
}
