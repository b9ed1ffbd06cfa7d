/*
 * Splits one raw command line into file paths, cutting at quote-space when any double quote is
 * present and at plain spaces otherwise.
 */
#include "app/CommandLine.h"

namespace CommandLine {

QStringList splitRaw(const QString &commandLine)
{
    QStringList paths;
    if (commandLine.isEmpty())
        return paths;
    const QString separator = commandLine.contains(u'"') ? QStringLiteral("\" ") : QStringLiteral(" ");
    // For example, "\"a b\" \"c\"" splits into "\"a b", "\"c\"" and a trailing empty piece. The
    // empty piece is skipped, and removing the quotes leaves "a b" and "c".
    const QStringList pieces = (commandLine + separator).split(separator);
    for (const QString &piece : pieces) {
        if (piece.isEmpty())
            continue;
        QString path = piece;
        path.remove(u'"');
        paths << path;
    }
    return paths;
}

} // namespace CommandLine
