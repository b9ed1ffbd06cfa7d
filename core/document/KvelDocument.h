// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/DiskWatcher.h"
#include "core/items/ItemModel.h"
#include "core/document/KvelFormat.h"
#include "core/files/SafeFileWriter.h"
#include "core/Prompts.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One open document: its items, its path and its title, and what it does
// with files (load, pack, compare, save) and on closing. Every question goes
// through the prompts it was given; the document window only presents this.
class KvelDocument : public QObject
{
    Q_OBJECT

public:
    // The file is watched through `watches`, the editor's one hub shared by
    // all its documents; without one, through a hub of the document's own.
    KvelDocument(DocumentPrompts prompts, std::shared_ptr<DiskWatchHub> watches, QObject *parent = nullptr);
    explicit KvelDocument(DocumentPrompts prompts, QObject *parent = nullptr);

    ItemModel &model() { return m_model; }
    const ItemModel &model() const { return m_model; }
    // Empty for a document that has never been saved.
    const QString &path() const { return m_path; }

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // Back to the fresh default document, without a path.
    void reset();
    // Replaces the items with the file's. On failure a message is shown, the
    // window is captioned as failed and the document is reset.
    bool load(const QString &path);
    // Reads the document's own file again; a failure keeps the user's work.
    // Does nothing for a document without a path.
    bool reload();
    // The user's reload (F5): with unsaved edits it asks first, since the
    // edits go with the reload.
    bool reloadAskingFirst();
    // The bytes a save would write.
    QByteArray pack() const;
    // The file at path holds exactly what a save would write.
    bool matchesFile(const QString &path) const;

    enum class SaveMode { ToOwnPath, AskForPath };
    // True when the file was written; false when cancelled or failed (the
    // failure has been shown).
    bool save(SaveMode mode = SaveMode::ToOwnPath);
    // The check before closing: true when the document may close.
    bool queryClose();

    // Unsaved edits: the document differs from what it last loaded or
    // saved (for an untitled one, from the fresh default document; a
    // document restored after a crash always does). F5, the close check and
    // the question about a change on disk all ask this. Free while nothing
    // was changed; otherwise the pack is compared with those bytes in memory,
    // so an edit that was undone is no edit.
    bool hasUnsavedEdits();
    // Something was changed since the last load or save: cheap, for marks.
    // It can stay set after an edit was undone until hasUnsavedEdits() looks.
    bool isModified() const { return m_modified; }

    // Follows the document's file: own loads and saves are never reported.
    DiskWatcher &diskWatcher() { return m_diskWatcher; }
    // Looks at the file at once (the window was activated) and asks when
    // another program changed it since.
    void checkFileOnDisk() { m_diskWatcher.check(); }
    // Another document of this editor saved this document's file just now:
    // the change it made is then named as such, not as another program's.
    void noteSavedElsewhere();

    // Fills the document with work rebuilt after a crash: its path (empty
    // for an untitled one), caption, items and current item. The file on
    // disk is not what it holds, so it counts as changed. `origins` gives,
    // per item, the name under which the file holds exactly its text, or
    // empty (also for items past its end): the text is the document's own.
    // Until its first save the document replaces no file unasked that is
    // not the version the record was made against: `recordNamesFile` says
    // whether the record named one, `fileFoundAsRecorded` is the file's stamp
    // when it was found to be exactly that version.
    void restore(const QString &path, const QString &caption, KvelFormat::Items items, int currentPosition,
                 const QStringList &origins = {}, bool recordNamesFile = false,
                 const std::optional<FileStamp> &fileFoundAsRecorded = std::nullopt);

Q_SIGNALS:
    void captionChanged(const QString &caption);
    // The document now holds exactly the file at `path`: after a successful
    // load or reload, and after each successful save (the file watch and the
    // recovery record follow these).
    void fileLoaded(const QString &path);
    void fileSaved(const QString &path);
    // isModified() changed.
    void modifiedChanged(bool modified);
    // A reload of the document's file is about to replace the items; after
    // it the item of the same name is current again (fileLoaded follows).
    void aboutToReload();

private:
    bool loadFrom(const QString &path, bool isReload);
    void becameFile(const QString &path, ByteChain bytes);
    void setModified(bool modified);
    QString readFailure(const QString &path, int error) const;
    void makeCurrentByName(const QString &name);
    void answerChangeOnDisk(const QString &path, bool exists);
    bool fileHoldsWhatWasLoaded(const QString &path);
    bool isVersionKeptOver(const QString &path) const;
    bool changedByAnotherWindow() const;
    bool userAgreesToDropEdits();
    bool confirmOverwriteOutsideChange(const QString &path);
    bool confirmFirstSaveOfRestored(const QString &path, bool replaceAsked);
    bool askOverwriteOutsideChange(const QString &path, bool exists);
    bool becameLink() const;
    QString linkChangeText() const;
    void askAboutChange(const QString &text);
    bool failLoad(const QString &path, bool isReload, const QString &text, const QString &title);
    bool standInWithBackup(const QString &damaged, const QString &backup);
    std::optional<QString> chooseSaveTarget(SaveMode mode);
    QString tooLongReason(const KvelFormat::TooLong &tooLong) const;
    SafeFileWriter::Result answerChangeDuringSave(const QString &target, const SafeFileWriter::Result &written,
                                                  SafeFileWriter::Links links);
    QString nameOverLimitReason() const;
    void showSaveFailure(const QString &target, const QString &reason, SafeFileWriter::Disk disk,
                         const QString &backupPath);
    MessageAnswer ask(const QString &text, MessageStyle style, const QString &title);

    DocumentPrompts m_prompts;
    ItemModel m_model;
    QString m_path;
    QString m_caption = QStringLiteral("untlt");
    DiskWatcher m_diskWatcher;
    // The bytes the document last loaded or saved (a load's are the file's
    // own, shared with the items).
    ByteChain m_baseline;
    bool m_modified = false;
    FileStamp m_savedElsewhere; // the file as another window's save left it
    QString m_failedFileName;
    QByteArray m_versionKeptOver; // digest of the file the user chose their version over   // after a failed load: what
                                  // Save proposes
    bool m_askingAboutDisk = false; // one question about the file at a time
    // A document restored after a crash, until its first save: what the
    // record knew of the file at its path.
    struct RecordedFile {
        bool named = false;
        std::optional<FileStamp> foundAs;
    };
    std::optional<RecordedFile> m_restoredOver;
    // The path was a symlink at the last load or save: saves write through
    // it. Otherwise a link put there since is replaced, never written through.
    bool m_throughLink = false;
};
