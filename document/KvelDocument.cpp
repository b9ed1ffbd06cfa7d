/*
 * Carries out the file side of one open document: loading a Kvel file into the item model, packing
 * the model for comparison and saving, and the check before closing. LoadKvel reads the whole file
 * and lets KvelFormat parse it. Only on success does it replace the model's items and path, set
 * the caption and emit fileLoaded; otherwise failLoad reports the problem. SaveKvel gets a path
 * from chooseSaveTarget, writes the packed model through SafeFileWriter, and on success records
 * the path and emits fileSaved. queryClose compares the packed model with the file on disk to
 * decide whether to ask about saving.
 */
#include "document/KvelDocument.h"

#include "document/KvelFormat.h"
#include "document/KvelPaths.h"
#include "document/SafeFileWriter.h"
#include "document/WholeFile.h"
#include "platform/Toolkit.h"
#include "platform/clsCdlg.h"

#include <QFileInfo>

namespace {

const QString kErrorTitle = QStringLiteral("错误");
const QString kSaveTitle = QStringLiteral("保存文件");

QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}

} // namespace

KvelDocument::KvelDocument(QObject *parent)
    : QObject(parent)
{
    // ReInit runs before position 0 is set, so the position applies to the reinitialised items.
    m_model.ReInit();
    m_model.setCurrentPosition(0);
}

void KvelDocument::setCaption(const QString &caption)
{
    m_caption = caption;
    Q_EMIT captionChanged(caption);
}

void KvelDocument::LoadKvel(const QString &sPath, bool IsReload)
{
    // An empty path is ignored only for an open; a reload always uses the stored document path,
    // whatever sPath holds.
    if (sPath.isEmpty() && !IsReload)
        return;
    const QString path = IsReload ? m_model.sDocPath : sPath;

    // A file that cannot be read is never parsed, so `parsed` keeps its default state and goes
    // through the status checks below.
    const std::optional<QByteArray> bytes = readWholeFile(path);
    KvelFormat::Parsed parsed;
    if (bytes)
        parsed = KvelFormat::parse(*bytes);

    // The version check comes first so that a newer file gets its own message instead of the
    // generic not-legal one.
    if (parsed.status == KvelFormat::Status::VersionTooNew) {
        failLoad(path, IsReload,
                 QStringLiteral("您所打开的 Kvel 文件版本高于当前编辑器所支持的版本！\r\n"
                                "您需要更高版本的 KvelEditor 才能打开该文件"),
                 QStringLiteral("版本不被支持"));
        return;
    }
    if (parsed.status != KvelFormat::Status::Ok) {
        failLoad(path, IsReload,
                 QStringLiteral("文件 ") + quoted(path) + QStringLiteral(" 不是合法的 Kvel 文件！"),
                 kErrorTitle);
        return;
    }
    // A name that is already in the list is refused with a beep, one per name.
    for (int i = 0; i < parsed.refusedNames; ++i)
        Toolkit::instance().beep();
    // Path, items and caption change only after parsing succeeded; names refused above do not stop
    // the load.
    m_model.sDocPath = path;
    m_model.replaceItems(std::move(parsed.items));
    setCaption(FileNameOfPath(path, true));
    Q_EMIT fileLoaded(path);
}

void KvelDocument::failLoad(const QString &path, bool isReload, const QString &text,
                            const QString &title)
{
    // The warning is shown in either case; only for a first open is the model then reset and the
    // caption changed to name the file that failed.
    Toolkit::instance().messageBox(text, MsgStyle::WarningOk, title);
    // A failed reload keeps the user's work: items, path and caption stay.
    if (isReload)
        return;
    setCaption(quoted(FileNameOfPath(path, true)) + QStringLiteral(" 打开失败"));
    m_model.ReInit();
}

int KvelDocument::GetKvelPack(PropertyBag &pb) const
{
    return KvelFormat::fillPack(pb, m_model);
}

bool KvelDocument::KvelCompare(const QString &sPath) const
{
    const std::optional<QByteArray> bytes = readWholeFile(sPath);
    // A byte-for-byte comparison of the file with what saving would write now; a missing or
    // unreadable file counts as different.
    return bytes && *bytes == KvelFormat::pack(m_model);
}

