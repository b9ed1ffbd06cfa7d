/*
 * Wraps the toolkit's file dialog around a NUL-separated filter string. ShowOpen and ShowSave turn
 * the filter into description/pattern pairs, ask Toolkit for the dialog and leave the chosen path,
 * trimmed of spaces, in FileName, or an empty FileName when the dialog is not accepted. ShowSave
 * also offers the current FileName and stores the chosen filter index.
 */
#include "core/clsCdlg.h"

#include "core/Toolkit.h"

clsCdlg *gCdlg = nullptr;

namespace {

QString trimSpaces(const QString &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s[from] == u' ')
        ++from;
    while (to > from && s[to - 1] == u' ')
        --to;
    return s.mid(from, to - from);
}

} // namespace

QString clsCdlg::kvelFilter()
{
    const QChar nul(0);
    return QStringLiteral("Kvel 文件 (*.kvel)") + nul + QStringLiteral("*.kvel") + nul
         + QStringLiteral("所有文件 (*.*)") + nul + QStringLiteral("*.*") + nul;
}

QList<QPair<QString, QString>> clsCdlg::parseFilter(const QString &filter)
{
    const QStringList parts = filter.split(QChar(0));
    QList<QPair<QString, QString>> pairs;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // An empty description ends the list, as a doubled NUL would; kvelFilter's final NUL
        // leaves an empty last part that the loop bound already drops.
        if (parts[i].isEmpty())
            break;
        pairs.append({parts[i], parts[i + 1]});
    }
    return pairs;
}

void clsCdlg::ShowOpen(QObject *hwnd, const QString &Filter, const QString &Title)
{
    FileDialogRequest request{FileDialogRequest::Kind::Open, hwnd, Title, parseFilter(Filter), {}};
    const FileDialogOutcome outcome = Toolkit::instance().fileDialog(request);
    FileName = outcome.accepted ? trimSpaces(outcome.path) : QString();
}

void clsCdlg::ShowSave(QObject *hwnd, const QString &Filter, const QString &Title)
{
    FileDialogRequest request{FileDialogRequest::Kind::Save, hwnd, Title, parseFilter(Filter),
                              FileName};
    const FileDialogOutcome outcome = Toolkit::instance().fileDialog(request);
    FileName = outcome.accepted ? trimSpaces(outcome.path) : QString();
    // Stored even when the dialog was not accepted.
    rtnFilter = outcome.filterIndex;
}
