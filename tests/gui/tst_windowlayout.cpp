// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window's parts stay when the window changes size: the pane
// keeps its width, the editor takes the rest, the find bar and the results
// panel sit under the editor, the toolbar's pictures keep their order, and
// nothing overlaps or leaves the window. ctest runs it again with
// QT_SCALE_FACTOR=2.
#include "gui/DocumentWindow.h"
#include "gui/FindBar.h"
#include "gui/FindResultsPanel.h"
#include "gui/MainWindow.h"
#include "gui/PictureButton.h"
#include "gui/ToolbarStrip.h"
#include "support/FakePrompts.h"
#include "support/TestFiles.h"

#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A widget's rectangle in the coordinates of one of its ancestors.
QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// The distances from a rectangle to the edges of the area around it.
QMargins gapsAround(const QRect &inner, const QRect &outer)
{
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// Fails unless every rectangle has a size, lies inside `area` and meets no other.
void expectApartInside(const QList<QPair<const char *, QRect>> &parts, const QRect &area)
{
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto &[name, rect] = parts[i];
        QVERIFY2(rect.width() > 0 && rect.height() > 0, name);
        QVERIFY2(area.contains(rect), name);
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            QVERIFY2(!rect.intersects(parts[j].second),
                     qPrintable(QStringLiteral("%1 meets %2").arg(QLatin1String(name), QLatin1String(parts[j].first))));
    }
}

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakePrompts> m_prompts;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<MainWindow> m_window;

    DocumentWindow *doc() const { return m_window->activeDocumentWindow(); }
    QWidget *editor() const { return doc()->textEditor().widget(); }
    ToolbarStrip *strip() const { return m_window->toolbarStrip(); }

    void resizeTo(const QSize &size)
    {
        m_window->resize(size);
        QCoreApplication::processEvents();
    }

    // The distances to the document window's edges from the editor and,
    // while they are open, the find bar and the results panel under it.
    QMargins editorGaps() const
    {
        QRect column = editor()->geometry();
        const QList<const QWidget *> below = {doc()->findBar(), doc()->resultsPanel()};
        for (const QWidget *part : below)
            if (part->isVisible())
                column |= part->geometry();
        return gapsAround(column, doc()->rect());
    }

    // The toolbar's controls from left to right: the pictures with the search
    // box after the fifth one.
    QList<QPair<const char *, QRect>> toolbarControls() const
    {
        static const char *const names[] = {"new",         "open",       "save",      "new item",
                                            "remove item", "search box", "find next", "about"};
        QList<QWidget *> controls;
        for (int i = 0; i < ToolbarStrip::ButtonCount; ++i)
            controls << strip()->button(i);
        controls.insert(5, strip()->searchBox());
        QList<QPair<const char *, QRect>> out;
        for (qsizetype i = 0; i < controls.size(); ++i)
            out.append({names[i], controls[i]->geometry()});
        return out;
    }

    // The find bar at its highest, with the replace row, and the results.
    void openFindAll()
    {
        QTest::keyClick(editor(), Qt::Key_H, Qt::ControlModifier);
        QTest::keyClick(doc()->findBar()->focusWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::processEvents();
        QVERIFY(doc()->findBar()->isVisible());
        QVERIFY(doc()->resultsPanel()->isVisible());
    }

private Q_SLOTS:
    void init()
    {
        // Each run at the scale ctest asked for, so the 2x run is one.
        QCOMPARE(qApp->devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
        const QString path = m_dir.filePath(QStringLiteral("notes.kvel"));
        writeAll(path,
                 kvelFixture({{QStringLiteral("购物清单"), QStringLiteral("牛奶\n鸡蛋")},
                              {QStringLiteral("todo"), QStringLiteral("fix the layout")}}));
        m_prompts = std::make_unique<FakePrompts>();
        m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        m_settings->clear();
        m_window = std::make_unique<MainWindow>(m_prompts->appPrompts(), *m_settings);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->openAtStart({path});
        QCoreApplication::processEvents();
        QVERIFY(doc());
    }
    void cleanup()
    {
        for (int i = 0; i < 5; ++i)
            m_prompts->answers << MessageAnswer::No;
        m_window.reset();
        m_settings.reset();
        m_prompts.reset();
    }

    void partsKeepTheirPlacesAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("findAll");
        const QList<QPair<const char *, QSize>> sizes = {
            {"large", {1200, 850}}, {"narrow", {330, 600}}, {"low", {800, 150}}, {"tiny", {40, 30}}};
        for (const auto &[name, size] : sizes) {
            QTest::addRow("%s", name) << size << false;
            QTest::addRow("%s, find all open", name) << size << true;
        }
    }
    // At the window's own size and at another one the pane has the same
    // width, the editor the same distances to the window's edges, and the
    // list fills the pane under the rename box. A window made smaller than
    // its parts need stops at the size they need.
    void partsKeepTheirPlacesAtEverySize()
    {
        QFETCH(QSize, size);
        QFETCH(bool, findAll);
        if (findAll)
            openFindAll();
        const int paneWidth = doc()->itemList()->width();
        const QMargins gaps = editorGaps();
        QVERIFY(gaps.left() > paneWidth);

        resizeTo(size);
        QCOMPARE(doc()->itemList()->width(), paneWidth);
        QCOMPARE(editorGaps(), gaps);
        const QRect list = rectIn(doc()->itemList(), doc());
        QCOMPARE(list.left(), 0);
        QCOMPARE(list.bottom(), doc()->rect().bottom());
        QVERIFY(list.top() > rectIn(doc()->renameBox(), doc()).bottom());

        QList<QPair<const char *, QRect>> parts = {
            {"rename box", rectIn(doc()->renameBox(), doc())}, {"list", list}, {"editor", editor()->geometry()}};
        if (findAll) {
            parts.append({"find bar", doc()->findBar()->geometry()});
            parts.append({"results", doc()->resultsPanel()->geometry()});
        }
        expectApartInside(parts, doc()->rect());
        expectApartInside(toolbarControls(), strip()->rect());
    }

    // Open, the find bar and then the results panel take the bottom of the
    // editor's place at its full width; closed, the editor has all of it
    // again, at any size. (A window too low for all three grows.)
    void findControlsTakeTheBottomOfTheEditorsPlace_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("own size") << QSize();
        QTest::newRow("large") << QSize(1200, 850);
        QTest::newRow("low") << QSize(800, 150);
    }
    void findControlsTakeTheBottomOfTheEditorsPlace()
    {
        QFETCH(QSize, size);
        if (size.isValid())
            resizeTo(size);
        const QRect place = editor()->geometry();
        const QMargins gaps = editorGaps();
        openFindAll();
        const QRect text = editor()->geometry(), bar = doc()->findBar()->geometry(),
                    results = doc()->resultsPanel()->geometry();
        QCOMPARE(text.top(), place.top());
        QCOMPARE(bar.top(), text.bottom() + 1);
        QCOMPARE(results.top(), bar.bottom() + 1);
        QCOMPARE(editorGaps(), gaps);
        QCOMPARE(results.bottom(), doc()->rect().bottom() - gaps.bottom());
        for (const QRect &part : {text, bar, results}) {
            QCOMPARE(part.left(), place.left());
            QCOMPARE(part.width(), place.width());
        }

        QTest::keyClick(doc()->findBar()->focusWidget(), Qt::Key_Escape);
        doc()->resultsPanel()->list()->setFocus();
        QTest::keyClick(doc()->resultsPanel()->list(), Qt::Key_Escape);
        QVERIFY(doc()->findBar()->isHidden());
        QVERIFY(doc()->resultsPanel()->isHidden());
        QCOMPARE(editorGaps(), gaps);
    }

    // The pictures stay in order from the left edge; the last one keeps its
    // distance to the right edge however wide the window gets.
    void toolbarKeepsItsPicturesInOrder()
    {
        const auto before = toolbarControls();
        const int aboutGap = strip()->width() - strip()->button(6)->geometry().right();
        resizeTo({1200, 700});
        const auto after = toolbarControls();
        for (qsizetype i = 0; i + 1 < after.size(); ++i) {
            QVERIFY2(after[i].second.right() < after[i + 1].second.left(), after[i].first);
            if (i + 1 < after.size() - 1)
                QCOMPARE(after[i].second, before[i].second);
        }
        QCOMPARE(strip()->width() - strip()->button(6)->geometry().right(), aboutGap);
        QCOMPARE(strip()->width(), m_window->width());
    }
};

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
