/*
 * Links one ItemModel to a file path, a caption, an unsaved flag and a DiskWatcher. Loading reads
 * and parses the whole file and replaces every item. Saving packs the model and writes it with
 * SafeFileWriter. Every successful load or save ends in becameFile, which clears the unsaved flag
 * and watches that path. Every question to the user goes through m_prompts. A change on disk
 * reaches answerChangeOnDisk, which may reload.
 */
#include "core/KvelDocument.h"

#include "core/KvelFormat.h"
#include "core/KvelPaths.h"
#include "core/SafeFileWriter.h"
#include "core/WholeFile.h"

#include <QFileInfo>

namespace {

const QString kErrorTitle = QStringLiteral("错误");
const QString kSaveTitle = QStringLiteral("保存文件");
const QString kChangedTitle = QStringLiteral("文件已被修改");

QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}

} // namespace

KvelDocument::KvelDocument(DocumentPrompts prompts, QObject *parent)
    : QObject(parent)
    , m_prompts(prompts)
    , m_model(prompts.clock)
{
    connect(&m_model, &ItemModel::refused, this, [this] { m_prompts.beeper.beep(); });
    connect(&m_model, &ItemModel::contentChanged, this, [this] { m_unsaved = true; });
    connect(&m_diskWatcher, &DiskWatcher::changedOnDisk, this, &KvelDocument::answerChangeOnDisk);
    // ItemModel::reset leaves no item current, so the first item is made current here.
    reset();
    m_model.setCurrentPosition(0);
}

void KvelDocument::reset()
{
    m_path.clear();
    m_model.reset();
    m_diskWatcher.watch({});
    m_unsaved = false;
}

// The document holds exactly the file at `path` now.
void KvelDocument::becameFile(const QString &path)
{
    m_unsaved = false;
    m_diskWatcher.watch(path);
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
    // An empty path is turned down without any message.
    return !path.isEmpty() && loadFrom(path, false);
}

bool KvelDocument::reload()
{
    return !m_path.isEmpty() && loadFrom(m_path, true);
}

bool KvelDocument::loadFrom(const QString &path, bool isReload)
{
    // If the read fails, parse is skipped and parsed keeps its default status for the checks
    // below.
    const std::optional<QByteArray> bytes = readWholeFile(path);
    KvelFormat::Parsed parsed;
    if (bytes)
        parsed = KvelFormat::parse(*bytes);

    if (parsed.status == KvelFormat::Status::VersionTooNew) {
        failLoad(path, isReload,
                 QStringLiteral("您所打开的 Kvel 文件版本高于当前编辑器所支持的版本！\r\n"
                                "您需要更高版本的 KvelEditor 才能打开该文件"),
                 QStringLiteral("版本不被支持"));
        return false;
    }
    if (parsed.status != KvelFormat::Status::Ok) {
        failLoad(path, isReload,
                 QStringLiteral("文件 ") + quoted(path) + QStringLiteral(" 不是合法的 Kvel 文件！"),
                 kErrorTitle);
        return false;
    }
    // A name that is already in the list is refused with a beep, one per name.
    for (int i = 0; i < parsed.refusedNames; ++i)
        m_prompts.beeper.beep();
    // becameFile runs after replaceItems, so any change notice raised while the items are replaced
    // does not leave the document marked unsaved.
    m_path = path;
    m_model.replaceItems(std::move(parsed.items));
    setCaption(KvelPaths::fileNameOf(path));
    becameFile(path);
    Q_EMIT fileLoaded(path);
    return true;
}

void KvelDocument::failLoad(const QString &path, bool isReload, const QString &text,
                            const QString &title)
{
    ask(text, MessageStyle::WarningOk, title);
    // A failed reload keeps the user's work: items, path and caption stay.
    if (isReload)
        return;
    // The caption is set before reset(), which does not touch it, so the failure text stays shown
    // over the default document.
    setCaption(quoted(KvelPaths::fileNameOf(path)) + QStringLiteral(" 打开失败"));
    reset();
}

QByteArray KvelDocument::pack() const
{
    return KvelFormat::pack(m_model);
}

bool KvelDocument::matchesFile(const QString &path) const
{
    const std::optional<QByteArray> bytes = readWholeFile(path);
    // Compares the whole file with a fresh pack. A byte-identical file counts as saved, whatever
    // m_unsaved says.
    return bytes && *bytes == pack();
}

std::optional<QString> KvelDocument::chooseSaveTarget(SaveMode mode)
{
    // Only ToOwnPath with a known path skips the dialog; the current caption is offered as the
    // name.
    if (mode == SaveMode::ToOwnPath && !m_path.isEmpty())
        return m_path;
    const std::optional<SaveChoice> choice = m_prompts.saveTarget.askSaveTarget(
        mode == SaveMode::AskForPath ? QStringLiteral("另存为 Kvel 文件") : QStringLiteral("保存 Kvel 文件"),
        m_caption);
    if (!choice || choice->path.isEmpty())
        return std::nullopt;
    // The extension is added only when the Kvel file type was chosen.
    const QString target = choice->kvelTypeChosen ? KvelPaths::withKvelExtension(choice->path) : choice->path;
    if (QFileInfo::exists(target)) {
        const MessageAnswer answer =
            ask(QStringLiteral("文件 ") + quoted(target) + QStringLiteral(" 已存在，\r\n是否继续？"),
                MessageStyle::QuestionYesNo, kSaveTitle);
        if (answer != MessageAnswer::Yes)
            return std::nullopt;
    }
    return target;
}

