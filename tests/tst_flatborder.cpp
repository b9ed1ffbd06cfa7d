#include "platform/FlatBorder.h"

#include <QPainter>
#include <QtTest>
#include <QWidget>

namespace {

// Paints a pattern up to its edges, so a ring drawn over anything inside
// the outermost pixels would show.
class Patterned : public QWidget
{
public:
    Patterned() { resize(40, 30); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter p(this);
        p.fillRect(rect(), Qt::green);
        p.fillRect(QRect(0, 0, 20, 30), Qt::yellow);
    }
};

bool ringIs(const QImage &img, const QColor &colour)
{
    for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, 0) != colour || img.pixelColor(x, img.height() - 1) != colour)
            return false;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(0, y) != colour || img.pixelColor(img.width() - 1, y) != colour)
            return false;
    return true;
}

QImage inside(const QImage &img)
{
    return img.copy(1, 1, img.width() - 2, img.height() - 2);
}

} // namespace

class TestFlatBorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsTheRingOverTheOutermostPixelsOnly()
    {
        Patterned plain, framed;
        SetFlatBorder(&framed, Qt::red);
        const QImage before = plain.grab().toImage();
        const QImage after = framed.grab().toImage();
        QVERIFY(ringIs(after, Qt::red));
        QCOMPARE(inside(after), inside(before));
        QCOMPARE(framed.paints, 1); // the widget painted itself once, then the ring
    }

    void everyFrameTakesTheLatestColour()
    {
        Patterned first, second;
        SetFlatBorder(&first, Qt::red);
        SetFlatBorder(&second, Qt::blue);
        QVERIFY(ringIs(first.grab().toImage(), Qt::blue));
        QVERIFY(ringIs(second.grab().toImage(), Qt::blue));
        SetFlatBorder(&first, Qt::white); // a second call only changes the colour
        QCOMPARE(lBorderColor, QColor(Qt::white));
        first.paints = 0;
        QVERIFY(ringIs(first.grab().toImage(), Qt::white));
        QCOMPARE(first.paints, 1);
        QVERIFY(first.property(FlatBorderProperty).toBool());
    }

    void aCallWithoutAWidgetOnlySetsTheColour()
    {
        Patterned framed, plain;
        SetFlatBorder(&framed, Qt::blue);
        SetFlatBorder(nullptr, Qt::red); // nothing to hook, nothing breaks
        QCOMPARE(lBorderColor, QColor(Qt::red));
        QVERIFY(ringIs(framed.grab().toImage(), Qt::red)); // the hooked one takes the new colour
        QVERIFY(!ringIs(plain.grab().toImage(), Qt::red));
        QVERIFY(!plain.property(FlatBorderProperty).isValid());
    }
};

QTEST_MAIN(TestFlatBorder)
#include "tst_flatborder.moc"
