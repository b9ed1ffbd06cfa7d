// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Prompts.h"
#include "core/textfiles/TextFileCodec.h"

#include <QString>

class ItemText;

// Bringing a text file into an item and saving an item's text as a file.
namespace TextTransfer {

// Reads and decodes the file; only when that succeeds does its text replace
// the item's (one undo step when the item is shown). A refused file changes
// nothing; the result's reason says why.
TextFileCodec::Decoded importFile(ItemText &item, const QString &path);

// The open dialog's title; both dialogs list the text type, then every file.
QString importDialogTitle();
QList<FileFilter> textFileFilters();
// The message for a refused import of `path`: the reason, and that the item
// was left as it was. Warning icon, OK, importFailedTitle().
QString importFailedMessage(const QString &path, const QString &reason);
QString importFailedTitle();

// Saving one item's text as a text file: UTF-8 without a byte-order mark,
// line breaks exactly as the item holds them, through the same safe writer
// as a document save.

struct Result {
    bool ok = false;
    QString error; // the system's reason when !ok
};

Result exportItemText(const QString &text, const QString &path);
// An item's text as it holds it: a loaded or edited text is written from
// its pieces, never joined or decoded.
Result exportItemText(const ItemText &text, const QString &path);

// The save dialog's initial name: the item's name with the characters that
// file names may not hold (/ \ : * ? " < > | and control characters)
// replaced by "_", trimmed, "未命名" when nothing is left, then ".txt".
QString defaultFileName(const QString &itemName);

// name with ".txt" appended unless it already ends with ".txt" (case
// ignored); for the dialog's first filter, as a Kvel save adds ".kvel".
QString addTextExtension(const QString &name);

QString exportDialogTitle();
// The overwrite question, the same text and title as a document save's;
// question icon, Yes and No.
QString overwriteQuestion(const QString &path);
QString overwriteTitle();
// The failure message: warning icon, OK, exportFailedTitle().
QString exportFailedMessage(const QString &path, const QString &error);
QString exportFailedTitle();

} // namespace TextTransfer
