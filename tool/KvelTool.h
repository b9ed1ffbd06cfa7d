#pragma once

#include <QIODevice>
#include <QStringList>

// The `kvel` command-line tool: list, cat, export, import, check and
// textconv on Kvel files, with the editor's own reader and pack.
// Exit codes: 0 success, 1 a refused or invalid file, 2 wrong usage.
class KvelTool
{
public:
    KvelTool(QIODevice &out, QIODevice &err);

    // args without the program name.
    int run(const QStringList &args);

    static QString usage();

private:
    int list(const QString &path);
    int cat(const QString &path, const QString &name);
    int exportJson(const QString &path);
    int exportDir(const QString &path, const QString &dir);
    int importFile(const QString &mode, const QString &source, const QString &target);
    int check(const QString &path);
    int textconv(const QString &path);

    int wrongUsage(const QString &why);
    int refuse(const QString &path, const QString &why);
    void print(const QString &text);

    QIODevice &m_out;
    QIODevice &m_err;
};
