// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FlatBorder.h"

#include <QPainter>
#include <QPointer>
#include <QtTest>
#include <QWidget>

namespace {

// Paints a pattern up to its edges, so a ring drawn over anything inside
// the outermost pixels would show.
class Patterned : public QWidget
{
public:
    // A fixed 40 x 30 size gives grab() a known image size to compare pixel by pixel.
    Patterned() { resize(40, 30); }
    // Counts paintEvent calls, so a test can tell whether the ring made the widget paint more than
    // once.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter p(this);
        p.fillRect(rect(), Qt::green);
        // Left half yellow, right half green, so a ring drawn with any pattern colour could not
        // pass as one colour all round.
        p.fillRect(QRect(0, 0, 20, 30), Qt::yellow);
    }
};

// True when every pixel of the top and bottom rows and of the left and right columns equals
// colour; a 1 x 1 image checks its single pixel.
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
    // Drops the one-pixel ring on every side: a 40 x 30 grab gives the 38 x 28 interior starting
    // at (1, 1).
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
        FlatBorder::frame(&framed, Qt::red);
        // The unframed twin gives the reference interior that the frame must leave untouched.
        const QImage before = plain.grab().toImage();
        const QImage after = framed.grab().toImage();
        QVERIFY(ringIs(after, Qt::red));
        QCOMPARE(inside(after), inside(before));
        QCOMPARE(framed.paints, 1); // the widget painted itself once, then the ring
    }

    void aSecondFrameOnlyChangesTheColour()
    {
        Patterned first, second;
        FlatBorder::frame(&first, Qt::red);
        FlatBorder::frame(&second, Qt::blue);
        QVERIFY(ringIs(first.grab().toImage(), Qt::red)); // each frame keeps its own colour
        QVERIFY(ringIs(second.grab().toImage(), Qt::blue));
        FlatBorder *border = FlatBorder::of(&first);
        // Framing an already framed widget returns the same border object and only changes its
        // colour.
        QCOMPARE(FlatBorder::frame(&first, Qt::white), border);
        // Reset so the count covers only the next grab.
        first.paints = 0;
        QVERIFY(ringIs(first.grab().toImage(), Qt::white));
        QCOMPARE(first.paints, 1); // still one paint: the ring was not hooked twice
    }

    void noWidgetIsNoFrame()
    {
        Patterned framed, plain;
        FlatBorder::frame(&framed, Qt::blue);
        // A null widget gets no border and must not disturb existing ones.
        QCOMPARE(FlatBorder::frame(nullptr, Qt::red), nullptr);
        QCOMPARE(FlatBorder::of(&plain), nullptr);
        QVERIFY(ringIs(framed.grab().toImage(), Qt::blue)); // other frames keep their colour
        QVERIFY(!ringIs(plain.grab().toImage(), Qt::red));
    }

    void theFrameGoesWithItsWidget()
    {
        // QPointer becomes null when the border is destroyed, so it can watch the border past the
        // widget's scope.
        QPointer<FlatBorder> border;
        {
            Patterned framed;
            border = FlatBorder::frame(&framed, Qt::red);
            QVERIFY(border);
        }
        // Leaving the block destroyed the widget, and its border went with it.
        QVERIFY(border.isNull());
    }
};

QTEST_MAIN(TestFlatBorder)
#include "tst_flatborder.moc"
