// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/WholeFile.h"

#include "core/files/FsPath.h"
#include "core/files/SystemError.h"

#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Reads errno when it is called, so it must come straight after the failing call, before anything
// else can change errno.
QString systemReason()
{
    return systemErrorText(errno);
}

// MemAvailable from /proc/meminfo in bytes, or -1 when it cannot be read.
qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "MemAvailable:   8000000 kB" loses its 13-character key to mid(13), and its
    // first field, 8000000, times 1024 gives 8192000000 bytes.
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    // No MemAvailable line, or no readable file, gives -1, which wholeFileLimit takes as unknown.
    return -1;
}

// Closes the descriptor on every way out.
struct Descriptor {
    // -1 means there is nothing to close. openRegular sets it to -1 as it hands the descriptor
    // out, so the caller's own Descriptor closes it instead.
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

// Loops until size bytes are in, retrying on EINTR; a size of 0 reads nothing. A read of 0 before
// the end means the file shrank after its size was taken.
bool readExactly(int fd, char *into, qint64 size, QString *why, int *error = nullptr)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, into + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = errno;
            return refuse(why, systemReason());
        }
        if (n == 0)
            return refuse(why, QStringLiteral("the file became shorter while it was read"));
        done += n;
    }
    return true;
}

} // namespace

// Takes the smallest of MemAvailable and the finite soft limits of RLIMIT_AS and RLIMIT_DATA, then
// a third of it. For example, 6 GiB available and a 3 GiB data limit give 1 GiB; with nothing
// known, 4 GiB gives 1431655765.
qint64 wholeFileLimit()
{
    qint64 memory = availableMemory();
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {
        };
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && (memory < 0 || qint64(limit.rlim_cur) < memory))
            memory = qint64(limit.rlim_cur);
    }
    if (memory < 0)
        memory = qint64(1) << 32;
    return memory / 3;
}

namespace {

// Opens a regular file for reading (O_NONBLOCK: a FIFO must not wait for a
// writer) and gives its size; -1 and the reason when it is refused.
int openRegular(const QString &path, qint64 &size, QString *why, int *error = nullptr)
{
    if (path.isEmpty())
        return refuse(why, QStringLiteral("no path")), -1;
    // fstat works on the opened descriptor, so the type and size checked belong to the very file
    // that will be read.
    Descriptor file{::open(FsPath::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat st {
    };
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
        if (error)
            *error = errno;
        return refuse(why, systemReason()), -1;
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(why,
               S_ISDIR(st.st_mode) ? QStringLiteral("a folder, not a file")
                                   : QStringLiteral("not a regular file (a device, FIFO or socket)"));
        return -1;
    }
    size = st.st_size;
    return std::exchange(file.fd, -1);
}

} // namespace

std::optional<QByteArray> readWholeFile(const QString &path, QString *why, int *error)
{
    return readWholeFileIf(path, 0, {}, {}, why, error);
}

std::optional<QByteArray> readWholeFileIf(const QString &path, qsizetype headSize, const HeadCheck &fits,
                                          const QString &refusal, QString *why, int *error)
{
    qint64 size = 0;
    const Descriptor file{openRegular(path, size, why, error)};
    if (file.fd < 0)
        return std::nullopt;
    // The head is taken only when a check is given, and never past the file's end: headSize 8 on a
    // 5-byte file reads 5.
    const qint64 head = fits ? std::min<qint64>(headSize, size) : 0;
    char headBytes[64];
    // headBytes holds 64 bytes, so a longer head is refused rather than read.
    if (head > qint64(sizeof headBytes)) {
        refuse(why, QStringLiteral("the header checked is too long"));
        return std::nullopt;
    }
    if (fits && !readExactly(file.fd, headBytes, head, why, error))
        return std::nullopt;
    if (fits && !fits(QByteArrayView(headBytes, qsizetype(head)), size)) {
        refuse(why, refusal);
        return std::nullopt;
    }
    // The size limit comes after the head check, so a file of the wrong format is refused with
    // refusal even when it is also too large.
    if (size > wholeFileLimit()) {
        refuse(why, QStringLiteral("too large: %1 bytes, more than this process can hold").arg(size));
        return std::nullopt;
    }
    try {
        QByteArray bytes(size, Qt::Uninitialized);
        // The head already read is copied in, and the rest is read from offset head onward, so no
        // byte is read twice.
        std::memcpy(bytes.data(), headBytes, size_t(head));
        if (!readExactly(file.fd, bytes.data() + head, size - head, why, error))
            return std::nullopt;
        return bytes;
    } catch (const std::bad_alloc &) {
        refuse(why, QStringLiteral("not enough memory to read %1 bytes").arg(size));
        return std::nullopt;
    }
}

std::optional<QByteArray> fileDigest(const QString &path, QString *why)
{
    qint64 size = 0;
    const Descriptor file{openRegular(path, size, why)};
    if (file.fd < 0)
        return std::nullopt;
    constexpr qint64 Chunk = 1 << 20;
    // One buffer of at most 1 MiB is reused: a 2.5 MiB file goes as 1, 1 and 0.5 MiB. An empty
    // file runs no loop and gives the digest of no bytes.
    QByteArray buffer(std::min(size, Chunk), Qt::Uninitialized);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min(size - done, Chunk);
        if (!readExactly(file.fd, buffer.data(), n, why))
            return std::nullopt;
        hash.addData(QByteArrayView(buffer.constData(), n));
        done += n;
    }
    return hash.result();
}

std::optional<bool> fileEquals(const QString &path, const ByteChain &bytes, QString *why)
{
    qint64 size = 0;
    const Descriptor file{openRegular(path, size, why)};
    if (file.fd < 0)
        return std::nullopt;
    // A size mismatch answers false without reading any bytes.
    if (size != bytes.size())
        return false;
    // Small pieces at a time: the file is never held whole.
    constexpr qint64 Chunk = 1 << 20;
    QByteArray buffer(std::min(size, Chunk), Qt::Uninitialized);
    ByteChain::Comparer comparer(bytes);
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min(size - done, Chunk);
        if (!readExactly(file.fd, buffer.data(), n, why))
            return std::nullopt;
        // A false from next ends the compare at that chunk; otherwise the answer is what equal
        // reports after all chunks.
        if (!comparer.next(QByteArrayView(buffer.constData(), n)))
            return false;
        done += n;
    }
    return comparer.equal();
}
