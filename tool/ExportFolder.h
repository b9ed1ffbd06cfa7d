// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// The folder of `kvel export --dir`. An export replaces or removes only files
// whose bytes are still exactly what an earlier export wrote: its manifest
// records a digest of each file, and each is checked. Any other file makes
// the export refuse, naming it; with --force the export writes beside such
// files and over those that have an output's name (after saying which), and
// deletes nothing. Every file goes to a temporary name first and is renamed
// over its place, so a symlink planted there is replaced, never followed;
// the manifest comes last, after everything else is on disk, so a folder with
// a manifest of ours is always a whole export.
class ExportFolder
{
public:
    explicit ExportFolder(const QString &dir);

    // The files an earlier manifest says this tool wrote, with the digest
    // of each; empty when it records none (a manifest made by hand).
    using EarlierFiles = std::function<QHash<QString, QByteArray>(const QByteArray &manifest)>;

    // Creates the folder when it is missing; otherwise sorts out what it
    // holds. `outputs` are the names this export writes (the manifest
    // included). Returns the reason for a refusal; with `force`, the files
    // not ours that will be written over go to `writtenOver`.
    QString prepare(bool force, const QStringList &outputs, const EarlierFiles &earlierOf, QStringList *writtenOver);
    QString writeFile(const QString &name, const QByteArray &bytes, bool sync = false);
    // Syncs the items, writes the manifest and removes the earlier export's
    // files (checked as unchanged) that this one did not write.
    QString finish(const QByteArray &manifest);

    // The digest a manifest records for a file's bytes (SHA-256, hex).
    static QByteArray digest(const QByteArray &bytes);

    // Empty when `name` in `dir` is, after following links, a regular file
    // inside `dir`; otherwise the reason.
    static QString checkInside(const QString &dir, const QString &name);
    // The names in a folder, "." and ".." left out; `why` is set on failure.
    static QStringList entriesOf(const QString &dir, QString &why);

private:
    QByteArray pathOf(const QString &name) const;
    bool isUnchangedEarlierFile(const QString &name, const QHash<QString, QByteArray> &earlier) const;

    QString m_dir;
    QStringList m_earlierFiles;
    QSet<QString> m_written;
};
