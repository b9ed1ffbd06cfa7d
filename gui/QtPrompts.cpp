// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/QtPrompts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QDate>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTime>

namespace {

// Parent for boxes and dialogs: whichever top-level window has focus, which can be none, and then
// they open without a parent.
QWidget *owner()
{
    return QApplication::activeWindow();
}

// How a MessageStyle looks: its icon, its buttons and the button that Escape or closing the box
// presses.
struct BoxShape {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;
};

// Each question sets Escape to its cautious answer: No for yes/no, and Cancel when Cancel is
// offered. WarningOk, and any value outside the listed cases, leaves the switch and gets a warning
// with a single Ok.
BoxShape shapeOf(MessageStyle style)
{
    switch (style) {
    case MessageStyle::QuestionYesNo:
        return {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case MessageStyle::QuestionYesNoCancel:
        return {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case MessageStyle::WarningYesNo:
        return {QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    case MessageStyle::WarningOk:
        break;
    }
    return {QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok};
}

// Escape, a closed box or any unknown answer never counts as yes or no.
MessageAnswer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    default:
        return MessageAnswer::Cancel;
    }
}

// Qt's file dialog writes sizes and dates in the system's locale; this
// shows them in the application's (Chinese) locale, like the captions.
class LocalizedFileDetails final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of the size and date columns changes, and only when the source is a
    // file-system model; every other role, column or source passes through. QLocale() is the
    // application's default locale, so the date takes its short format there, and directories get
    // an empty size instead of a byte count.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != SizeColumn && index.column() != DateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale;
        if (index.column() == DateColumn)
            return locale.toString(files->lastModified(source), QLocale::ShortFormat);
        return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
    }

private:
    // Column numbers in QFileSystemModel's order: name 0, size 1, type 2, date modified 3.
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

// Messages name files, captions and items as they are: a "<b>" in a file
// name is part of the name, never markup.
void setPlainText(QMessageBox &box, const QString &text)
{
    // CRLF pairs are folded to one newline before the text is set, so each line break counts once.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
}

// What a file dialog returned: the trimmed path, or empty, and the place of the chosen name filter
// in the list given to the dialog, which is -1 when it isn't found there.
struct DialogOutcome {
    QString path; // empty when cancelled
    int filterIndex = 0;
};

DialogOutcome runFileDialog(QFileDialog::AcceptMode mode, const QString &title, const QString &initialName,
                            const QList<FileFilter> &types)
{
    QFileDialog dialog(owner(), title);
    // The proxy is parented to the dialog, so it goes when the dialog does.
    dialog.setProxyModel(new LocalizedFileDetails(&dialog));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The save logic asks its own question before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = QtPrompts::nameFilters(types);
    dialog.setNameFilters(filters);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    DialogOutcome outcome;
    // An accepted dialog with no selection also leaves the path empty, which every caller below
    // treats as a cancel.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        outcome.path = trimDialogPath(dialog.selectedFiles().constFirst());
    // Read even after a cancel; the callers look at it only when the path isn't empty.
    outcome.filterIndex = int(filters.indexOf(dialog.selectedNameFilter()));
    return outcome;
}

} // namespace

MessageAnswer QtPrompts::showMessage(const QString &text, MessageStyle style, const QString &title)
{
    const BoxShape shape = shapeOf(style);
    QMessageBox box(shape.icon, title, QString(), shape.buttons, QApplication::activeWindow());
    setPlainText(box, text);
    box.setEscapeButton(shape.escape);
    // Only boxes that offer Yes make it the default, so Enter answers yes; a box with only Ok
    // keeps Qt's own default.
    if (shape.buttons & QMessageBox::Yes)
        box.setDefaultButton(QMessageBox::Yes);
    // exec() returns the pressed standard button, so Escape on a yes/no/cancel box gives
    // QMessageBox::Cancel, which answerOf turns into MessageAnswer::Cancel.
    return answerOf(box.exec());
}

void QtPrompts::beep()
{
    QApplication::beep();
}

