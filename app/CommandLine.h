#pragma once

#include <QString>
#include <QStringList>

namespace CommandLine {

// Splits one raw command-line text into paths: at "\" " when the text holds
// a double quote anywhere, otherwise at " "; empty pieces are skipped and
// double quotes are removed from the others.
QStringList splitRaw(const QString &commandLine);

} // namespace CommandLine
