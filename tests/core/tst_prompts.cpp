// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Prompts.h"

#include <QtTest>

class TestPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theKvelTypeComesFirst()
    {
        const QList<FileFilter> filters = kvelFileFilters();
        // Exactly two filters, and their order is part of the contract: the Kvel type sits at
        // index 0, ahead of the catch-all.
        QCOMPARE(filters.size(), 2);
        QCOMPARE(filters[0], (FileFilter{QStringLiteral("Kvel 文件 (*.kvel)"), QStringLiteral("*.kvel")}));
        QCOMPARE(filters[1], (FileFilter{QStringLiteral("所有文件 (*.*)"), QStringLiteral("*.*")}));
    }

    // trimDialogPath removes spaces at both ends only. A leading tab stays, a string of spaces
    // becomes empty, and a path of more than 600 CJK characters comes back unchanged, so no length
    // limit applies.
    void dialogPathsLoseTheSpacesAroundThem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        const QString longPath = u'/' + QString(600, u'长') + QStringLiteral("/文件.kvel");
        QTest::newRow("plain") << "/tmp/a.kvel"
                               << "/tmp/a.kvel";
        QTest::newRow("spaces around") << "  /tmp/a b  "
                                       << "/tmp/a b";
        QTest::newRow("only spaces") << "   "
                                     << "";
        QTest::newRow("tab kept") << "\t/tmp/a"
                                  << "\t/tmp/a";
        QTest::newRow("long chinese path") << longPath << longPath;
    }
    void dialogPathsLoseTheSpacesAroundThem()
    {
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QCOMPARE(trimDialogPath(typed), path);
    }
};

QTEST_GUILESS_MAIN(TestPrompts)
#include "tst_prompts.moc"
