// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DocumentLayout.h"

#include <QtTest>

class TestDocumentLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placesControls_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QRect>("editor"); // null: step skipped
        QTest::addColumn<QRect>("list");
        // At 9000 by 6000 twips the editor starts at x 3615 and is 5265 wide (3615 + 5265 = 8880,
        // leaving 120 on the right), and 5760 high (6000 less 120 above and below); the list
        // starts at y 615 and is 5385 high (6000 - 615).
        QTest::newRow("example size") << 9000 << 6000 << QRect(3615, 120, 5265, 5760) << QRect(0, 615, 3495, 5385);
        QTest::newRow("too narrow for the editor") << 3600 << 6000 << QRect() << QRect(0, 615, 3495, 5385);
        // 3735 - 3615 - 120 leaves a width of exactly 0, which still counts as a rectangle.
        QTest::newRow("narrowest editor") << 3735 << 6000 << QRect(3615, 120, 0, 5760) << QRect(0, 615, 3495, 5385);
        // A height of 600 is below the list's top of 615, so no list; the editor keeps 600 - 240 =
        // 360.
        QTest::newRow("lower than the tools strip") << 9000 << 600 << QRect(3615, 120, 5265, 360) << QRect();
        QTest::newRow("tiny") << 100 << 100 << QRect() << QRect();
    }
    void placesControls()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QRect, editor);
        QFETCH(QRect, list);
        const DocumentLayout l = DocumentLayout::compute(w, h);
        QCOMPARE(l.editor.value_or(QRect()), editor);
        QCOMPARE(l.list.value_or(QRect()), list);
        QCOMPARE(l.paneLineBottom, h);
        QCOMPARE(l.topLineRight, w);
    }

    void convertsToPixels()
    {
        // Each value is divided by 15: 3615 gives 241, 120 gives 8, 5265 gives 351 and 5760 gives
        // 384.
        QCOMPARE(Twips::toPixels(QRect(3615, 120, 5265, 5760)), QRect(241, 8, 351, 384));
    }
};

QTEST_GUILESS_MAIN(TestDocumentLayout)
#include "tst_documentlayout.moc"
