// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/document/KvelDocument.h"

#include "core/files/FsPath.h"
#include "core/items/ItemNames.h"
#include "core/document/KvelFormat.h"
#include "core/document/KvelPaths.h"
#include "core/files/SafeFileWriter.h"
#include "core/files/SystemError.h"
#include "core/files/WholeFile.h"

#include <QFileInfo>
#include <QLocale>
#include <QScopedValueRollback>
#include <cerrno>
#include <new>

namespace {

const QString ErrorTitle = QStringLiteral("错误");
const QString SaveTitle = QStringLiteral("保存文件");
const QString ChangedTitle = QStringLiteral("文件已被修改");

// 40000 → "40,000", as the messages write counts.
QString groupedNumber(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}

bool sameBytes(const ByteChain &a, const ByteChain &b)
{
    if (a.size() != b.size())
        return false;
    ByteChain::Comparer comparer(a);
    for (const QByteArrayView piece : b.pieces())
        if (!comparer.next(piece))
            return false;
    return comparer.equal();
}

} // namespace

KvelDocument::KvelDocument(DocumentPrompts prompts, QObject *parent)
    : KvelDocument(prompts, std::make_shared<DiskWatchHub>(), parent)
{
}

KvelDocument::KvelDocument(DocumentPrompts prompts, std::shared_ptr<DiskWatchHub> watches, QObject *parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_model(prompts.clock)
    , m_diskWatcher(std::move(watches))
{
    connect(&m_model, &ItemModel::refused, this, [this] { m_prompts.beeper.beep(); });
    connect(&m_model, &ItemModel::nameTooLong, this, [this](qsizetype length) {
        ask(QStringLiteral("项名称最多 %1 个字符，这个名称有 %2 个字符。")
                .arg(groupedNumber(ItemNames::MaxNameLength), groupedNumber(length)),
            MessageStyle::WarningOk, QStringLiteral("重命名"));
    });
    connect(&m_model, &ItemModel::contentChanged, this, [this] { setModified(true); });
    connect(&m_diskWatcher, &DiskWatcher::changedOnDisk, this, &KvelDocument::answerChangeOnDisk);
    reset();
    m_model.setCurrentPosition(0);
}

void KvelDocument::reset()
{
    m_path.clear();
    m_throughLink = false;
    m_failedFileName.clear();
    m_restoredOver.reset();
    m_model.reset();
    m_diskWatcher.watch({});
    m_baseline = KvelFormat::packChain(m_model);
    setModified(false);
}

// The document holds exactly the file at `path` now, whose bytes are these.
void KvelDocument::becameFile(const QString &path, ByteChain bytes)
{
    m_baseline = std::move(bytes);
    m_failedFileName.clear();
    m_savedElsewhere = {};
    m_versionKeptOver.clear();
    m_restoredOver.reset();
    m_throughLink = FsPath::isSymlink(path);
    setModified(false);
    m_diskWatcher.watch(path);
}

void KvelDocument::setModified(bool modified)
{
    if (modified == m_modified)
        return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

bool KvelDocument::hasUnsavedEdits()
{
    if (!m_modified)
        return false;
    try {
        if (!sameBytes(KvelFormat::packChain(m_model), m_baseline))
            return true;
    } catch (const std::bad_alloc &) {
        return true;
    }
    setModified(false); // every change was taken back
    return false;
}

MessageAnswer KvelDocument::ask(const QString &text, MessageStyle style, const QString &title)
{
    return m_prompts.messages.showMessage(text, style, title);
}

void KvelDocument::setCaption(const QString &caption)
{
    m_caption = caption;
    Q_EMIT captionChanged(caption);
}

bool KvelDocument::load(const QString &path)
{
    return !path.isEmpty() && loadFrom(path, false);
}

bool KvelDocument::reload()
{
    return !m_path.isEmpty() && loadFrom(m_path, true);
}

bool KvelDocument::loadFrom(const QString &path, bool isReload)
{
    // The items keep slices of these bytes: the file's bytes are the store.
    int error = 0;
    const std::optional<QByteArray> bytes = KvelFormat::readFile(path, nullptr, &error);
    if (!bytes && error != 0)
        return failLoad(path, isReload, readFailure(path, error), ErrorTitle);
    KvelFormat::Stored parsed;
    if (bytes)
        parsed = KvelFormat::parseStored(*bytes);

    if (parsed.status == KvelFormat::Status::VersionTooNew)
        return failLoad(path, isReload,
                        QStringLiteral("您所打开的 Kvel 文件版本高于当前编辑器所支持的版本！\r\n"
                                       "您需要更高版本的 KvelEditor 才能打开该文件"),
                        QStringLiteral("版本不被支持"));
    if (parsed.status != KvelFormat::Status::Ok)
        return failLoad(path, isReload,
                        QStringLiteral("文件 ") + quoted(path) + QStringLiteral(" 不是合法的 Kvel 文件！"), ErrorTitle);
    // The reader keeps the first of two equal names; one beep tells the user
    // the file listed more than the window shows, however many it dropped.
    if (parsed.refusedNames > 0)
        m_prompts.beeper.beep();
    const QString shownName = isReload ? m_model.currentName() : QString();
    if (isReload)
        Q_EMIT aboutToReload();
    m_path = path;
    m_model.replaceItems(std::move(parsed.items));
    if (!shownName.isEmpty())
        makeCurrentByName(shownName);
    setCaption(KvelPaths::fileNameOf(path));
    becameFile(path, ByteChain(*bytes));
    Q_EMIT fileLoaded(path);
    return true;
}

void KvelDocument::makeCurrentByName(const QString &name)
{
    if (!m_model.contains(name))
        return;
    for (int i = 0; i < m_model.count(); ++i)
        if (m_model.name(i) == name)
            return m_model.setCurrentPosition(i);
}

// The system refused to open or read the file. A file that is there but is
// no regular file, or too large, gets the not-legal message instead.
QString KvelDocument::readFailure(const QString &path, int error) const
{
    if (error == ENOENT)
        return QStringLiteral("找不到文件 ") + quoted(path) + QStringLiteral("。");
    if (error == EACCES || error == EPERM)
        return QStringLiteral("没有权限读取文件 ") + quoted(path) + QStringLiteral("。");
    return QStringLiteral("无法读取文件 ") + quoted(path) + QStringLiteral("：") + systemErrorText(error);
}

// The file was not loaded. A backup that an interrupted save left beside it
// (the only copy of its old bytes) is named and offered; true when it was
// opened instead.
bool KvelDocument::failLoad(const QString &path, bool isReload, const QString &text, const QString &title)
{
    // A failed reload keeps the user's work: items, path and caption stay.
    if (isReload) {
        ask(text, MessageStyle::WarningOk, title);
        return false;
    }
    const QString backup = SafeFileWriter::leftBackupsOf(path).value(0);
    bool openBackup = false;
    if (backup.isEmpty())
        ask(text, MessageStyle::WarningOk, title);
    else
        openBackup = ask(text + QStringLiteral("\r\n一次没有完成的保存在同一文件夹中留下了备份 ") + quoted(backup)
                             + QStringLiteral("，其中是那次保存之前的内容。\r\n是否打开这个备份？"),
                         MessageStyle::QuestionYesNo, title)
            == MessageAnswer::Yes;
    setCaption(quoted(KvelPaths::fileNameOf(path)) + QStringLiteral(" 打开失败"));
    reset();
    m_failedFileName = KvelPaths::fileNameOf(path);
    return openBackup && standInWithBackup(path, backup);
}

// The backup's items take the damaged file's place in the window: the
// document is that file's, differing from its damaged bytes, so closing
// asks and a save puts the old items back where they belong (and then
// removes the backup as a left-over of a completed save).
bool KvelDocument::standInWithBackup(const QString &damaged, const QString &backup)
{
    int error = 0;
    const std::optional<QByteArray> bytes = KvelFormat::readFile(backup, nullptr, &error);
    KvelFormat::Stored parsed;
    if (bytes)
        parsed = KvelFormat::parseStored(*bytes);
    if (parsed.status != KvelFormat::Status::Ok) {
        ask(QStringLiteral("备份 ") + quoted(backup) + QStringLiteral(" 也无法打开。"), MessageStyle::WarningOk,
            ErrorTitle);
        return false;
    }
    // The texts are not in the damaged file: a recovery record keeps them whole.
    for (StoredItem &item : parsed.items)
        item.origin.clear();
    m_path = damaged;
    m_model.replaceItems(std::move(parsed.items));
    setCaption(KvelPaths::fileNameOf(damaged));
    becameFile(damaged, ByteChain(readWholeFile(damaged).value_or(QByteArray())));
    setModified(true);
    Q_EMIT fileLoaded(damaged);
    return true;
}

QByteArray KvelDocument::pack() const
{
    return KvelFormat::pack(m_model);
}

bool KvelDocument::matchesFile(const QString &path) const
{
    // The file is read a piece at a time against a pack that borrows the
    // loaded texts, so neither is held whole a second time.
    try {
        return fileEquals(path, KvelFormat::packChain(m_model)).value_or(false);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

std::optional<QString> KvelDocument::chooseSaveTarget(SaveMode mode)
{
    if (mode == SaveMode::ToOwnPath && !m_path.isEmpty())
        return m_path;
    const std::optional<SaveChoice> choice = m_prompts.saveTarget.askSaveTarget(
        mode == SaveMode::AskForPath ? QStringLiteral("另存为 Kvel 文件") : QStringLiteral("保存 Kvel 文件"),
        KvelPaths::offeredName(m_path, m_failedFileName.isEmpty() ? m_caption : m_failedFileName));
    if (!choice || choice->path.isEmpty())
        return std::nullopt;
    const QString target = choice->kvelTypeChosen ? KvelPaths::withKvelExtension(choice->path) : choice->path;
    if (FsPath::exists(target)) {
        const MessageAnswer answer =
            ask(QStringLiteral("文件 ") + quoted(target) + QStringLiteral(" 已存在，\r\n是否继续？"),
                MessageStyle::QuestionYesNo, SaveTitle);
        if (answer != MessageAnswer::Yes)
            return std::nullopt;
    }
    return target;
}

bool KvelDocument::save(SaveMode mode)
{
    // The save's questions say what became of the file; the watcher's
    // notice of a change made while one is open opens no other over it.
    const QScopedValueRollback<bool> oneQuestion(m_askingAboutDisk, true);
    const std::optional<QString> target = chooseSaveTarget(mode);
    if (!target)
        return false;
    // What the questions below judge; a change after this look is one the
    // user was not asked about, and the writer keeps the new bytes aside.
    const FileStamp found = FileStamp::of(*target);
    if (*target == m_path) {
        const bool confirmed = m_restoredOver ? confirmFirstSaveOfRestored(*target, mode == SaveMode::AskForPath)
                                              : confirmOverwriteOutsideChange(*target);
        if (!confirmed)
            return false;
    }
    KvelFormat::TooLong tooLong;
    ByteChain bytes = KvelFormat::packChain(m_model, &tooLong);
    const QString refusal = tooLong.any() ? tooLongReason(tooLong) : nameOverLimitReason();
    if (!refusal.isEmpty()) {
        const SafeFileWriter::Disk disk =
            FsPath::exists(*target) ? SafeFileWriter::Disk::Unchanged : SafeFileWriter::Disk::Absent;
        showSaveFailure(*target, refusal, disk, {});
        return false;
    }
    // The document read this very file whole (or wrote it): backups that
    // killed saves left beside it hold nothing it did not.
    const bool replacesOwnWholeFile = *target == m_path && m_baseline.size() > 0;
    // Its own file goes where it was at the last load or save: through the
    // link it was opened by, or in place of a link put there since.
    const SafeFileWriter::Links links =
        *target == m_path && !m_throughLink ? SafeFileWriter::Links::Replace : SafeFileWriter::Links::Follow;
    SafeFileWriter::Result written = SafeFileWriter::write(*target, bytes, links, found);
    if (written.disk == SafeFileWriter::Disk::ChangedMeanwhile)
        written = answerChangeDuringSave(*target, written, links);
    if (!written.ok) {
        if (written.disk != SafeFileWriter::Disk::ChangedMeanwhile)
            showSaveFailure(*target, written.error, written.disk, written.backupPath);
        return false;
    }
    if (replacesOwnWholeFile)
        SafeFileWriter::removeLeftBackupsOf(*target);
    m_path = *target;
    setCaption(KvelPaths::fileNameOf(*target));
    becameFile(*target, std::move(bytes));
    Q_EMIT fileSaved(*target);
    return true;
}

// Another program wrote the file while the save was under way: its version
// is there and ours is kept beside it, until the user picks one.
SafeFileWriter::Result KvelDocument::answerChangeDuringSave(const QString &target,
                                                            const SafeFileWriter::Result &written,
                                                            SafeFileWriter::Links links)
{
    const QString changed = QStringLiteral("文件 ") + quoted(target) + QStringLiteral(" 在保存期间已被其他程序修改，");
    if (written.keptPath.isEmpty()) {
        ask(changed + QStringLiteral("没有写入任何内容。\r\n其他程序的版本仍在，编辑器中的内容也仍在。"),
            MessageStyle::WarningOk, SaveTitle);
        return written;
    }
    const QString text = changed + QStringLiteral("其他程序的版本仍在。\r\n您要保存的内容已写入 ")
        + quoted(written.keptPath) + QStringLiteral("。\r\n是否用您的内容替换其他程序所做的修改？");
    if (ask(text, MessageStyle::WarningYesNo, SaveTitle) != MessageAnswer::Yes)
        return written;
    const SafeFileWriter::Result replaced = SafeFileWriter::replaceWithKept(written.keptPath, target, links);
    if (!replaced.ok)
        showSaveFailure(target, replaced.error, replaced.disk, {});
    return replaced;
}

// Names come whole from anywhere (a file written elsewhere, say); one
// longer than the editor makes is never written, cut or whole.
QString KvelDocument::nameOverLimitReason() const
{
    for (int i = 0; i < m_model.count(); ++i)
        if (!ItemNames::fitsLength(m_model.name(i)))
            return QStringLiteral("第 %1 项的名称有 %2 个字符，超过了 %3 个字符的上限，请先改一个短些的名称")
                .arg(i + 1)
                .arg(groupedNumber(m_model.name(i).size()), groupedNumber(ItemNames::MaxNameLength));
    return {};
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
    case SafeFileWriter::Disk::ChangedMeanwhile:
        onDisk = QStringLiteral("其他程序所写的版本没有改动。");
        break;
    }
    if (!backupPath.isEmpty())
        onDisk += QStringLiteral("原有的内容保存在 ") + quoted(backupPath) + QStringLiteral(" 中。");
    ask(QStringLiteral("无法保存文件 ") + quoted(target) + QStringLiteral("：\r\n") + reason + QStringLiteral("\r\n")
            + onDisk,
        MessageStyle::WarningOk, QStringLiteral("保存失败"));
}

// Nothing to lose, nothing to ask: also when the file changed or went.
bool KvelDocument::queryClose()
{
    if (!hasUnsavedEdits())
        return true;
    if (!m_path.isEmpty() && !FsPath::exists(m_path)) {
        const MessageAnswer answer =
            ask(QStringLiteral("文件 ") + quoted(m_path)
                    + QStringLiteral(" 已被移动或删除，\r\n现在关闭将失去已编辑的内容，是否继续？"),
                MessageStyle::QuestionYesNo, QStringLiteral("文件未找到"));
        return answer == MessageAnswer::Yes;
    }
    const MessageAnswer answer =
        ask(QStringLiteral("文件 ") + quoted(m_caption) + QStringLiteral(" 已发生变化，\r\n是否保存文件？"),
            MessageStyle::QuestionYesNoCancel, SaveTitle);
    if (answer == MessageAnswer::Yes)
        return save();
    return answer == MessageAnswer::No;
}

void KvelDocument::restore(const QString &path, const QString &caption, KvelFormat::Items items, int currentPosition,
                           const QStringList &origins, bool recordNamesFile,
                           const std::optional<FileStamp> &fileFoundAsRecorded)
{
    std::vector<StoredItem> restored;
    restored.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        restored.push_back(StoredItem{items[i].first, std::make_unique<ItemText>(std::move(items[i].second)),
                                      origins.value(qsizetype(i))});
    m_model.replaceItems(std::move(restored));
    m_path = path;
    m_throughLink = FsPath::isSymlink(path);
    m_model.setCurrentPosition(currentPosition);
    setCaption(caption);
    // Watched as the file is now: changes from here on are reported.
    m_diskWatcher.watch(path);
    m_baseline = {}; // nothing loaded: it always differs
    m_restoredOver = RecordedFile{recordNamesFile, fileFoundAsRecorded};
    setModified(true);
}

// The file at a restored document's path was never loaded by it: it is
// replaced without a question only when it is still exactly the version the
// record was made against, and never when it is no Kvel file.
bool KvelDocument::confirmFirstSaveOfRestored(const QString &path, bool replaceAsked)
{
    const FileStamp now = FileStamp::of(path);
    if (!now.exists)
        return !m_restoredOver->named || askOverwriteOutsideChange(path, false);
    const std::optional<QByteArray> bytes = readWholeFile(path);
    const KvelFormat::Status status = bytes ? KvelFormat::parseStored(*bytes).status : KvelFormat::Status::NotLegal;
    if (status == KvelFormat::Status::NotLegal)
        return replaceAsked
            || ask(QStringLiteral("文件 ") + quoted(path) + QStringLiteral(" 已存在，\r\n是否继续？"),
                   MessageStyle::QuestionYesNo, SaveTitle)
            == MessageAnswer::Yes;
    if (status == KvelFormat::Status::Ok && m_restoredOver->foundAs && now == *m_restoredOver->foundAs)
        return true;
    return askOverwriteOutsideChange(path, true);
}

// Our save would replace what another program wrote since the last load or
// save (or bring back a file it deleted): the user decides first.
bool KvelDocument::confirmOverwriteOutsideChange(const QString &path)
{
    if (becameLink())
        return ask(QStringLiteral("文件 ") + quoted(path) + linkChangeText()
                       + QStringLiteral("，\r\n保存将用普通文件替换这个链接，不会写入 ")
                       + quoted(FsPath::linkTarget(path)) + QStringLiteral("，是否继续？"),
                   MessageStyle::WarningYesNo, SaveTitle)
            == MessageAnswer::Yes;
    if (m_diskWatcher.path() != FsPath::absolute(path) || !m_diskWatcher.hasChangedSinceStamp())
        return true;
    const bool exists = FsPath::exists(path);
    if (exists && fileHoldsWhatWasLoaded(path))
        return true;
    return askOverwriteOutsideChange(path, exists);
}

bool KvelDocument::askOverwriteOutsideChange(const QString &path, bool exists)
{
    const QString text = !exists ? QStringLiteral("文件 ") + quoted(path)
            + QStringLiteral(" 已被其他程序移动或删除，\r\n是否仍保存到原来的位置？")
        : changedByAnotherWindow() ? QStringLiteral("文件 ") + quoted(path)
            + QStringLiteral(" 已在另一个窗口中保存，\r\n保存将覆盖另一个窗口所保存的内容，是否继续？")
                                   : QStringLiteral("文件 ") + quoted(path)
            + QStringLiteral(" 已被其他程序修改，\r\n保存将覆盖其他程序所做的修改，是否继续？");
    return ask(text, MessageStyle::WarningYesNo, SaveTitle) == MessageAnswer::Yes;
}

bool KvelDocument::userAgreesToDropEdits()
{
    return ask(QStringLiteral("重新载入将丢弃您对 ") + quoted(m_caption)
                   + QStringLiteral(" 所做的未保存修改，是否继续？"),
               MessageStyle::WarningYesNo, QStringLiteral("重新载入"))
        == MessageAnswer::Yes;
}

bool KvelDocument::reloadAskingFirst()
{
    if (m_path.isEmpty() || (hasUnsavedEdits() && !userAgreesToDropEdits()))
        return false;
    return reload();
}

void KvelDocument::noteSavedElsewhere()
{
    if (m_path.isEmpty())
        return;
    m_savedElsewhere = FileStamp::of(m_path);
    m_diskWatcher.check();
}

bool KvelDocument::changedByAnotherWindow() const
{
    return m_savedElsewhere.exists && FileStamp::of(m_path) == m_savedElsewhere;
}

// A new time on the same bytes (touch, a copy of the same file) is no
// change. Sizes are compared first; only a file of the same size is read,
// a megabyte at a time, as the close check used to.
bool KvelDocument::isVersionKeptOver(const QString &path) const
{
    return !m_versionKeptOver.isEmpty() && fileDigest(path) == m_versionKeptOver;
}

bool KvelDocument::fileHoldsWhatWasLoaded(const QString &path)
{
    if (!fileEquals(path, m_baseline).value_or(false))
        return false;
    m_diskWatcher.acceptCurrent();
    return true;
}

// A document without unsaved edits follows its file silently (keeping its
// current item); one with edits asks, naming who changed the file.
void KvelDocument::answerChangeOnDisk(const QString &path, bool exists)
{
    if (m_askingAboutDisk)
        return;
    m_askingAboutDisk = true;
    if (!exists) {
        ask(QStringLiteral("文件 ") + quoted(path)
                + QStringLiteral(" 已被其他程序移动或删除。\r\n编辑器中的内容仍在，保存将重新写入该文件。"),
            MessageStyle::WarningOk, ChangedTitle);
    } else if (fileHoldsWhatWasLoaded(path) || isVersionKeptOver(path)) {
        // only its time changed, or the user already chose their own version
        // over these very bytes
        m_diskWatcher.acceptCurrent();
    } else if (becameLink()) {
        // Another file now stands behind the name: never read in silently.
        askAboutChange(
            QStringLiteral("文件 ") + quoted(path) + linkChangeText() + QStringLiteral("。\r\n重新载入将读入 ")
            + quoted(FsPath::linkTarget(path)) + QStringLiteral(" 的内容")
            + (hasUnsavedEdits()
                   ? QStringLiteral("，并丢弃您对 ") + quoted(m_caption) + QStringLiteral(" 所做的未保存修改。")
                   : QStringLiteral("。")));
    } else if (!hasUnsavedEdits() || matchesFile(path)) {
        reload();
    } else {
        const QString cause = changedByAnotherWindow() ? QStringLiteral(" 已在另一个窗口中保存。")
                                                       : QStringLiteral(" 已被其他程序修改。");
        askAboutChange(QStringLiteral("文件 ") + quoted(path) + cause + QStringLiteral("\r\n重新载入将丢弃您对 ")
                       + quoted(m_caption) + QStringLiteral(" 所做的未保存修改。"));
    }
    m_askingAboutDisk = false;
}

void KvelDocument::askAboutChange(const QString &text)
{
    if (m_prompts.fileChanged.askFileChanged(text, ChangedTitle) == FileChangedAnswer::Reload)
        reload();
    else
        m_versionKeptOver = fileDigest(m_path).value_or(QByteArray());
}

// The document's file was a regular file at the last load or save, and its
// name is a symlink now: what the link leads to is another file.
bool KvelDocument::becameLink() const
{
    return !m_path.isEmpty() && !m_throughLink && FsPath::isSymlink(m_path);
}

QString KvelDocument::linkChangeText() const
{
    return QStringLiteral(" 已被其他程序换成指向 ") + quoted(FsPath::linkTarget(m_path)) + QStringLiteral(" 的链接");
}