// Returns the path to write, or an empty string with `cancelled` set. A plain save with a known
// path goes straight there with no dialog and no overwrite prompt. Otherwise the global dialog
// gCdlg is used, and when there is none the save counts as cancelled.
QString KvelDocument::chooseSaveTarget(bool isSaveAs, bool &cancelled)
{
    cancelled = false;
    if (!isSaveAs && !m_model.sDocPath.isEmpty())
        return m_model.sDocPath;
    if (!gCdlg) {
        cancelled = true;
        return {};
    }
    // The dialog is pre-filled with the caption as the suggested file name.
    gCdlg->FileName = m_caption;
    gCdlg->ShowSave(m_dialogOwner, clsCdlg::kvelFilter(),
                    isSaveAs ? QStringLiteral("另存为 Kvel 文件") : QStringLiteral("保存 Kvel 文件"));
    // An empty name after ShowSave is taken as the user cancelling the dialog.
    if (gCdlg->FileName.isEmpty()) {
        cancelled = true;
        return {};
    }
    // With filter 1 chosen, AddKvelExtension adjusts the name, so the overwrite check below runs
    // on the final name.
    const QString target =
        gCdlg->rtnFilter == 1 ? AddKvelExtension(gCdlg->FileName) : gCdlg->FileName;
    if (QFileInfo::exists(target)) {
        const int answer = Toolkit::instance().messageBox(
            QStringLiteral("文件 ") + quoted(target) + QStringLiteral(" 已存在，\r\n是否继续？"),
            MsgStyle::QuestionYesNo, kSaveTitle);
        if (answer != MsgAnswer::Yes) {
            cancelled = true;
            return {};
        }
    }
    // The shared dialog's name is cleared only once a target is chosen; every cancel path returns
    // before this line.
    gCdlg->FileName.clear();
    return target;
}

int KvelDocument::SaveKvel(bool IsSaveAs)
{
    bool cancelled = false;
    const QString target = chooseSaveTarget(IsSaveAs, cancelled);
    if (cancelled)
        return 1;
    // The model is packed afresh here, so the file holds exactly the bytes that KvelCompare later
    // compares against.
    const SafeFileWriter::Result written = SafeFileWriter::write(target, KvelFormat::pack(m_model));
    // On failure path and caption stay as they were, and 1 is returned, the same value as a
    // cancel.
    if (!written.ok) {
        Toolkit::instance().messageBox(QStringLiteral("无法保存文件 ") + quoted(target)
                                           + QStringLiteral("：\r\n") + written.error
                                           + QStringLiteral("\r\n磁盘上原有的文件没有改动。"),
                                       MsgStyle::WarningOk, QStringLiteral("保存失败"));
        return 1;
    }
    // After Save As the document follows the new path, so later plain saves and close checks use
    // it.
    m_model.sDocPath = target;
    setCaption(FileNameOfPath(target, true));
    Q_EMIT fileSaved(target);
    return 0;
}

// A saved document whose file has vanished asks whether to close and lose edits. A saved document
// equal to its file closes silently, and so does an unsaved one while the model is pristine.
// Otherwise Yes saves and closes only if the save wrote, No closes without saving, and Cancel
// keeps the window open.
bool KvelDocument::queryClose()
{
    const QString &path = m_model.sDocPath;
    if (!path.isEmpty()) {
        if (!QFileInfo::exists(path)) {
            const int answer = Toolkit::instance().messageBox(
                QStringLiteral("文件 ") + quoted(path)
                    + QStringLiteral(" 已被移动或删除，\r\n现在关闭将失去已编辑的内容，是否继续？"),
                MsgStyle::QuestionYesNo, QStringLiteral("文件未找到"));
            // No save is offered here; Yes closes and drops the edits.
            return answer == MsgAnswer::Yes;
        }
        if (KvelCompare(path))
            return true;
    } else if (m_model.isPristineDefault()) {
        return true;
    }
    const int answer = Toolkit::instance().messageBox(
        QStringLiteral("文件 ") + quoted(m_caption) + QStringLiteral(" 已发生变化，\r\n是否保存文件？"),
        MsgStyle::QuestionYesNoCancel, kSaveTitle);
    // A cancelled or failed save keeps the window open.
    if (answer == MsgAnswer::Yes)
        return SaveKvel(false) == 0;
    return answer == MsgAnswer::No;
}
