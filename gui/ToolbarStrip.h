#pragma once

#include <QWidget>
#include <array>

class BorderLine;
class ImageButton;
class QLineEdit;

// The strip along the top of the main window: seven picture buttons, the
// search box and four lines. Files dropped on it are handed on to be opened.
class ToolbarStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonCount = 7;

    explicit ToolbarStrip(QWidget *parent = nullptr);

    std::array<ImageButton *, ButtonCount> imgBtn;
    std::array<BorderLine *, 4> linBrd;
    QLineEdit *txtSrch;

Q_SIGNALS:
    void buttonReleased(int index);
    void filesDropped(const QStringList &paths);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
