// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtParts.h"

#include "core/bytes/BagIndex.h"
#include "core/bytes/Utf8Check.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Runs the work five times and returns the middle of the sorted times in milliseconds, the third
// of five, so outliers on either side do not move the result.
double medianMs(const std::function<void()> &work)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Lines of mixed Chinese and ASCII, as notes are.
QByteArray mixedText(qsizetype bytes)
{
    // The line is appended whole until the text reaches bytes, so the result can pass bytes by
    // less than one line. Reserving that extra space avoids reallocations.
    const QByteArray line = QByteArrayLiteral("第 12 行：读书笔记 reading notes, 红楼梦 chapter 3.\r\n");
    QByteArray text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

// Even i gives "item i" and odd i gives "笔记 i", each repeated. For example, i = 3 with repeat 1 is
// "笔记 3", and repeat 20 gives the long names.
std::vector<QByteArray> names(int count, int repeat)
{
    std::vector<QByteArray> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QByteArray name = (i % 2 ? QByteArrayLiteral("笔记 ") : QByteArrayLiteral("item ")) + QByteArray::number(i);
        out.push_back(name.repeated(repeat));
    }
    return out;
}

// Keeps the compiler from dropping work whose result is unused.
volatile size_t g_sink;

} // namespace

QList<QtPartsFigure> measureQtParts()
{
    QList<QtPartsFigure> figures;
    // Each comparison times the program's own part first and then Qt's, each as a median of five
    // runs. It records both figures and their ratio, the ratio with an empty unit. For example, 2
    // ms own and 3 ms for Qt give 1.5.
    auto compare = [&](const QString &what, const std::function<void()> &own, const std::function<void()> &qt) {
        const double ownMs = medianMs(own);
        const double qtMs = medianMs(qt);
        figures.append({what + QStringLiteral("_own"), ownMs, QStringLiteral("ms")});
        figures.append({what + QStringLiteral("_qt"), qtMs, QStringLiteral("ms")});
        figures.append({what + QStringLiteral("_qt_over_own"), qtMs / ownMs, {}});
    };

    // This text of about 100,000,000 bytes, like the ASCII one below, is built outside every
    // timer.
    const QByteArray huge = mixedText(100 * 1000 * 1000);
    compare(
        QStringLiteral("utf8_check_100mb_mixed"), [&] { g_sink = Utf8Check::isValid(huge); },
        [&] { g_sink = QByteArrayView(huge).isValidUtf8(); });
    const QByteArray ascii(10 * 1000 * 1000, 'a');
    compare(
        QStringLiteral("utf8_check_10mb_ascii"), [&] { g_sink = Utf8Check::isValid(ascii); },
        [&] { g_sink = QByteArrayView(ascii).isValidUtf8(); });

    const std::vector<QByteArray> shortNames = names(32767, 1);
    const std::vector<QByteArray> longNames = names(32767, 20);
    // The lists are held by pointer, so the pairs do not copy them.
    for (const auto &[label, list] :
         {std::pair{QStringLiteral("short"), &shortNames}, std::pair{QStringLiteral("long"), &longNames}}) {
        compare(
            QStringLiteral("utf8_check_32767_%1_names").arg(label),
            [&] {
                size_t valid = 0;
                for (const QByteArray &name : *list)
                    valid += Utf8Check::isValid(name);
                g_sink = valid;
            },
            [&] {
                size_t valid = 0;
                for (const QByteArray &name : *list)
                    valid += QByteArrayView(name).isValidUtf8();
                g_sink = valid;
            });
        compare(
            QStringLiteral("name_hash_32767_%1_names").arg(label),
            [&] {
                size_t sum = 0;
                // Both hashes use the same seed, so only the functions themselves differ.
                for (const QByteArray &name : *list)
                    sum += BagIndex::nameHash(name, 0x9e3779b9);
                g_sink = sum;
            },
            [&] {
                size_t sum = 0;
                for (const QByteArray &name : *list)
                    sum += qHash(QByteArrayView(name), size_t(0x9e3779b9));
                g_sink = sum;
            });
    }
    // The figures come in order: for each comparison _own, then _qt, then _qt_over_own.
    return figures;
}
