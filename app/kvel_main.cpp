// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/FsPath.h"
#include "tool/KvelTool.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Every byte of a path reaches the system as it was given.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << FsPath::decode(argv[i]);
    QFile out, err;
    // On the descriptors themselves: every write is checked as it happens.
    out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    const int status = KvelTool(out, err).run(args);
    out.close();
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && status == 0) {
        std::fprintf(stderr, "kvel: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}
