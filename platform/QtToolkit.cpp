/*
 * Implements the toolkit's dialog and system services on Qt widgets. A message box takes its icon,
 * buttons and escape button from a MsgStyle value, and the button pressed is turned back into a
 * MsgAnswer. File dialogs turn the program's (description, pattern) filter pairs into Qt name
 * filters. They show file sizes and dates through a proxy model that formats them in the
 * application's default QLocale, and they report the chosen filter as a 1-based index. Dialogs
 * take their parent from the given owner when it is a widget, and otherwise from the active
 * window.
 */
#include "platform/QtToolkit.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTime>

namespace {

// When the owner is not a widget and no window is active, this returns null and the dialog has no
// parent.
QWidget *ownerWidget(QObject *owner)
{
    if (auto *w = qobject_cast<QWidget *>(owner))
        return w;
    return QApplication::activeWindow();
}

struct BoxShape {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;
};

// Any style without its own case, including an unknown value, gets a warning icon with a single Ok
// button.
BoxShape shapeOf(int style)
{
    switch (style) {
    case MsgStyle::QuestionYesNo:
        return {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case MsgStyle::QuestionYesNoCancel:
        return {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                QMessageBox::Cancel};
    case MsgStyle::WarningYesNo:
        return {QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    default:
        return {QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok};
    }
}

// Every result other than Yes, No or Ok counts as Cancel. This includes a non-standard result from
// exec().
int answerOf(int button)
{
    switch (button) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Ok: return MsgAnswer::Ok;
    default: return MsgAnswer::Cancel;
    }
}

// Qt's file dialog writes sizes and dates in the system's locale; this
// shows them in the application's (Chinese) locale, like the captions.
class LocalizedFileDetails final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of the size and date columns is replaced, and only when the source
    // really is a QFileSystemModel. Every other role and column passes through unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != SizeColumn && index.column() != DateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        // A default-constructed QLocale is the application's default locale, which can differ from
        // QLocale::system().
        const QLocale locale;
        if (index.column() == DateColumn)
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        // Folders get an empty size cell instead of a formatted byte count.
        return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
    }

private:
    // These are QFileSystemModel's column numbers: Name 0, Size 1, Type 2, Date Modified 3.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

} // namespace

int QtToolkit::messageBox(const QString &text, int style, const QString &title)
{
    const BoxShape shape = shapeOf(style);
    QString shown = text;
    // Each CRLF pair is turned into a single "\n", so the box gets one line break per line end.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(shape.icon, title, shown, shape.buttons, QApplication::activeWindow());
    box.setEscapeButton(shape.escape);
    // Only boxes with a Yes button get it as the default. An Ok-only box keeps Qt's own default.
    if (shape.buttons & QMessageBox::Yes)
        box.setDefaultButton(QMessageBox::Yes);
    return answerOf(box.exec());
}

void QtToolkit::beep()
{
    QApplication::beep();
}

QString QtToolkit::nowText()
{
    // The date uses the system locale, not the application default. The time always has a fixed
    // pattern with an unpadded 24-hour hour, for example 9:05:03.
    const QLocale locale = QLocale::system();
    return locale.toString(QDate::currentDate(), QLocale::ShortFormat) + u' '
         + QTime::currentTime().toString(QStringLiteral("H:mm:ss"));
}

QStringList QtToolkit::nameFilters(const QList<QPair<QString, QString>> &filters)
{
    QStringList out;
    for (const auto &[description, pattern] : filters) {
        // Qt's "*.*" only matches names that contain a dot, so it becomes "*" to match every file.
        const QString qtPattern = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
        QString name = description;
        const QString shownPattern = u'(' + pattern + u')';
        // A description that already ends in its pattern loses it, so the pattern is not shown
        // twice. Example: ("Text (*.txt)", "*.txt") gives "Text (*.txt)", and ("All files", "*.*")
        // gives "All files (*)".
        if (name.endsWith(shownPattern))
            name.chop(shownPattern.size());
        else
            name += u' ';
        out << name + u'(' + qtPattern + u')';
    }
    return out;
}

FileDialogOutcome QtToolkit::fileDialog(const FileDialogRequest &request)
{
    QFileDialog dialog(ownerWidget(request.owner), request.title);
    dialog.setProxyModel(new LocalizedFileDetails(&dialog));
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The save logic asks its own question before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = nameFilters(request.filters);
    dialog.setNameFilters(filters);
    if (save && !request.initialName.isEmpty())
        dialog.selectFile(request.initialName);

    FileDialogOutcome outcome;
    // The dialog counts as accepted only when it also returns at least one selected file.
    outcome.accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (outcome.accepted)
        outcome.path = dialog.selectedFiles().constFirst();
    // The filter index is 1-based and is filled in even on cancel. A name that is not found gives
    // indexOf -1, which becomes 0 and is then raised to 1, the first filter.
    outcome.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (outcome.filterIndex == 0)
        outcome.filterIndex = 1;
    return outcome;
}

void QtToolkit::aboutBox(QObject *owner, const QString &title, const QString &text)
{
    QMessageBox::about(ownerWidget(owner), title, text);
}
