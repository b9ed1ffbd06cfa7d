// SPDX-License-Identifier: GPL-3.0-or-later
/* LD_PRELOAD shim that makes one system call of a save fail, or kills the
 * process at it. It does nothing until the program calls kvel_fault_arm().
 *
 *   KVEL_FAULT_CALL  open | write | fsync | link | rename | close
 *   KVEL_FAULT_NTH   which call of that kind, counted from 1 after arming
 *   KVEL_FAULT_MODE  error (default: the call fails with ENOSPC) | kill |
 *                    flip (write only: the bytes reach the file with the
 *                    middle one changed, and the call reports success) |
 *                    outside (another program renames the file
 *                    KVEL_FAULT_OUTSIDE_FROM over KVEL_FAULT_OUTSIDE_TO just
 *                    before the call, which then runs as usual) |
 *                    outside-write (the same, but it writes the bytes of
 *                    KVEL_FAULT_OUTSIDE_FROM into the file, as `cat >` does)
 *   KVEL_FAULT_SHORT every write to a file opened for writing writes at most
 *                    this many bytes, as a kernel may (0: whole writes)
 *
 * Only calls that change the disk count: opens for writing, writes, closes
 * of files opened for writing, fsync/fdatasync, link and rename. Reads are
 * never touched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

enum { OPEN, WRITE, FSYNC, LINK, RENAME, CLOSE, KINDS };
static const char *kind_names[KINDS] = {"open", "write", "fsync", "link", "rename", "close"};

static int armed;
static int counts[KINDS];
static int target_kind = -1;
static int target_nth;
static int kill_mode;
static int flip_mode;
static int outside_mode;
static int outside_write_mode;
static size_t short_writes;

#define MAX_FD 4096
static unsigned char writing_fd[MAX_FD];

void kvel_fault_arm(void)
{
    const char *call = getenv("KVEL_FAULT_CALL");
    const char *nth = getenv("KVEL_FAULT_NTH");
    const char *mode = getenv("KVEL_FAULT_MODE");
    memset(counts, 0, sizeof counts);
    target_kind = -1;
    for (int k = 0; call && k < KINDS; ++k)
        if (strcmp(call, kind_names[k]) == 0)
            target_kind = k;
    target_nth = nth ? atoi(nth) : 0;
    kill_mode = mode && strcmp(mode, "kill") == 0;
    flip_mode = mode && strcmp(mode, "flip") == 0;
    outside_mode = mode && strcmp(mode, "outside") == 0;
    outside_write_mode = mode && strcmp(mode, "outside-write") == 0;
    const char *shortest = getenv("KVEL_FAULT_SHORT");
    short_writes = shortest ? (size_t)atoi(shortest) : 0;
    armed = 1;
}

void kvel_fault_disarm(void)
{
    armed = 0;
}

void kvel_fault_report(FILE *out)
{
    for (int k = 0; k < KINDS; ++k)
        fprintf(out, "count %s %d\n", kind_names[k], counts[k]);
}

static void another_program_changes_the_file(void);

/* Counts the call; returns 1 when it is the one to fail. */
static int hit(int kind)
{
    if (!armed)
        return 0;
    ++counts[kind];
    if (kind != target_kind || counts[kind] != target_nth)
        return 0;
    if (outside_mode || outside_write_mode) {
        another_program_changes_the_file();
        return 0;
    }
    if (kill_mode)
        raise(SIGKILL);
    errno = ENOSPC;
    return 1;
}

static int opens_for_writing(int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 || (flags & __O_TMPFILE) == __O_TMPFILE;
}

static void remember(int fd, int flags)
{
    if (fd >= 0 && fd < MAX_FD)
        writing_fd[fd] = (unsigned char)opens_for_writing(flags);
}

