// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/document/KvelFormat.h"

#include <QFile>
#include <QtTest>

// The bytes of a Kvel file holding these items, as the editor writes them.
inline QByteArray kvelFixture(const KvelFormat::Items &items)
{
    return KvelFormat::pack(items);
}

// Whole-file reads and writes for test fixtures.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}
