#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QObject;

// The open and save dialogs, as one shared object whose public fields hold
// the outcome of the last dialog. The dialogs themselves come from the toolkit.
class clsCdlg
{
public:
    // In: the initial name for ShowSave. Out: the chosen path, "" after a cancel.
    QString FileName;
    // Out of ShowSave only: the 1-based filter in use when the dialog closed.
    qint32 rtnFilter = 0;

    // Filter: NUL-separated pairs of description and pattern.
    void ShowOpen(QObject *hwnd, const QString &Filter, const QString &Title);
    void ShowSave(QObject *hwnd, const QString &Filter, const QString &Title);

    static QList<QPair<QString, QString>> parseFilter(const QString &filter);
    // "Kvel 文件 (*.kvel)\0*.kvel\0所有文件 (*.*)\0*.*\0"
    static QString kvelFilter();
};

// The one dialog object of the run, owned by the main window.
extern clsCdlg *gCdlg;