QString QtPrompts::nowText()
{
    // The date takes the system locale's short format and the time a fixed 24-hour pattern with an
    // unpadded hour, such as 9:05:07.
    const QLocale locale = QLocale::system();
    return locale.toString(QDate::currentDate(), QLocale::ShortFormat) + u' '
        + QTime::currentTime().toString(QStringLiteral("H:mm:ss"));
}

QStringList QtPrompts::nameFilters(const QList<FileFilter> &filters)
{
    QStringList out;
    // Each (description, pattern) pair becomes "name (pattern)". A description that already ends
    // in its own pattern loses it, so it isn't shown twice: ("Text (*.txt)", "*.txt") gives "Text
    // (*.txt)" and ("All (*.*)", "*.*") gives "All (*)". Otherwise a space is added: ("All",
    // "*.*") gives "All (*)".
    for (const auto &[description, pattern] : filters) {
        const QString qtPattern = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
        QString name = description;
        const QString shownPattern = u'(' + pattern + u')';
        if (name.endsWith(shownPattern))
            name.chop(shownPattern.size());
        else
            name += u' ';
        out << name + u'(' + qtPattern + u')';
    }
    return out;
}

std::optional<SaveChoice> QtPrompts::askSaveTarget(const QString &title, const QString &initialName)
{
    const DialogOutcome outcome = runFileDialog(QFileDialog::AcceptSave, title, initialName, kvelFileFilters());
    if (outcome.path.isEmpty())
        return std::nullopt;
    // The flag is true when the first filter was chosen or the chosen one wasn't found (index -1);
    // any later filter makes it false.
    return SaveChoice{outcome.path, outcome.filterIndex <= 0};
}

std::optional<QString> QtPrompts::askOpenPath(const QString &title)
{
    const DialogOutcome outcome = runFileDialog(QFileDialog::AcceptOpen, title, {}, kvelFileFilters());
    if (outcome.path.isEmpty())
        return std::nullopt;
    return outcome.path;
}

std::optional<FileChoice> QtPrompts::askTextFile(Purpose purpose, const QString &title, const QString &initialName,
                                                 const QList<FileFilter> &filters)
{
    const auto mode = purpose == Purpose::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen;
    const DialogOutcome outcome = runFileDialog(mode, title, initialName, filters);
    if (outcome.path.isEmpty())
        return std::nullopt;
    // Unlike a save target, the caller gets the filter index as it is, -1 included.
    return FileChoice{outcome.path, outcome.filterIndex};
}

void QtPrompts::showAbout(const QString &title, const QString &text)
{
    QMessageBox::about(owner(), title, text);
}

namespace {

// A question whose buttons say what they do. The first button is the
// default; Escape or closing the box picks `escapeIndex`.
int askWithNamedButtons(QMessageBox::Icon icon, const QString &text, const QString &title, const QStringList &buttons,
                        int defaultIndex, int escapeIndex)
{
    // No standard buttons: the given labels become the only buttons, in order, so a button's index
    // in the list is the answer.
    QMessageBox box(icon, title, QString(), QMessageBox::NoButton, owner());
    setPlainText(box, text);
    QList<QPushButton *> made;
    for (const QString &label : buttons) {
        QPushButton *button = box.addButton(label, QMessageBox::ActionRole);
        // The accessible name drops the mnemonic suffix, so "保留我的版本(&K)" is read out as "保留我的版本".
        button->setAccessibleName(QString(label).remove(QRegularExpression(QStringLiteral("\\(&.\\)"))));
        made << button;
    }
    // Both indices must be valid positions in the button list.
    box.setDefaultButton(made.at(defaultIndex));
    box.setEscapeButton(made.at(escapeIndex));
    box.exec();
    // If none of the added buttons was clicked, indexOf gives -1 and the escape choice is
    // returned.
    const int chosen = int(made.indexOf(static_cast<QPushButton *>(box.clickedButton())));
    return chosen < 0 ? escapeIndex : chosen;
}

} // namespace

