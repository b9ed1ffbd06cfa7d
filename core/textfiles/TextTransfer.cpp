// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/textfiles/TextTransfer.h"

#include "core/items/ItemText.h"
#include "core/files/SafeFileWriter.h"

namespace TextTransfer {

TextFileCodec::Decoded importFile(ItemText &item, const QString &path)
{
    TextFileCodec::Decoded decoded = TextFileCodec::readTextFile(path);
    // The item is touched only on success, so a refused file leaves it as it was, and the reason
    // travels back in the returned Decoded.
    if (decoded.ok())
        item.replaceAll(*decoded.text);
    return decoded;
}

QString importFailedMessage(const QString &path, const QString &reason)
{
    // The parts are joined with \r\n: the path line, then the reason on its own line, then the
    // closing sentence.
    return QStringLiteral("无法导入文件 \"") + path + QStringLiteral("\"：\r\n") + reason
        + QStringLiteral("\r\n当前项的内容没有改动。");
}

QString importFailedTitle()
{
    return QStringLiteral("导入失败");
}

QString importDialogTitle()
{
    return QStringLiteral("导入文本文件");
}

QList<FileFilter> textFileFilters()
{
    return {{QStringLiteral("文本文件 (*.txt)"), QStringLiteral("*.txt")},
            {QStringLiteral("所有文件 (*.*)"), QStringLiteral("*.*")}};
}

namespace {

Result exportResult(const SafeFileWriter::Result &written)
{
    // A non-empty keptPath means the target was left in place and the text went to another file.
    // That is reported as a failure whose message names that file, whatever written.ok says.
    if (!written.keptPath.isEmpty())
        return Result{false,
                      written.error + QStringLiteral("，它的版本没有被替换；导出的文字保存在 \"") + written.keptPath
                          + QStringLiteral("\" 中")};
    return Result{written.ok, written.error};
}

} // namespace

Result exportItemText(const QString &text, const QString &path)
{
    // toUtf8 writes no byte-order mark.
    return exportResult(SafeFileWriter::write(path, text.toUtf8()));
}

Result exportItemText(const ItemText &text, const QString &path)
{
    ByteChain bytes;
    // The pieces are appended to the chain as they stand, with no joined QString in between.
    text.appendTo(bytes);
    return exportResult(SafeFileWriter::write(path, bytes));
}

QString defaultFileName(const QString &itemName)
{
    static constexpr QStringView Refused = u"/\\:*?\"<>|";
    QString name = itemName;
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control || Refused.contains(c))
            c = u'_';
    }
    // Trimming comes after the replacement, so a trailing tab becomes a kept "_" while spaces go:
    // " a\t" becomes "a_.txt".
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("未命名");
    return name + QStringLiteral(".txt");
}

QString addTextExtension(const QString &name)
{
    // "notes.TXT" stays as it is; "notes.md" becomes "notes.md.txt".
    return name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".txt");
}

QString exportDialogTitle()
{
    return QStringLiteral("导出到文本文件");
}

QString overwriteQuestion(const QString &path)
{
    return QStringLiteral("文件 \"") + path + QStringLiteral("\" 已存在，\r\n是否继续？");
}

QString overwriteTitle()
{
    return QStringLiteral("保存文件");
}

QString exportFailedMessage(const QString &path, const QString &error)
{
    return QStringLiteral("无法导出到文件 \"") + path + QStringLiteral("\"：\r\n") + error
        + QStringLiteral("\r\n磁盘上原有的文件没有改动。");
}

QString exportFailedTitle()
{
    return QStringLiteral("导出失败");
}

} // namespace TextTransfer
