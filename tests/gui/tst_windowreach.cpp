// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as people reach it: every command's caption, place and
// key, the keyboard paths into the toolbar, what the tabs say about each
// document (unsaved edits, the file behind it) and what a screen reader
// finds there.
#include "core/document/KvelFormat.h"
#include "gui/DocumentWindow.h"
#include "gui/FindBar.h"
#include "gui/ItemEditor.h"
#include "gui/MainWindow.h"
#include "gui/PictureButton.h"
#include "gui/ToolbarStrip.h"
#include "support/FakePrompts.h"
#include "support/TestFiles.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

namespace {

// "caption<TAB>shortcut", with " (hidden)" for an item that is not shown,
// and "-" for a separator.
QStringList entriesOf(const QList<QAction *> &actions)
{
    QStringList out;
    for (const QAction *a : actions) {
        if (a->isSeparator()) {
            out << QStringLiteral("-");
            continue;
        }
        QString entry = a->text() + u'\t' + a->shortcut().toString(QKeySequence::PortableText);
        if (!a->isVisible())
            entry += QStringLiteral(" (hidden)");
        out << entry;
    }
    return out;
}

// The letter after "&" in a caption ("&&" is a plain "&"), or nothing.
QChar mnemonicOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toUpper();
        ++i;
    }
    return {};
}

QStringList tabTexts(const MainWindow &w)
{
    QStringList out;
    const QTabBar *tabs = w.mdiArea()->findChild<QTabBar *>();
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

QStringList tabToolTips(const MainWindow &w)
{
    QStringList out;
    const QTabBar *tabs = w.mdiArea()->findChild<QTabBar *>();
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabToolTip(i);
    return out;
}

// The documents below the Window menu's own items, as the menu shows them.
QStringList windowListOf(MainWindow &w)
{
    Q_EMIT w.windowMenu()->aboutToShow();
    QStringList out;
    bool listed = false;
    for (QAction *a : w.windowMenu()->actions()) {
        if (listed && !a->isSeparator())
            out << a->text();
        listed = listed || a == w.actions().showToolbar;
    }
    return out;
}

void collectByRole(QAccessibleInterface *node, QAccessible::Role role, QList<QAccessibleInterface *> &found,
                   int depth = 0)
{
    if (!node || depth > 40)
        return;
    if (node->role() == role)
        found << node;
    for (int i = 0; i < node->childCount(); ++i)
        collectByRole(node->child(i), role, found, depth + 1);
}

// What a text field does with a key it handles itself: it accepts the
// shortcut override, so no window shortcut sees the key.
class ClaimCtrlE : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride
            && static_cast<QKeyEvent *>(event)->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_E))
            event->accept();
        return false;
    }
};

} // namespace

class TestWindowReach : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakePrompts> fakePrompts;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindow> w;

    QString file(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        writeAll(path,
                 kvelFixture({{QStringLiteral("a1"), QStringLiteral("text\r\n")},
                              {QStringLiteral("x"), QString()},
                              {QStringLiteral("a2"), QString()},
                              {QStringLiteral("y"), QString()}}));
        return path;
    }

    void start(const QStringList &paths = {})
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->openAtStart(paths);
        QCoreApplication::processEvents();
    }

    DocumentWindow *active() const { return w->activeDocumentWindow(); }

