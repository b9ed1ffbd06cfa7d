// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>

class PictureButton;
class QAction;
class QLineEdit;

// The strip along the top of the main window: seven picture buttons, the
// search box and four lines. Each picture triggers its action; Enter in the
// search box triggers find next. Files dropped on it are handed on.
class ToolbarStrip : public QWidget
{
    Q_OBJECT

public:
    // The commands of the pictures, left to right.
    struct Actions {
        QAction *newFile;
        QAction *open;
        QAction *save;
        QAction *newItem;
        QAction *removeItem;
        QAction *findNextItem;
        QAction *about;
    };

    ToolbarStrip(const Actions &actions, QWidget *parent = nullptr);

    QString searchText() const;
    QLineEdit *searchBox() const { return m_searchBox; }
    PictureButton *button(int position) const { return m_buttons[size_t(position)]; }
    static constexpr int ButtonCount = 7;

Q_SIGNALS:
    void filesDropped(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createButtons(const Actions &actions);
    void createLayout();

    std::array<PictureButton *, ButtonCount> m_buttons{};
    QLineEdit *m_searchBox = nullptr;
    QAction *m_findNext = nullptr;
};
