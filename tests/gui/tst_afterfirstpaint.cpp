// SPDX-License-Identifier: GPL-3.0-or-later
// Work deferred at start-up runs only once the window has been painted,
// and then exactly once, also when only a child widget was painted.
#include "gui/AfterFirstPaint.h"
#include "gui/DocumentWindow.h"
#include "gui/ItemEditor.h"
#include "gui/MainWindow.h"
#include "gui/ToolbarStrip.h"
#include "support/FakePrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Every widget that received a paint event while it was installed.
class PaintRecorder final : public QObject
{
public:
    PaintRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    QSet<QObject *> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted.insert(watched);
        return false;
    }
};

} // namespace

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

    // Start-up is measured up to this work: by then the first frame of a
    // fresh main window has painted every part the user sees, from the
    // window being shown alone, without grab() or a second frame.
    void theFirstFrameHoldsTheWholeMainWindow()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        FakePrompts prompts;
        MainWindow window(prompts.appPrompts(), settings);
        PaintRecorder recorder;
        QSet<QObject *> paintedBeforeWork;
        bool ran = false;
        runAfterFirstPaint(&window, [&] {
            ran = true;
            paintedBeforeWork = recorder.painted;
        });
        window.show();
        window.openAtStart({});
        QTRY_VERIFY(ran);

        const DocumentWindow *doc = window.activeDocumentWindow();
        QVERIFY(doc);
        const QList<QWidget *> parts{window.menuBar(), window.toolbarStrip(),       window.toolbarStrip()->searchBox(),
                                     doc->renameBox(), doc->itemList()->viewport(), doc->textEditor().viewport()};
        for (QWidget *part : parts)
            QVERIFY2(paintedBeforeWork.contains(part), part->metaObject()->className());
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_afterfirstpaint.moc"
