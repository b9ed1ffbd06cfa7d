/*
 * Reads one regular file into memory in a single piece, with an opened descriptor that a
 * Descriptor closes on every return. The file is checked through fstat on that same descriptor,
 * measured against wholeFileLimit(), then read until exactly st_size bytes are in. That limit
 * takes the smallest of MemAvailable and the address-space and data resource limits, and keeps a
 * third of it. Each refusal puts a reason text into `why` when one is given.
 */
#include "core/WholeFile.h"

#include "core/FsPath.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// MemAvailable from /proc/meminfo in bytes, or -1 when it cannot be read.
qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

bool readExactly(int fd, char *into, qint64 size, QString *why)
{
    qint64 done = 0;
    while (done < size) {
        // A read cut short by a signal (EINTR) is tried again. A return of 0 before `size` bytes
        // means the file shrank since fstat.
        const ssize_t n = ::read(fd, into + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(why, systemReason());
        if (n == 0)
            return refuse(why, QStringLiteral("the file became shorter while it was read"));
        done += n;
    }
    return true;
}

} // namespace

qint64 wholeFileLimit()
{
    qint64 memory = availableMemory();
    // Any finite limit lower than the memory figure replaces it. With no figure at all, 4 GiB is
    // assumed. Example: 3 GiB available and no limits gives 1 GiB.
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && (memory < 0 || qint64(limit.rlim_cur) < memory))
            memory = qint64(limit.rlim_cur);
    }
    if (memory < 0)
        memory = qint64(1) << 32;
    return memory / 3;
}

std::optional<QByteArray> readWholeFile(const QString &path, QString *why)
{
    if (path.isEmpty()) {
        refuse(why, QStringLiteral("no path"));
        return std::nullopt;
    }
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const Descriptor file{::open(FsPath::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        refuse(why, systemReason());
        return std::nullopt;
    }
    struct stat st {};
    // fstat on the open descriptor checks the file that was actually opened, not whatever the path
    // names by then.
    if (::fstat(file.fd, &st) != 0) {
        refuse(why, systemReason());
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(why, S_ISDIR(st.st_mode) ? QStringLiteral("a folder, not a file")
                                        : QStringLiteral("not a regular file (a device, FIFO or socket)"));
        return std::nullopt;
    }
    const qint64 size = st.st_size;
    if (size > wholeFileLimit()) {
        refuse(why, QStringLiteral("too large: %1 bytes, more than this process can hold").arg(size));
        return std::nullopt;
    }
    try {
        QByteArray bytes(size, Qt::Uninitialized);
        if (!readExactly(file.fd, bytes.data(), size, why))
            return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc &) {
        refuse(why, QStringLiteral("not enough memory to read %1 bytes").arg(size));
        return std::nullopt;
    }
}
