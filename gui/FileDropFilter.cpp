// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FileDropFilter.h"

#include "core/files/FsPath.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

void FileDropFilter::watch(QWidget *widget)
{
    // With the filter installed, the widget's drag and drop events reach eventFilter before the
    // widget's own handlers.
    widget->installEventFilter(this);
}

QStringList FileDropFilter::localFiles(const QMimeData *data)
{
    QStringList paths;
    // Null data, data without URLs, or URLs that are not local files all give an empty list, so
    // such a drag is left to the widget.
    if (!data || !data->hasUrls())
        return paths;
    // The URL's percent-encoded bytes are the file's name: toLocalFile()
    // would turn a byte that is not UTF-8 into U+FFFD, another name.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths << FsPath::decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return paths;
}

bool FileDropFilter::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Returning false hands a drag without local files back to the watched widget; returning
        // true keeps the widget from seeing it.
        if (localFiles(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // The drop reads the files again rather than relying on what the drag saw.
        const QStringList paths = localFiles(drop->mimeData());
        if (paths.isEmpty())
            return false;
        drop->acceptProposedAction();
        // Emitted only after the drop is accepted, and only with at least one path.
        Q_EMIT filesDropped(paths);
        return true;
    }
    default:
        return false;
    }
}
