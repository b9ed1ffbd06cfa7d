// Work deferred at start-up runs only once the window has been painted,
// and then exactly once, also when only a child widget was painted.
#include "gui/AfterFirstPaint.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

class TestAfterFirstPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsOnceAfterTheFirstPaint()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("新建项")));
        int runs = 0;
        runAfterFirstPaint(&window, [&] { ++runs; });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0); // nothing painted yet

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grab();
        QTRY_COMPARE(runs, 1);
        window.repaint();
        window.grab();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_afterfirstpaint.moc"
