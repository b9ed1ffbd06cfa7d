#pragma once

#include <QString>
#include <QStringList>

class QObject;

// Message-box styles and answers, as numbers, so that callers and tests
// can name exactly the box they mean.
namespace MsgStyle {
constexpr int WarningOk = 0x30;
constexpr int QuestionYesNo = 0x24;
constexpr int QuestionYesNoCancel = 0x23;
constexpr int WarningYesNo = 0x34;
} // namespace MsgStyle

namespace MsgAnswer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
} // namespace MsgAnswer

struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QObject *owner = nullptr;
    QString title;
    // Pairs of (description, pattern), e.g. ("Kvel 文件 (*.kvel)", "*.kvel").
    QList<QPair<QString, QString>> filters;
    QString initialName;
};

struct FileDialogOutcome {
    bool accepted = false;
    QString path;
    int filterIndex = 1; // 1-based pair in use when the dialog closed
};

// Everything modal or environmental that the editor asks of the desktop.
// The application installs the Qt implementation; tests install a scripted
// fake, so every prompt can be checked without a display.
class Toolkit
{
public:
    virtual ~Toolkit() = default;

    virtual int messageBox(const QString &text, int style, const QString &title) = 0;
    virtual void beep() = 0;
    // Local date in the system's short format, a space, then H:mm:ss.
    virtual QString nowText() = 0;
    virtual FileDialogOutcome fileDialog(const FileDialogRequest &request) = 0;
    virtual void aboutBox(QObject *owner, const QString &title, const QString &text) = 0;

    static Toolkit &instance();
    // Installs the toolkit used from now on; the caller keeps ownership.
    static void install(Toolkit *toolkit);
};
