#include "document/KvelDocument.h"

#include "document/FsPath.h"
#include "document/KvelFormat.h"
#include "document/KvelPaths.h"
#include "document/SafeFileWriter.h"
#include "document/WholeFile.h"
#include "platform/Toolkit.h"
#include "platform/clsCdlg.h"

#include <new>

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
    if (sPath.isEmpty() && !IsReload)
        return;
    const QString path = IsReload ? m_model.sDocPath : sPath;

    const std::optional<QByteArray> bytes = readWholeFile(path);
    KvelFormat::Parsed parsed;
    if (bytes)
        parsed = KvelFormat::parse(*bytes);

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
    m_model.sDocPath = path;
    m_model.replaceItems(std::move(parsed.items));
    setCaption(FileNameOfPath(path, true));
}

void KvelDocument::failLoad(const QString &path, bool isReload, const QString &text,
                            const QString &title)
{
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
    if (!bytes)
        return false;
    // A file too large for a fresh pack beside it counts as different.
    try {
        return *bytes == KvelFormat::pack(m_model);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

QString KvelDocument::chooseSaveTarget(bool isSaveAs, bool &cancelled)
{
    cancelled = false;
    if (!isSaveAs && !m_model.sDocPath.isEmpty())
        return m_model.sDocPath;
    if (!gCdlg) {
        cancelled = true;
        return {};
    }
    gCdlg->FileName = m_caption;
    gCdlg->ShowSave(m_dialogOwner, clsCdlg::kvelFilter(),
                    isSaveAs ? QStringLiteral("另存为 Kvel 文件") : QStringLiteral("保存 Kvel 文件"));
    if (gCdlg->FileName.isEmpty()) {
        cancelled = true;
        return {};
    }
    const QString target =
        gCdlg->rtnFilter == 1 ? AddKvelExtension(gCdlg->FileName) : gCdlg->FileName;
    if (FsPath::exists(target)) {
        const int answer = Toolkit::instance().messageBox(
            QStringLiteral("文件 ") + quoted(target) + QStringLiteral(" 已存在，\r\n是否继续？"),
            MsgStyle::QuestionYesNo, kSaveTitle);
        if (answer != MsgAnswer::Yes) {
            cancelled = true;
            return {};
        }
    }
    gCdlg->FileName.clear();
    return target;
}

int KvelDocument::SaveKvel(bool IsSaveAs)
{
    bool cancelled = false;
    const QString target = chooseSaveTarget(IsSaveAs, cancelled);
    if (cancelled)
        return 1;
    KvelFormat::TooLong tooLong;
    const QByteArray bytes = KvelFormat::pack(m_model, &tooLong);
    if (tooLong.any()) {
        const SafeFileWriter::Disk disk =
            FsPath::exists(target) ? SafeFileWriter::Disk::Unchanged : SafeFileWriter::Disk::Absent;
        showSaveFailure(target, tooLongReason(tooLong), disk, {});
        return 1;
    }
    const SafeFileWriter::Result written = SafeFileWriter::write(target, bytes);
    if (!written.ok) {
        showSaveFailure(target, written.error, written.disk, written.backupPath);
        return 1;
    }
    m_model.sDocPath = target;
    setCaption(FileNameOfPath(target, true));
    return 0;
}

QString KvelDocument::tooLongReason(const KvelFormat::TooLong &tooLong) const
{
    if (tooLong.item >= m_model.count())
        return QStringLiteral("所有项的名称合起来超过 4 GiB，Kvel 文件的索引存不下");
    const QString name = m_model.name(tooLong.item).left(40);
    return tooLong.inName ? QStringLiteral("第 %1 项的名称超过 4 GiB，Kvel 文件存不下").arg(tooLong.item + 1)
                          : QStringLiteral("项 ") + quoted(name) + QStringLiteral(" 的文本超过 4 GiB，Kvel 文件存不下");
}

// The message says what is on disk now, not what was hoped for.
void KvelDocument::showSaveFailure(const QString &target, const QString &reason, SafeFileWriter::Disk disk,
                                   const QString &backupPath)
{
    QString onDisk;
    switch (disk) {
    case SafeFileWriter::Disk::Unchanged:
        onDisk = QStringLiteral("磁盘上原有的文件没有改动。");
        break;
    case SafeFileWriter::Disk::Absent:
        onDisk = QStringLiteral("磁盘上没有这个文件，也没有写入任何内容。");
        break;
    case SafeFileWriter::Disk::Replaced:
        onDisk = QStringLiteral("新的内容已写入该文件，但写入后的检查没有通过，请核对磁盘上的文件。");
        break;
    case SafeFileWriter::Disk::Damaged:
        onDisk = QStringLiteral("该文件已不是原有的内容。");
        break;
    }
    if (!backupPath.isEmpty())
        onDisk += QStringLiteral("原有的内容保存在 ") + quoted(backupPath) + QStringLiteral(" 中。");
    Toolkit::instance().messageBox(QStringLiteral("无法保存文件 ") + quoted(target) + QStringLiteral("：\r\n") + reason
                                       + QStringLiteral("\r\n") + onDisk,
                                   MsgStyle::WarningOk, QStringLiteral("保存失败"));
}

bool KvelDocument::queryClose()
{
    const QString &path = m_model.sDocPath;
    if (!path.isEmpty()) {
        if (!FsPath::exists(path)) {
            const int answer = Toolkit::instance().messageBox(
                QStringLiteral("文件 ") + quoted(path)
                    + QStringLiteral(" 已被移动或删除，\r\n现在关闭将失去已编辑的内容，是否继续？"),
                MsgStyle::QuestionYesNo, QStringLiteral("文件未找到"));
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
    if (answer == MsgAnswer::Yes)
        return SaveKvel(false) == 0;
    return answer == MsgAnswer::No;
}