// Asked only when the document has unsaved edits, which 重新载入 drops: Enter
// and Escape both keep them.
FileChangedAnswer QtPrompts::askFileChanged(const QString &text, const QString &title)
{
    const int chosen = askWithNamedButtons(QMessageBox::Warning, text, title,
                                           {QStringLiteral("重新载入(&R)"), QStringLiteral("保留我的版本(&K)")}, 1, 1);
    return chosen == 0 ? FileChangedAnswer::Reload : FileChangedAnswer::Keep;
}

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    // Plain text, so names in it are never read as markup, with CRLF folded, wrapped, and
    // selectable with the mouse for copying.
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The documents, one a row: every row when they fit in half the screen,
// otherwise that much and a scroll bar, so the question never outgrows
// the screen and its buttons stay in view.
QListWidget *documentList(const QStringList &documents, const QRect &screen, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setAccessibleName(QStringLiteral("有未保存修改的文档"));
    // Rows only list the documents: nothing in them can be selected, and long names are shortened
    // in the middle.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setTextElideMode(Qt::ElideMiddle);
    for (const QString &document : documents)
        list->addItem(document);
    const int frame = 2 * list->frameWidth();
    // Height for all rows plus the frame, each row counting at least one pixel. With 30 rows of 20
    // pixels and a 1-pixel frame that is 602; on a 1000-pixel screen the minimum becomes 500 and
    // the maximum 602, and the list scrolls when it gets less than all of its rows.
    const int rows = list->count() * std::max(1, list->sizeHintForRow(0)) + frame;
    list->setMinimumHeight(std::min(rows, screen.height() / 2));
    list->setMaximumHeight(std::max(rows, list->minimumHeight()));
    // Width for the widest row, the frame and a vertical scroll bar, reserved even when no bar
    // shows, capped at three quarters of the screen's width.
    const int columns = list->sizeHintForColumn(0) + frame + list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(std::min(columns, screen.width() * 3 / 4));
    return list;
}

} // namespace

RecoveryAnswer QtPrompts::askRecovery(const RecoveryQuestion &question)
{
    QDialog dialog(owner());
    dialog.setWindowTitle(question.title);
    // With no active window the dialog is measured against the primary screen.
    const QScreen *screen = owner() ? owner()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    auto *layout = new QVBoxLayout(&dialog);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(&dialog);
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, &dialog).pixmap(iconSize));
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(plainLabel(question.intro, &dialog), 1);
    layout->addLayout(top);
    // The list takes the spare height (stretch 1), so the intro and closing labels keep their
    // size.
    layout->addWidget(documentList(question.documents, available, &dialog), 1);
    layout->addWidget(plainLabel(question.closing, &dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const QStringList labels{QStringLiteral("恢复(&R)"), QStringLiteral("丢弃(&D)"), QStringLiteral("以后再说(&L)")};
    for (int i = 0; i < labels.size(); ++i) {
        auto *button = new QPushButton(labels[i], &dialog);
        button->setAccessibleName(QString(labels[i]).remove(QRegularExpression(QStringLiteral("\\(&.\\)"))));
        // Auto-default lets Enter press whichever button has focus; 恢复 starts with the focus and
        // as the default.
        button->setAutoDefault(true);
        if (i == 0) {
            button->setDefault(true);
            button->setFocus();
        }
        // done(i + 1) keeps each button's result apart from QDialog::Rejected, which is 0; the
        // lambda holds the dialog by reference, and the dialog lives until exec() returns.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, i] { dialog.done(i + 1); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    dialog.setMaximumHeight(available.height());
    // Escape and the close button reject: 以后再说, which keeps the records.
    const int chosen = dialog.exec();
    // 1 is 恢复 and 2 is 丢弃; 3 from 以后再说 and 0 from a reject both give Later.
    return chosen == 1 ? RecoveryAnswer::Recover : chosen == 2 ? RecoveryAnswer::Discard : RecoveryAnswer::Later;
}