bool KvelDocument::save(SaveMode mode)
{
    const std::optional<QString> target = chooseSaveTarget(mode);
    // The own-path check runs only when the target is the current file. A different existing file
    // was already confirmed in chooseSaveTarget.
    if (!target || (*target == m_path && !confirmOverwriteOutsideChange(*target)))
        return false;
    const SafeFileWriter::Result written = SafeFileWriter::write(*target, pack());
    // On failure, m_path, the caption and the watch stay as they were.
    if (!written.ok) {
        ask(QStringLiteral("无法保存文件 ") + quoted(*target) + QStringLiteral("：\r\n") + written.error
                + QStringLiteral("\r\n磁盘上原有的文件没有改动。"),
            MessageStyle::WarningOk, QStringLiteral("保存失败"));
        return false;
    }
    m_path = *target;
    setCaption(KvelPaths::fileNameOf(*target));
    becameFile(*target);
    Q_EMIT fileSaved(*target);
    return true;
}

bool KvelDocument::queryClose()
{
    const QString &path = m_path;
    // m_unsaved is not consulted here. Closing is allowed without a question when the file still
    // exists and matches a fresh pack, or when there is no path and the model is the pristine
    // default.
    if (!path.isEmpty()) {
        if (!QFileInfo::exists(path)) {
            const MessageAnswer answer =
                ask(QStringLiteral("文件 ") + quoted(path)
                        + QStringLiteral(" 已被移动或删除，\r\n现在关闭将失去已编辑的内容，是否继续？"),
                    MessageStyle::QuestionYesNo, QStringLiteral("文件未找到"));
            return answer == MessageAnswer::Yes;
        }
        if (matchesFile(path))
            return true;
    } else if (m_model.isPristineDefault()) {
        return true;
    }
    const MessageAnswer answer =
        ask(QStringLiteral("文件 ") + quoted(m_caption) + QStringLiteral(" 已发生变化，\r\n是否保存文件？"),
            MessageStyle::QuestionYesNoCancel, kSaveTitle);
    if (answer == MessageAnswer::Yes)
        return save();
    return answer == MessageAnswer::No;
}

void KvelDocument::restore(const QString &path, const QString &caption, KvelFormat::Items items, int currentPosition)
{
    m_model.replaceItems(std::move(items));
    m_path = path;
    m_model.setCurrentPosition(currentPosition);
    setCaption(caption);
    // Watched as the file is now: changes from here on are reported.
    m_diskWatcher.watch(path);
    // The restored items need not match the file, so the document counts as unsaved.
    m_unsaved = true;
}

// Our save would replace what another program wrote since the last load or
// save (or bring back a file it deleted): the user decides first.
bool KvelDocument::confirmOverwriteOutsideChange(const QString &path)
{
    // There is no question when the watcher follows another file or nothing changed since its
    // stamp. Paths are compared in absolute form.
    if (m_diskWatcher.path() != QFileInfo(path).absoluteFilePath() || !m_diskWatcher.hasChangedSinceStamp())
        return true;
    const QString text = QFileInfo::exists(path)
        ? QStringLiteral("文件 ") + quoted(path)
              + QStringLiteral(" 已被其他程序修改，\r\n保存将覆盖其他程序所做的修改，是否继续？")
        : QStringLiteral("文件 ") + quoted(path)
              + QStringLiteral(" 已被其他程序移动或删除，\r\n是否仍保存到原来的位置？");
    return ask(text, MessageStyle::WarningYesNo, kSaveTitle) == MessageAnswer::Yes;
}

void KvelDocument::answerChangeOnDisk(const QString &path, bool exists)
{
    // While a question is open, further change notices are dropped, not queued.
    if (m_askingAboutDisk)
        return;
    m_askingAboutDisk = true;
    // This is captured before the flag is forced on, so the discard question below is asked only
    // for real edits.
    const bool hadEdits = m_unsaved;
    m_unsaved = true; // the editor no longer holds what the file holds
    if (!exists) {
        ask(QStringLiteral("文件 ") + quoted(path)
                + QStringLiteral(" 已被其他程序移动或删除。\r\n编辑器中的内容仍在，保存将重新写入该文件。"),
            MessageStyle::WarningOk, kChangedTitle);
    } else if (m_prompts.fileChanged.askFileChanged(QStringLiteral("文件 ") + quoted(path)
                                                        + QStringLiteral(" 已被其他程序修改。"),
                                                    kChangedTitle)
               == FileChangedAnswer::Reload) {
        // Without earlier edits, the || short-circuits and the reload happens without asking.
        const bool dropEdits = !hadEdits
                               || ask(QStringLiteral("重新载入将丢弃您对 ") + quoted(m_caption)
                                          + QStringLiteral(" 所做的未保存修改，是否继续？"),
                                      MessageStyle::WarningYesNo, QStringLiteral("重新载入"))
                                      == MessageAnswer::Yes;
        if (dropEdits)
            reload();
    }
    m_askingAboutDisk = false;
}
