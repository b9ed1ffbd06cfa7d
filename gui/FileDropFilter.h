// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

class QMimeData;
class QWidget;

// Takes every drag that carries local files away from the widgets it
// watches (text boxes would type the file's URL) and reports the dropped
// files instead. Other drags, such as text moved inside an editor, pass.
class FileDropFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void watch(QWidget *widget);
    // The local files a drag carries, in order.
    static QStringList localFiles(const QMimeData *data);

Q_SIGNALS:
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