static int is_writing(int fd)
{
    return fd >= 0 && fd < MAX_FD && writing_fd[fd];
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static mode_t mode_arg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

/* The other program's own calls are never counted or failed. */
static void another_program_changes_the_file(void)
{
    const char *from = getenv("KVEL_FAULT_OUTSIDE_FROM");
    const char *to = getenv("KVEL_FAULT_OUTSIDE_TO");
    if (!from || !to)
        return;
    if (outside_mode) {
        if (REAL(rename)(from, to) != 0)
            perror("kvel fault shim: the outside rename");
        return;
    }
    char bytes[65536];
    const int in = REAL(open)(from, O_RDONLY, 0);
    const int out = REAL(open)(to, O_WRONLY | O_TRUNC, 0);
    const ssize_t n = in >= 0 ? read(in, bytes, sizeof bytes) : -1;
    if (in < 0 || out < 0 || n < 0 || REAL(write)(out, bytes, (size_t)n) != n)
        perror("kvel fault shim: the outside write");
    REAL(close)(in);
    REAL(close)(out);
    REAL(unlink)(from);
}

#define UNPACK(...) __VA_ARGS__

/* open and openat (and their 64-bit names): `lead` are the parameters
 * before the flags, `args` their names. */
#define DEFINE_OPEN(name, lead, args)                                                                                  \
    int name(UNPACK lead, int flags, ...)                                                                              \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, flags);                                                                                           \
        mode_t mode = mode_arg(flags, ap);                                                                             \
        va_end(ap);                                                                                                    \
        if (opens_for_writing(flags) && hit(OPEN))                                                                     \
            return -1;                                                                                                 \
        int fd = REAL(name)(UNPACK args, flags, mode);                                                                 \
        remember(fd, flags);                                                                                           \
        return fd;                                                                                                     \
    }

DEFINE_OPEN(open, (const char *path), (path))
DEFINE_OPEN(open64, (const char *path), (path))
DEFINE_OPEN(openat, (int dirfd, const char *path), (dirfd, path))
DEFINE_OPEN(openat64, (int dirfd, const char *path), (dirfd, path))

static size_t shortened(int fd, size_t n)
{
    return armed && short_writes > 0 && is_writing(fd) && n > short_writes ? short_writes : n;
}

/* Writes a copy of the bytes with the middle one inverted, as a disk or a
 * driver that corrupts data silently would. */
static ssize_t write_flipped(int fd, const struct iovec *iov, int count)
{
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += iov[i].iov_len;
    unsigned char *copy = malloc(total ? total : 1);
    if (!copy) {
        errno = ENOMEM;
        return -1;
    }
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        memcpy(copy + at, iov[i].iov_base, iov[i].iov_len);
        at += iov[i].iov_len;
    }
    if (total > 0)
        copy[total / 2] ^= 0xff;
    const ssize_t written = REAL(write)(fd, copy, shortened(fd, total));
    free(copy);
    return written;
}

ssize_t write(int fd, const void *buf, size_t n)
{
    if (is_writing(fd) && hit(WRITE)) {
        if (!flip_mode)
            return -1;
        const struct iovec whole = {(void *)buf, n};
        return write_flipped(fd, &whole, 1);
    }
    return REAL(write)(fd, buf, shortened(fd, n));
}

/* A short writev writes at most the first bytes of its first buffer. */
ssize_t writev(int fd, const struct iovec *iov, int count)
{
    if (is_writing(fd) && hit(WRITE))
        return flip_mode ? write_flipped(fd, iov, count) : -1;
    if (count > 0 && shortened(fd, SIZE_MAX) != SIZE_MAX)
        return REAL(write)(fd, iov[0].iov_base, shortened(fd, iov[0].iov_len));
    return REAL(writev)(fd, iov, count);
}

/* A call that fails or kills before doing anything when it is the one. */
#define DEFINE_HOOK(kind, name, params, args)                                                                          \
    int name params                                                                                                    \
    {                                                                                                                  \
        if (hit(kind))                                                                                                 \
            return -1;                                                                                                 \
        return REAL(name) args;                                                                                        \
    }

DEFINE_HOOK(FSYNC, fsync, (int fd), (fd))
DEFINE_HOOK(FSYNC, fdatasync, (int fd), (fd))
DEFINE_HOOK(LINK, link, (const char *from, const char *to), (from, to))
DEFINE_HOOK(LINK, linkat, (int fromdir, const char *from, int todir, const char *to, int flags),
            (fromdir, from, todir, to, flags))
DEFINE_HOOK(RENAME, rename, (const char *from, const char *to), (from, to))
DEFINE_HOOK(RENAME, renameat, (int fromdir, const char *from, int todir, const char *to), (fromdir, from, todir, to))
DEFINE_HOOK(RENAME, renameat2, (int fromdir, const char *from, int todir, const char *to, unsigned int flags),
            (fromdir, from, todir, to, flags))

int close(int fd)
{
    if (is_writing(fd)) {
        writing_fd[fd] = 0;
        if (hit(CLOSE)) {
            REAL(close)(fd); /* the descriptor goes anyway, as after EIO */
            return -1;
        }
    }
    return REAL(close)(fd);
}
