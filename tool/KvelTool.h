// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QIODevice>
#include <QStringList>

// The `kvel` command-line tool: list, cat, export, import, check and
// textconv on Kvel files, with the editor's own reader and pack, and
// recover, which reads the editor's crash recovery records.
// Exit codes: 0 success, 1 a refused or invalid file (or output that could
// not be written), 2 wrong usage.
class KvelTool
{
public:
    KvelTool(QIODevice &out, QIODevice &err);

    // args without the program name, each path exactly as FsPath decodes it.
    int run(const QStringList &args);

    static QString usage();

private:
    struct Arguments {
        QStringList operands;
        QHash<QString, QString> options; // a flag maps to an empty text
    };

    int dispatch(const QString &command, const Arguments &a);
    int list(const QString &path);
    int cat(const QString &path, const QString &name);
    int exportJson(const QString &path);
    int exportDir(const QString &path, const QString &dir, bool force);
    int importFile(bool fromDir, const QString &source, const QString &target);
    int importTextFolder(const QString &source, const QString &target);
    int check(const QString &path);
    int textconv(const QString &path);
    int recover(const QString &record, const QString &target);

    int wrongUsage(const QString &why);
    int refuse(const QString &path, const QString &why);
    void print(const QString &text);
    void emitOut(const QByteArray &bytes);

    QIODevice &m_out;
    QIODevice &m_err;
    QString m_outError; // the first failed write to standard output
};
