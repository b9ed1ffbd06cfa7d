#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// The folder of `kvel export --dir`: written only when it is new, empty or
// holds an earlier export (or with --force); every file goes to a temporary
// name first and is renamed over its place, so a symlink planted there is
// replaced, never followed; the manifest comes last, after everything else
// is on disk, so a folder with a manifest is always a whole export.
class ExportFolder
{
public:
    explicit ExportFolder(const QString &dir);

    // Gives the files an earlier manifest names.
    using ManifestFiles = std::function<QStringList(const QByteArray &manifest)>;

    // Creates the folder when it is missing; otherwise checks what it holds
    // and removes an earlier manifest. Returns the reason for a refusal.
    QString prepare(bool force, const ManifestFiles &filesOf);
    QString writeFile(const QString &name, const QByteArray &bytes, bool sync = false);
    // Syncs the items, writes the manifest and removes the earlier export's
    // files that this one did not write.
    QString finish(const QByteArray &manifest);

    // Empty when `name` in `dir` is, after following links, a regular file
    // inside `dir`; otherwise the reason.
    static QString checkInside(const QString &dir, const QString &name);

private:
    QByteArray pathOf(const QString &name) const;

    QString m_dir;
    QStringList m_earlierFiles;
    QSet<QString> m_written;
};