private Q_SLOTS:
    void init()
    {
        fakePrompts = std::make_unique<FakePrompts>();
        const QString settingsPath = m_dir.filePath(QStringLiteral("settings.ini"));
        QFile::remove(settingsPath);
        settings = std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
        w = std::make_unique<MainWindow>(fakePrompts->appPrompts(), *settings);
    }
    void cleanup()
    {
        for (int i = 0; i < 20; ++i)
            fakePrompts->answers << MessageAnswer::No;
        w.reset();
        settings.reset();
        fakePrompts.reset();
    }

    // The one table of the menus: every caption in its place with its key.
    void everyCommandFromOneTable_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("menu bar") << "" << QStringList{"文件(&F)\t", "编辑(&E)\t", "窗口(&W)\t", "帮助(&H)\t"};
        QTest::newRow("文件") << "文件(&F)"
                              << QStringList{"新建 Kvel 文件(&N)\tCtrl+N",
                                             "打开(&O)...\tCtrl+O",
                                             "重新载入(&R)\tF5",
                                             "保存(&S)\tCtrl+S",
                                             "另存为(&A)...\t",
                                             "-",
                                             "清除列表(&C)\t",
                                             "-",
                                             "退出(&X)\t"};
        QTest::newRow("编辑") << "编辑(&E)"
                              << QStringList{"新建项(&I)\tCtrl+I",
                                             "删除项(&D)\tDel",
                                             "删除全部(&A)\tShift+Del",
                                             "重命名项(&R)\tF2",
                                             "-",
                                             "导入内容(&M)\t",
                                             "导出内容(&E)\t",
                                             "用查看器载入(&V)...\t (hidden)",
                                             "-",
                                             "查找下一项(&N)\tF3",
                                             "-",
                                             "撤销删除(&U)\tCtrl+Z",
                                             "-",
                                             "在项内查找(&F)\tCtrl+F",
                                             "在项内替换(&H)\tCtrl+H",
                                             "在所有项中查找(&L)\tCtrl+Shift+F"};
        QTest::newRow("窗口")
            << "窗口(&W)" << QStringList{"关闭当前窗口(&C)\t",      "关闭所有(&A)\t", "保存所有(&S)\t", "-",
                                         "查看器(&V)\tF4 (hidden)", "工具栏(&T)\t"};
        QTest::newRow("帮助") << "帮助(&H)" << QStringList{"关于 KvelEditor(&A)\tF1"};
        QTest::newRow("keys of no menu") << "window" << QStringList{"查找项\tCtrl+E"};
    }
    void everyCommandFromOneTable()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, entries);
        QList<QAction *> actions;
        if (menu.isEmpty()) {
            actions = w->menuBar()->actions();
        } else if (menu == u"window") {
            actions = static_cast<QWidget *>(w.get())->actions();
        } else {
            for (QAction *heading : w->menuBar()->actions())
                if (heading->text() == menu)
                    actions = heading->menu()->actions();
        }
        QCOMPARE(entriesOf(actions), entries);
    }

    // Alt and a letter reach every item of an open menu: no two share one,
    // also with recent files and documents listed.
    void noTwoItemsOfAMenuShareAMnemonic()
    {
        QStringList paths;
        for (int i = 0; i < 8; ++i)
            paths << file(QStringLiteral("r%1.kvel").arg(i));
        start(paths.mid(0, 2));
        for (const QString &path : paths)
            w->openFile(path)->parentWidget()->close(); // listed as a recent file
        Q_EMIT w->fileMenu()->aboutToShow();
        Q_EMIT w->windowMenu()->aboutToShow();
        QList<QList<QAction *>> menus{w->menuBar()->actions()};
        for (QAction *heading : w->menuBar()->actions())
            menus << heading->menu()->actions();
        for (const QList<QAction *> &menu : std::as_const(menus)) {
            QMap<QChar, QString> taken;
            for (const QAction *a : menu) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                const QChar key = mnemonicOf(a->text());
                QVERIFY2(!key.isNull(), qPrintable(a->text() + QStringLiteral(" has no mnemonic")));
                QVERIFY2(!taken.contains(key), qPrintable(taken.value(key) + QStringLiteral(" / ") + a->text()));
                taken.insert(key, a->text());
            }
        }
    }

    // Ctrl+E puts the caret in the item search box with its text selected,
    // wherever the focus was, also in the text fields that know Ctrl+E.
    void ctrlEFocusesTheItemSearch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("claimed"); // the field takes Ctrl+E as "end of line", as under X11's keys
        for (const char *from : {"item list", "editor", "rename box", "find field", "hidden toolbar"})
            QTest::newRow(from) << QString::fromLatin1(from) << false;
        for (const char *from : {"editor", "rename box", "find field", "search box"})
            QTest::addRow("%s, claiming Ctrl+E", from) << QString::fromLatin1(from) << true;
    }
    void ctrlEFocusesTheItemSearch()
    {
        QFETCH(QString, from);
        QFETCH(bool, claimed);
        start({file(QStringLiteral("e.kvel"))});
        QLineEdit *search = w->toolbarStrip()->searchBox();
        search->setText(QStringLiteral("a"));
        QWidget *focus = active()->itemList();
        if (from == u"editor")
            focus = active()->textEditor().widget();
        else if (from == u"rename box")
            focus = active()->renameBox();
        else if (from == u"find field") {
            w->actions().findInItem->trigger();
            focus = active()->findBar()->findField();
        } else if (from == u"search box") {
            focus = search;
            search->setCursorPosition(1);
        } else if (from == u"hidden toolbar")
            w->actions().showToolbar->trigger();
        ClaimCtrlE claim;
        if (claimed)
            focus->installEventFilter(&claim);
        focus->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), search);
        QVERIFY(search->isVisible());
        QCOMPARE(search->selectedText(), QStringLiteral("a"));
        QVERIFY(w->actions().showToolbar->isChecked());
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(active()->model().currentPosition(), 2); // Enter finds the next "a"
    }

    // Tab walks the pictures and the search box in their order, both ways.
    void tabReachesTheToolbarPictures()
    {
        start();
        ToolbarStrip *strip = w->toolbarStrip();
        QList<QWidget *> chain;
        for (int i = 0; i < 5; ++i)
            chain << strip->button(i);
        chain << strip->searchBox() << strip->button(5) << strip->button(6);
        chain[0]->setFocus(Qt::TabFocusReason);
        for (int i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), chain[i]);
        }
        for (int i = chain.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), chain[i]);
        }
        // Into the strip from the document, and back.
        active()->itemList()->setFocus();
        QTest::keyClick(active()->itemList(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), active()->itemList());
        QTest::keyClick(strip->button(6), Qt::Key_Tab);
        QVERIFY(active()->isAncestorOf(QApplication::focusWidget()));
    }

    // F3 past the last match beeps and stays; pressed again it starts over.
    void f3BeepsAtTheLastMatchThenStartsOver()
    {
        start({file(QStringLiteral("f3.kvel"))});
        w->toolbarStrip()->searchBox()->setText(QStringLiteral("a"));
        QListView *list = active()->itemList();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(active()->model().currentPosition(), 2);
        QCOMPARE(fakePrompts->beeps, 0);
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(active()->model().currentPosition(), 2);
        QCOMPARE(fakePrompts->beeps, 1);
        QTest::keyClick(list, Qt::Key_F3);
        QCOMPARE(active()->model().currentPosition(), 0);
        QCOMPARE(fakePrompts->beeps, 1);
    }

    // Unsaved edits show as " *" on the tab and in 窗口's list, until a save
    // or a reload; the caption the questions use stays as it was.
    void unsavedEditsAreMarkedUntilSavedOrReloaded()
    {
        const QString path = file(QStringLiteral("mark.kvel"));
        start({path});
        QCOMPARE(tabTexts(*w), (QStringList{"mark.kvel"}));
        active()->textEditor().widget()->setFocus();
        QTest::keyClicks(active()->textEditor().widget(), QStringLiteral("typed"));
        QTRY_COMPARE(tabTexts(*w), (QStringList{"mark.kvel *"}));
        QCOMPARE(windowListOf(*w), (QStringList{"&1 mark.kvel *"}));
        QCOMPARE(active()->document().caption(), QStringLiteral("mark.kvel"));
        QCOMPARE(active()->windowTitle(), QStringLiteral("mark.kvel"));

        QTest::keyClick(active()->textEditor().widget(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(tabTexts(*w), (QStringList{"mark.kvel"}));
        QCOMPARE(windowListOf(*w), (QStringList{"&1 mark.kvel"}));

        QTest::keyClick(active()->itemList(), Qt::Key_I, Qt::ControlModifier); // a new item
        QTRY_COMPARE(tabTexts(*w), (QStringList{"mark.kvel *"}));
        fakePrompts->answers << MessageAnswer::Yes; // drop the edits
        QTest::keyClick(active()->itemList(), Qt::Key_F5);
        QTRY_COMPARE(tabTexts(*w), (QStringList{"mark.kvel"}));

        // The close question names the caption, not the mark.
        QTest::keyClicks(active()->textEditor().widget(), QStringLiteral("again"));
        QTRY_COMPARE(tabTexts(*w), (QStringList{"mark.kvel *"}));
        fakePrompts->answers = {MessageAnswer::Cancel};
        QVERIFY(!active()->document().queryClose());
        QCOMPARE(fakePrompts->messages.last().text,
                 QStringLiteral("文件 \"mark.kvel\" 已发生变化，\r\n是否保存文件？"));
    }

    void aFailedOpenAndAFreshDocumentAreNotMarked()
    {
        start({m_dir.filePath(QStringLiteral("missing.kvel"))});
        w->actions().newFile->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(tabTexts(*w), (QStringList{"\"missing.kvel\" 打开失败", "未标题-1"}));
    }

    // Each tab's tool tip is the whole path; documents of one name show
    // their folder, and the same file twice its place too.
    void tabsTellWhichFileIsBehindThem()
    {
        const QString x = file(QStringLiteral("x/notes.kvel"));
        const QString y = file(QStringLiteral("y/notes.kvel"));
        start({x, y, y});
        w->actions().newFile->trigger();
        QTRY_COMPARE(tabTexts(*w),
                     (QStringList{"notes.kvel — x", "notes.kvel — y (1)", "notes.kvel — y (2)", "未标题-1"}));
        QTRY_COMPARE(tabToolTips(*w), (QStringList{x, y, y, "未标题-1（从未保存）"}));
        QCOMPARE(windowListOf(*w).mid(0, 2), (QStringList{"&1 notes.kvel — x", "&2 notes.kvel — y (1)"}));
        QCOMPARE(w->windowMenu()->actions().constLast()->toolTip(), QStringLiteral("未标题-1（从未保存）"));

        w->documentWindows()[2]->parentWidget()->close();
        QTRY_COMPARE(tabTexts(*w), (QStringList{"notes.kvel — x", "notes.kvel — y", "未标题-1"}));
        w->documentWindows()[1]->parentWidget()->close();
        QTRY_COMPARE(tabTexts(*w), (QStringList{"notes.kvel", "未标题-1"}));
    }

    // A screen reader finds one page tab per document, named by its caption
    // and saying when it has unsaved edits, described by its path.
    void documentTabsAreInTheAccessibilityTree()
    {
        const QString path = file(QStringLiteral("read.kvel"));
        start({path});
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(w.get());
        QList<QAccessibleInterface *> tabs;
        collectByRole(root, QAccessible::PageTab, tabs);
        QCOMPARE(tabs.size(), 1);
        QCOMPARE(tabs[0]->text(QAccessible::Name), QStringLiteral("read.kvel"));
        QCOMPARE(tabs[0]->text(QAccessible::Description), path);

        QTest::keyClicks(active()->textEditor().widget(), QStringLiteral("typed"));
        QTRY_COMPARE(tabs[0]->text(QAccessible::Name), QStringLiteral("read.kvel（有未保存的修改）"));
        w->actions().newFile->trigger();
        QCoreApplication::processEvents();
        tabs.clear();
        collectByRole(root, QAccessible::PageTab, tabs);
        QStringList names;
        for (QAccessibleInterface *tab : std::as_const(tabs))
            names << tab->text(QAccessible::Name);
        QCOMPARE(names, (QStringList{"read.kvel（有未保存的修改）", "未标题-1"}));
    }

    // A tool tip reads text that looks like markup as markup: a path with a
    // tag in it must still show as it is, on its tab, in 窗口's list and in
    // the recent files.
    void toolTipsShowPathsAsTheyAre()
    {
        const QString path = file(QStringLiteral("<b>bold.kvel"));
        start({path});
        QCoreApplication::processEvents();
        const auto shownAs = [](const QString &tip) {
            if (!Qt::mightBeRichText(tip))
                return tip;
            QTextDocument rendered;
            rendered.setHtml(tip);
            return rendered.toPlainText();
        };
        QTRY_COMPARE(tabToolTips(*w).size(), 1);
        QCOMPARE(shownAs(tabToolTips(*w).constFirst()), path);
        Q_EMIT w->windowMenu()->aboutToShow();
        QCOMPARE(shownAs(w->windowMenu()->actions().constLast()->toolTip()), path);
        Q_EMIT w->fileMenu()->aboutToShow();
        QStringList recent;
        for (QAction *a : w->fileMenu()->actions())
            if (a->text().startsWith(QStringLiteral("&1 ")))
                recent << shownAs(a->toolTip());
        QCOMPARE(recent, QStringList{path});
    }

    // The whole path of a recent file shows as the tool tip of its entry.
    void aRecentFileShowsItsPathAsToolTip()
    {
        const QString path = file(QStringLiteral("recent.kvel"));
        start({path});
        QMenu *menu = w->fileMenu();
        menu->popup(w->mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction *entry = nullptr;
        for (QAction *a : menu->actions())
            if (a->text().startsWith(QStringLiteral("&1 ")))
                entry = a;
        QVERIFY(entry);
        const QPoint at = menu->actionGeometry(entry).center();
        QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
        QCoreApplication::sendEvent(menu, &help);
        QTRY_COMPARE(QToolTip::text(), path);
        menu->hide();
    }
};

QTEST_MAIN(TestWindowReach)
#include "tst_windowreach.moc"
