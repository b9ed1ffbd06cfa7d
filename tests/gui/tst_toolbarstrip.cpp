// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/PictureButton.h"
#include "gui/ToolbarStrip.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// The strip alone, bound to actions that only count their triggers.
class TestToolbarStrip : public QObject
{
    Q_OBJECT

    std::array<QAction *, ToolbarStrip::ButtonCount> m_actions{};
    // m_window is the Qt parent of every action and of the strip, so resetting it in cleanup
    // deletes all of them and each test function gets a fresh strip and fresh actions.
    std::unique_ptr<QWidget> m_window;
    ToolbarStrip *m_strip = nullptr;

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        for (auto &action : m_actions)
            action = new QAction(m_window.get());
        const auto &a = m_actions;
        // The actions are passed in button order, and the tests expect button(i) to trigger
        // m_actions[i]; the seven indices here must match ButtonCount, which sizes the array.
        m_strip = new ToolbarStrip({a[0], a[1], a[2], a[3], a[4], a[5], a[6]}, m_window.get());
        m_window->resize(800, 60);
        m_strip->resize(800, m_strip->height());
        m_window->show();
        // The keyboard test reads QApplication::focusWidget(), which stays null until the window
        // is active, so the wait has to come before any test runs.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    void picturesArePushButtonsToAssistiveTechnology_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::newRow("new") << 0 << "新建";
        QTest::newRow("open") << 1 << "打开";
        QTest::newRow("save") << 2 << "保存";
        QTest::newRow("new item") << 3 << "新建项";
        QTest::newRow("remove item") << 4 << "删除项";
        QTest::newRow("find next") << 5 << "查找下一项(支持模式匹配)";
        QTest::newRow("about") << 6 << "关于...";
    }
    void picturesArePushButtonsToAssistiveTechnology()
    {
        QFETCH(int, position);
        QFETCH(QString, name);
        // The button is read through its accessibility interface, the way assistive technology
        // sees it, so the role, name and press action are checked there rather than as widget
        // properties.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(m_strip->button(position));
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), name);
        QVERIFY(button->actionInterface());
        QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // Tab walks the pictures left to right with the search box in its place;
    // Space and Enter run the focused picture's action.
    void theKeyboardReachesAndRunsEveryPicture()
    {
        m_strip->button(0)->setFocus();
        // The search box sits between the fifth and sixth buttons in the expected tab order.
        QWidget *expectedOrder[] = {m_strip->button(0), m_strip->button(1),   m_strip->button(2), m_strip->button(3),
                                    m_strip->button(4), m_strip->searchBox(), m_strip->button(5), m_strip->button(6)};
        for (QWidget *expected : expectedOrder) {
            QCOMPARE(QApplication::focusWidget(), expected);
            // The focus is checked before each Tab, so the Tab pressed from the last button is
            // sent but its result is never checked.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (int i = 0; i < ToolbarStrip::ButtonCount; ++i) {
            QSignalSpy triggered(m_actions[size_t(i)], &QAction::triggered);
            m_strip->button(i)->setFocus();
            QTest::keyClick(m_strip->button(i), Qt::Key_Space);
            QTest::keyClick(m_strip->button(i), Qt::Key_Return);
            // Space and Return each trigger the action once, so two triggers are expected per
            // button.
            QCOMPARE(triggered.count(), 2);
        }
    }

    void aReleaseOutsideThePictureRunsNothing()
    {
        QSignalSpy triggered(m_actions[3], &QAction::triggered);
        PictureButton *button = m_strip->button(3);
        QTest::mousePress(button, Qt::RightButton, {}, button->rect().center());
        // The release lands 5 pixels beyond the bottom-right corner, outside the button's rect, so
        // this press and release must not trigger anything.
        QTest::mouseRelease(button, Qt::RightButton, {}, button->rect().bottomRight() + QPoint(5, 5));
        QCOMPARE(triggered.count(), 0);
        // A middle-button click inside the button does trigger, which shows that the zero above
        // comes from where the release landed and not from which mouse button was used.
        QTest::mouseClick(button, Qt::MiddleButton, {}, button->rect().center());
        QCOMPARE(triggered.count(), 1);
    }
};

QTEST_MAIN(TestToolbarStrip)
#include "tst_toolbarstrip.moc"
