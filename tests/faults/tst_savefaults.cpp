// SPDX-License-Identifier: GPL-3.0-or-later
// Failing disks: a save that meets a failure or a crash at any of its system
// calls leaves exactly the old file or exactly the new one, and says which.
#include "core/document/KvelDocument.h"
#include "core/document/KvelFormat.h"
#include "support/FakePrompts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "support/TestFiles.h"

#include <QtTest>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The shim's call kinds. The exhaustive test injects faults in this order.
const QStringList Kinds{"open", "write", "fsync", "link", "rename", "close"};

// The file on disk before each save. After a save the file must equal exactly these bytes or
// exactly the driver's expected bytes.
QByteArray oldFile()
{
    return kvelFixture({{QStringLiteral("old"), QStringLiteral("old text")}});
}

// The parsed output of one driver run.
struct Run {
    // True only for a normal exit with code 0, so a SIGKILL and a usage error both read as false.
    bool exitedNormally = false;
    // Stays -1 when no "result" line was printed, for example when the process died before the end
    // of the save.
    int result = -1;
    QStringList messages;
    QStringList texts; // of the messages, line breaks as " / "
    // Call counts per kind as reported by the shim; a kind that was never reported reads 0 through
    // value().
    QMap<QString, int> counts;
};

// A folder under /tmp that any user may enter, holding the document; the
// expected new bytes go to a separate folder so nothing but the save
// writes beside the document.
struct Workspace {
    // The constructor sets this folder to 0777, so a driver running as nobody can create and
    // rename files beside the document.
    QTemporaryDir docs{QStringLiteral("/tmp/kvel-faults-XXXXXX")};
    QTemporaryDir side{QStringLiteral("/tmp/kvel-expected-XXXXXX")};
    QString doc() const { return docs.filePath(QStringLiteral("doc.kvel")); }
    QString expected() const { return side.filePath(QStringLiteral("expected.kvel")); }
    Workspace()
    {
        ::chmod(QFile::encodeName(docs.path()).constData(), 0777);
        ::chmod(QFile::encodeName(side.path()).constData(), 0777);
    }
    // Includes hidden and system entries, so dot-prefixed backups or temporary files left beside
    // the document are counted.
    QStringList filesBesideTheDocument() const
    {
        return QDir(docs.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

// The prefix is run in front of the driver, for example setpriv to switch users. Output is
// dispatched on the first word of each line: "result N", "message TITLE", "text ..." and "count
// KIND N". Lines with any other first word are ignored.
Run runDriver(const QStringList &prefix, const QStringList &args, const QProcessEnvironment &env,
              const QString &driver = QStringLiteral(KVEL_SAVEFAULT_DRIVER))
{
    QProcess p;
    p.setProcessEnvironment(env);
    const QStringList command = prefix + QStringList{driver} + args;
    p.start(command.first(), command.mid(1));
    // Waits at most 60 seconds for the driver to finish.
    p.waitForFinished(60000);
    Run run;
    run.exitedNormally = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const QStringList parts = line.split(u' ');
        // parts.value() returns an empty string for a missing field, so short or blank lines never
        // index out of range.
        if (parts.value(0) == QStringLiteral("result"))
            run.result = parts.value(1).toInt();
        else if (parts.value(0) == QStringLiteral("message"))
            run.messages << parts.value(1);
        else if (parts.value(0) == QStringLiteral("text"))
            run.texts << line.mid(5);
        else if (parts.value(0) == QStringLiteral("count"))
            run.counts[parts.value(1)] = parts.value(2).toInt();
    }
    return run;
}

// With the defaults, kind is empty and matches no shim kind, so the armed shim only counts calls.
// shimEnvironment("write", 2, "error") makes the second write to a file opened for writing fail
// with ENOSPC.
QProcessEnvironment shimEnvironment(const QString &kind = {}, int nth = 0, const QString &mode = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // KVEL_FAULT_SHIM is the shim library's path, so the driver's own calls go through it.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KVEL_FAULT_SHIM));
    // In the sanitized build the shim loads before the sanitizer's runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("KVEL_FAULT_CALL"), kind);
    env.insert(QStringLiteral("KVEL_FAULT_NTH"), QString::number(nth));
    env.insert(QStringLiteral("KVEL_FAULT_MODE"), mode);
    return env;
}

// An access ACL that gives user 4242 read and write, in the kernel's
// system.posix_acl_access form: version 2, then (tag, permissions, id).
QByteArray aclGivingUser4242()
{
    QByteArray acl;
    // Appends v as `bytes` little-endian bytes; le(4242, 4) gives 0x92 0x10 0x00 0x00.
    auto le = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl += char((v >> (8 * i)) & 0xff);
    };
    le(2, 4);
    const quint32 none = 0xffffffffu;
    // Each entry becomes 8 bytes (2 for the tag, 2 for the permissions, 4 for the id), so the five
    // entries plus the 4-byte version make 44 bytes.
    const quint32 entries[][3] = {{0x01, 6, none}, {0x02, 6, 4242}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 0, none}};
    for (const auto &e : entries) {
        le(e[0], 2);
        le(e[1], 2);
        le(e[2], 4);
    }
    return acl;
}

// Reads at most 256 bytes. A missing attribute, a larger one (ERANGE) or any other error returns
// an empty array, which the caller's comparison then rejects.
QByteArray xattrOf(const QString &path, const char *name)
{
    char value[256];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return n < 0 ? QByteArray() : QByteArray(value, n);
}

// The struct starts zeroed and the ::stat result is not checked, so a missing path gives zero
// fields to compare.
struct stat statOf(const QString &path)
{
    struct stat st {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Runs the driver with real and effective user nobody, group nogroup and no supplementary groups.
QStringList asNobodyPrefix()
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups")};
}

} // namespace

class TestSaveFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Baseline with the shim loaded but no fault set: the save writes the expected bytes and
    // leaves only doc.kvel.
    void aSaveWithoutFaultsWritesTheNewBytes()
    {
        Workspace ws;
        writeAll(ws.doc(), oldFile());
        const Run run = runDriver({}, {ws.doc(), ws.expected()}, shimEnvironment());
        QVERIFY(run.exitedNormally);
        QCOMPARE(run.result, 0);
        QCOMPARE(readAll(ws.doc()), readAll(ws.expected()));
        QCOMPARE(ws.filesBesideTheDocument(), QStringList{QStringLiteral("doc.kvel")});
        // Nonzero counts show the shim really intercepts these calls. Zero counts would let every
        // fault test below pass without injecting anything.
        for (const QString &kind : {QStringLiteral("open"), QStringLiteral("write"), QStringLiteral("rename")})
            QVERIFY2(run.counts.value(kind) > 0, qPrintable(kind));
    }

    // The kernel may write fewer bytes than asked; the save goes on from
    // there, also in the middle of a loaded text it writes without copying.
    void shortWritesStillSaveEveryByte_data()
    {
        QTest::addColumn<int>("shortest");
        QTest::newRow("1 byte a call") << 1;
        QTest::newRow("7 bytes a call") << 7;
        QTest::newRow("4 KiB a call") << 4096;
    }
    // At 7 bytes a call, the 3000-byte run of x needs at least 429 writes. Finding the run whole
    // shows the save resumed correctly at every short write.
    void shortWritesStillSaveEveryByte()
    {
        QFETCH(int, shortest);
        Workspace ws;
        const QByteArray old = kvelFixture({{QStringLiteral("一"), QStringLiteral("first text\r\n第二行")},
                                            {QStringLiteral("二"), QString(3000, u'x')},
                                            {QStringLiteral("三"), QString()},
                                            {QStringLiteral("四"), QStringLiteral("最后")}});
        writeAll(ws.doc(), old);
        QProcessEnvironment env = shimEnvironment();
        env.insert(QStringLiteral("KVEL_FAULT_SHORT"), QString::number(shortest));
        const Run run = runDriver({}, {ws.doc(), ws.expected()}, env);
        QVERIFY(run.exitedNormally);
        QCOMPARE(run.result, 0);
        QVERIFY(run.messages.isEmpty());
        QCOMPARE(readAll(ws.doc()), readAll(ws.expected()));
        QVERIFY(readAll(ws.doc()).contains(QString(3000, u'x').toUtf8()));
    }

    void failuresBeforeTheSwapAreReported_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"open", "write", "fsync", "rename"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    // The first call of each kind fails. save() must return false and the file must keep its old
    // bytes.
    void failuresBeforeTheSwapAreReported()
    {
        QFETCH(QString, kind);
        Workspace ws;
        writeAll(ws.doc(), oldFile());
        const Run run = runDriver({}, {ws.doc(), ws.expected()}, shimEnvironment(kind, 1, QStringLiteral("error")));
        QCOMPARE(run.result, 1);
        QCOMPARE(readAll(ws.doc()), oldFile());
    }

    // A clean run first counts the calls of each kind. Then every (kind, nth) up to that count is
    // both failed and killed in a fresh workspace: a clean save with 3 writes yields six runs for
    // write.
    void everyFailureAndCrashLeavesOldOrNewBytes()
    {
        Workspace probe;
        writeAll(probe.doc(), oldFile());
        const Run clean = runDriver({}, {probe.doc(), probe.expected()}, shimEnvironment());
        QVERIFY(clean.exitedNormally);

        int points = 0;
        for (const QString &mode : {QStringLiteral("error"), QStringLiteral("kill")}) {
            for (const QString &kind : Kinds) {
                for (int nth = 1; nth <= clean.counts.value(kind); ++nth) {
                    ++points;
                    const QString where = QStringLiteral("%1 at %2 #%3").arg(mode, kind).arg(nth);
                    Workspace ws;
                    writeAll(ws.doc(), oldFile());
                    const Run run = runDriver({}, {ws.doc(), ws.expected()}, shimEnvironment(kind, nth, mode));
                    const QByteArray onDisk = readAll(ws.doc());
                    // After a kill either version may be on disk. The check for extra files is
                    // skipped, since a killed in-place save can leave its backup, as the hard-link
                    // kill test shows.
                    if (mode == QStringLiteral("kill")) {
                        QVERIFY2(!run.exitedNormally, qPrintable(where));
                        QVERIFY2(onDisk == oldFile() || onDisk == readAll(ws.expected()), qPrintable(where));
                        continue;
                    }
                    QVERIFY2(run.exitedNormally, qPrintable(where));
                    // An injected error need not fail the save, but the disk and the messages must
                    // agree with the result it reports.
                    if (run.result == 0) {
                        QVERIFY2(onDisk == readAll(ws.expected()), qPrintable(where));
                        QVERIFY2(run.messages.isEmpty(), qPrintable(where));
                    } else {
                        QVERIFY2(onDisk == oldFile(), qPrintable(where));
                        QCOMPARE(run.messages, QStringList{QStringLiteral("保存失败")});
                    }
                    // Whichever way the save went, no temporary or backup file may stay beside the
                    // document.
                    QVERIFY2(ws.filesBesideTheDocument() == QStringList{QStringLiteral("doc.kvel")},
                             qPrintable(where + u' ' + ws.filesBesideTheDocument().join(u',')));
                }
            }
        }
        qInfo("%d injection points (failures and crashes)", points);
        // The minimum of 10 catches a clean run that reported few counts, which would make the
        // loop test almost nothing.
        QVERIFY(points >= 10);
    }

    // unshare -Urm creates a user and mount namespace, so a 64 KiB tmpfs can be mounted over the
    // docs folder without root. The script moves the old file into the mount and runs the driver
    // with --big, which adds a 512 KiB text. It then records the file's bytes and the folder's
    // listing outside the mount.
    void aRealFullDiskKeepsTheOldFile()
    {
        Workspace ws;
        const QString mountPoint = ws.docs.path();
        writeAll(ws.doc(), oldFile());
        // A 64 KB file system in a private mount namespace; no root needed.
        const QString script = QStringLiteral(
            "cp \"$1\" /tmp/kvel-full-old.$$ && mount -t tmpfs -o size=64k tmpfs \"$2\" && "
            "cp /tmp/kvel-full-old.$$ \"$1\" && rm /tmp/kvel-full-old.$$ && \"$3\" \"$1\" \"$4\" --big && "
            "cat \"$1\" > \"$4.after\" && ls -A \"$2\" > \"$4.listing\"");
        QProcess p;
        p.start(QStringLiteral("unshare"),
                {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                 ws.doc(), mountPoint, QStringLiteral(KVEL_SAVEFAULT_DRIVER), ws.expected()});
        p.waitForFinished(60000);
        const QString output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // A failure with no "result" in the output means the driver never ran, so namespaces or
        // tmpfs are unavailable here. Once "result" appears, any failure is real.
        if (p.exitCode() != 0 && !output.contains(QStringLiteral("result")))
            QSKIP(qPrintable(QStringLiteral("no user namespace with tmpfs here: ") + output.trimmed()));
        QVERIFY2(output.contains(QStringLiteral("result 1")), qPrintable(output));
        QVERIFY(output.contains(QStringLiteral("message 保存失败")));
        // .after and .listing sit in the side folder, outside the mount, so they outlive the
        // namespace.
        QCOMPARE(readAll(ws.expected() + QStringLiteral(".after")), oldFile());
        QCOMPARE(readAll(ws.expected() + QStringLiteral(".listing")).trimmed(), QByteArray("doc.kvel"));
    }

    void permissionsAreRespected_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("result");
        // The read-only file and read-only folder rows must fail. The symlink row must succeed and
        // stay a symlink.
        QTest::newRow("read-only file") << "file" << 1;
        QTest::newRow("read-only folder") << "folder" << 1;
        QTest::newRow("symlink to a document") << "symlink" << 0;
    }
    void permissionsAreRespected()
    {
        QFETCH(QString, setup);
        QFETCH(int, result);
        Workspace ws;
        QStringList asNobody;
        QString driver = QStringLiteral(KVEL_SAVEFAULT_DRIVER);
        // Only as root is the driver dropped to 65534, so the permission bits actually bind it.
        // Otherwise it already runs as an ordinary user.
        if (::geteuid() == 0) {
            asNobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups")};
            // The build folder may be closed to other users; the copy is not.
            const QString copy = ws.side.filePath(QStringLiteral("kvel-savefault"));
            // The copy goes into the 0777 side folder so the uid-65534 driver can execute it.
            QVERIFY(QFile::copy(driver, copy));
            driver = copy;
        }
        const QByteArray path = QFile::encodeName(ws.doc());
        const QByteArray folder = QFile::encodeName(ws.docs.path());
        QString opened = ws.doc();
        // The chown that follows only works as root. Without root it fails, and the file already
        // belongs to the user who runs the driver.
        writeAll(ws.doc(), oldFile());
        ::chown(path.constData(), 65534, 65534);
        // In the folder row the file is writable, but at 0555 nothing can be created or renamed in
        // its folder. The save must still fail and keep the old bytes.
        if (setup == QStringLiteral("file")) {
            ::chmod(path.constData(), 0444);
        } else if (setup == QStringLiteral("folder")) {
            ::chmod(path.constData(), 0644);
            ::chmod(folder.constData(), 0555);
        } else {
            ::chmod(path.constData(), 0640);
            // The driver opens link.kvel. The save must reach doc.kvel through it, leave the link
            // a link, and keep the target's mode 0640.
            opened = ws.docs.filePath(QStringLiteral("link.kvel"));
            QVERIFY(QFile::link(ws.doc(), opened));
        }
        // The chmod right after puts the folder back to 0777 before any check can return early, so
        // the temporary folder can still be removed.
        const Run run = runDriver(asNobody, {opened, ws.expected()}, QProcessEnvironment::systemEnvironment(), driver);
        ::chmod(folder.constData(), 0777);
        QVERIFY(run.exitedNormally);
        QCOMPARE(run.result, result);
        if (result == 0) {
            QCOMPARE(readAll(ws.doc()), readAll(ws.expected()));
            QVERIFY(QFileInfo(opened).isSymLink());
            struct stat st {
            };
            ::stat(path.constData(), &st);
            // stat follows the document path, so this is the mode of the file the save wrote.
            QCOMPARE(st.st_mode & 07777, mode_t(0640));
        } else {
            QCOMPARE(readAll(ws.doc()), oldFile());
            QCOMPARE(run.messages, QStringList{QStringLiteral("保存失败")});
        }
    }

    // A save keeps what the file carried besides its bytes.
    void aSaveKeepsWhatTheFileCarries_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("asNobody");
        // Each property is tried twice: as root with the file owned by someone else, and as nobody
        // with the file owned by nobody.
        for (const char *what : {"owner and group", "setgid bit", "extended attribute", "ACL", "hard link"}) {
            QTest::addRow("%s, as root", what) << QString::fromLatin1(what) << false;
            QTest::addRow("%s, as nobody", what) << QString::fromLatin1(what) << true;
        }
    }
    void aSaveKeepsWhatTheFileCarries()
    {
        QFETCH(QString, what);
        QFETCH(bool, asNobody);
        // chown to arbitrary ids and switching to nobody both need root.
        if (::geteuid() != 0)
            QSKIP("needs root to give the file its owner and to run as nobody");
        Workspace ws;
        writeAll(ws.doc(), oldFile());
        const QByteArray doc = QFile::encodeName(ws.doc());
        const QString link = ws.docs.filePath(QStringLiteral("other-name.kvel"));
        // As root the file belongs to someone else; as nobody to nobody.
        const uid_t owner = asNobody ? 65534 : 1234;
        const gid_t group = asNobody ? 65534 : 4321;
        QVERIFY(::chown(doc.constData(), owner, group) == 0);
        mode_t mode = 0664;
        if (what == u"setgid bit")
            mode = 02664;
        QVERIFY(::chmod(doc.constData(), mode) == 0);
        // The value is the 7 bytes without a terminator. The test skips when the file system
        // refuses user xattrs.
        if (what == u"extended attribute" && ::setxattr(doc.constData(), "user.kvel.note", "keep me", 7, 0) != 0)
            QSKIP(qPrintable(QStringLiteral("no user xattrs on this file system: ") + qt_error_string(errno)));
        const QByteArray acl = aclGivingUser4242();
        if (what == u"ACL") {
            if (::setxattr(doc.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
                QSKIP(qPrintable(QStringLiteral("no ACLs on this file system: ") + qt_error_string(errno)));
            // Setting an access ACL can change the group bits of the mode, so the expected mode is
            // read again afterwards.
            mode = statOf(ws.doc()).st_mode & 07777;
        }
        if (what == u"hard link")
            QVERIFY(::link(doc.constData(), QFile::encodeName(link).constData()) == 0);

        QString driver = QStringLiteral(KVEL_SAVEFAULT_DRIVER);
        QStringList prefix;
        if (asNobody) {
            prefix = asNobodyPrefix();
            // Copied for the same reason as in permissionsAreRespected: nobody must be able to run
            // it.
            driver = ws.side.filePath(QStringLiteral("kvel-savefault"));
            QVERIFY(QFile::copy(QStringLiteral(KVEL_SAVEFAULT_DRIVER), driver));
        }
        const Run run = runDriver(prefix, {ws.doc(), ws.expected()}, QProcessEnvironment::systemEnvironment(), driver);
        QVERIFY(run.exitedNormally);
        QCOMPARE(run.result, 0);
        QCOMPARE(readAll(ws.doc()), readAll(ws.expected()));
        const struct stat after = statOf(ws.doc());
        QCOMPARE(after.st_uid, owner);
        QCOMPARE(after.st_gid, group);
        QCOMPARE(after.st_mode & 07777, mode);
        if (what == u"extended attribute")
            QCOMPARE(xattrOf(ws.doc(), "user.kvel.note"), QByteArray("keep me"));
        if (what == u"ACL")
            QCOMPARE(xattrOf(ws.doc(), "system.posix_acl_access"), acl);
        if (what == u"hard link") {
            // Same inode and a link count of 2 show the save wrote into the existing file instead
            // of replacing it, so other-name.kvel sees the new bytes.
            QCOMPARE(statOf(link).st_ino, after.st_ino);
            QCOMPARE(after.st_nlink, nlink_t(2));
            QCOMPARE(readAll(link), readAll(ws.expected()));
            QCOMPARE(ws.filesBesideTheDocument(), (QStringList{"doc.kvel", "other-name.kvel"})); // no backup left
        } else {
            QCOMPARE(ws.filesBesideTheDocument(), QStringList{"doc.kvel"});
        }
    }

    // A hard-linked file that cannot take the new bytes keeps the old ones.
    void aFailingInPlaceSaveKeepsTheOldBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        // As the row names say, the first write and fsync after arming belong to the backup and
        // the second to the new bytes.
        QTest::newRow("the backup's write") << "write" << 1;
        QTest::newRow("the backup's fsync") << "fsync" << 1;
        QTest::newRow("the new bytes' write") << "write" << 2;
        QTest::newRow("the new bytes' fsync") << "fsync" << 2;
    }
    void aFailingInPlaceSaveKeepsTheOldBytes()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        Workspace ws;
        writeAll(ws.doc(), oldFile());
        const QString link = ws.docs.filePath(QStringLiteral("other-name.kvel"));
        QVERIFY(::link(QFile::encodeName(ws.doc()).constData(), QFile::encodeName(link).constData()) == 0);
        const Run run = runDriver({}, {ws.doc(), ws.expected()}, shimEnvironment(kind, nth, QStringLiteral("error")));
        QVERIFY(run.exitedNormally);
        QCOMPARE(run.result, 1);
        QCOMPARE(run.messages, QStringList{QStringLiteral("保存失败")});
        QCOMPARE(readAll(ws.doc()), oldFile());
        // The names still share one inode, so the failure did not split the link by replacing the
        // file.
        QCOMPARE(statOf(link).st_ino, statOf(ws.doc()).st_ino);
        // No backup is left after the failed in-place save.
        QCOMPARE(ws.filesBesideTheDocument(), (QStringList{"doc.kvel", "other-name.kvel"}));
    }

    // A write that reports success but puts other bytes on disk: the read-back
    // catches it before the old file is touched.
    void bytesThatReadBackDifferentlyKeepTheOldFile_data()
    {
        QTest::addColumn<bool>("hardLinked");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("reason");
        // Flip mode changes the middle byte of the nth write while reporting success. Without a
        // hard link, write 1 is the new file. With one, write 1 is the backup and write 2 the new
        // bytes. Each row gives the reason the message must name.
        QTest::newRow("a new file beside the old") << false << 1 << "写入后读回的内容与要保存的内容不一致";
        QTest::newRow("in place, the backup copy") << true << 1 << "备份副本读回的内容不一致";
        QTest::newRow("in place, the new bytes") << true << 2 << "写入后读回的内容与要保存的内容不一致";
    }
    void bytesThatReadBackDifferentlyKeepTheOldFile()
    {
        QFETCH(bool, hardLinked);
        QFETCH(int, nth);
        QFETCH(QString, reason);
        Workspace ws;
        writeAll(ws.doc(), oldFile());
        QStringList beside{QStringLiteral("doc.kvel")};
        if (hardLinked) {
            const QString link = ws.docs.filePath(QStringLiteral("other-name.kvel"));
            QVERIFY(::link(QFile::encodeName(ws.doc()).constData(), QFile::encodeName(link).constData()) == 0);
            beside << QStringLiteral("other-name.kvel");
        }
        const Run run = runDriver({}, {ws.doc(), ws.expected()}, shimEnvironment("write", nth, "flip"));
        QVERIFY(run.exitedNormally);
        QCOMPARE(run.result, 1);
        QCOMPARE(run.messages, QStringList{QStringLiteral("保存失败")});
        // texts[0] is the first message's text, with line breaks shown as " / ".
        QVERIFY2(run.texts[0].contains(reason), qPrintable(run.texts[0]));
        // Every row must also say that the original file on disk was not changed.
        QVERIFY2(run.texts[0].contains(QStringLiteral("磁盘上原有的文件没有改动")), qPrintable(run.texts[0]));
        QCOMPARE(readAll(ws.doc()), oldFile());
        QCOMPARE(ws.filesBesideTheDocument(), beside);
    }
    // Another program renames its version over the file while the save is
    // under way: the save's own rename must not win without a word. The new
    // bytes stay beside the file, the question names them, and only Yes puts
    // them in place.
    void anOutsideChangeDuringTheSaveIsNotOverwritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how"); // the other program renames its file over ours, or writes into it
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("hardLinked");
        // kind is the call before whose first occurrence the shim makes the outside change.
        // "outside" renames the side file over the document; "outside-write" writes its bytes into
        // the document.
        QTest::newRow("while the new bytes are written, No") << "write"
                                                             << "outside" << false << false;
        QTest::newRow("after they are synced, No") << "fsync"
                                                   << "outside" << false << false;
        QTest::newRow("just before the rename, No") << "close"
                                                    << "outside" << false << false;
        QTest::newRow("just before the rename, Yes") << "close"
                                                     << "outside" << true << false;
        QTest::newRow("written in place, same size") << "close"
                                                     << "outside-write" << false << false;
        QTest::newRow("hard-linked, while the backup is written") << "write"
                                                                  << "outside" << false << true;
    }
    void anOutsideChangeDuringTheSaveIsNotOverwritten()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        QFETCH(bool, answerYes);
        QFETCH(bool, hardLinked);
        Workspace ws;
        writeAll(ws.doc(), oldFile());
        const QString link = ws.docs.filePath(QStringLiteral("other-name.kvel"));
        if (hardLinked)
            QVERIFY(::link(QFile::encodeName(ws.doc()).constData(), QFile::encodeName(link).constData()) == 0);
        // Written into the file, the other version has the old one's size:
        // only the file's time tells them apart.
        const QByteArray theirs = how == u"outside-write"
            ? kvelFixture({{QStringLiteral("old"), QStringLiteral("OLD TEXT")}})
            : kvelFixture({{QStringLiteral("theirs"), QStringLiteral("another program's text")}});
        // Both outside modes remove this file, so its absence proves the change really happened.
        const QString outside = ws.side.filePath(QStringLiteral("outside.kvel"));
        writeAll(outside, theirs);
        QProcessEnvironment env = shimEnvironment(kind, 1, how);
        env.insert(QStringLiteral("KVEL_FAULT_OUTSIDE_FROM"), outside);
        env.insert(QStringLiteral("KVEL_FAULT_OUTSIDE_TO"), ws.doc());
        QStringList args{ws.doc(), ws.expected()};
        if (answerYes)
            args << QStringLiteral("--yes");
        const Run run = runDriver({}, args, env);
        QVERIFY(run.exitedNormally);
        QVERIFY2(!QFile::exists(outside), "the other program did not change the file");
        // Exactly one message, titled 保存文件; it is a question, not a save failure.
        QCOMPARE(run.messages, QStringList{QStringLiteral("保存文件")});
        QVERIFY2(run.texts[0].contains(QStringLiteral("在保存期间已被其他程序修改")), qPrintable(run.texts[0]));
        // Yes: the save's new bytes replace the other program's and nothing stays beside them.
        if (answerYes) {
            QCOMPARE(run.result, 0);
            QCOMPARE(readAll(ws.doc()), readAll(ws.expected()));
            QCOMPARE(ws.filesBesideTheDocument(), QStringList{QStringLiteral("doc.kvel")});
            return;
        }
        QCOMPARE(run.result, 1);
        // No: the other program's bytes stay in the document.
        QCOMPARE(readAll(ws.doc()), theirs);
        if (hardLinked) { // written in place: nothing was written, nothing kept
            QCOMPARE(readAll(link), oldFile());
            QCOMPARE(ws.filesBesideTheDocument(), (QStringList{"doc.kvel", "other-name.kvel"}));
            return;
        }
        // The new bytes are kept in one extra file beside the document: whichever entry is not
        // doc.kvel. The question must quote its full path.
        const QStringList beside = ws.filesBesideTheDocument();
        QCOMPARE(beside.size(), 2);
        const QString kept =
            ws.docs.filePath(beside.first() == QStringLiteral("doc.kvel") ? beside.last() : beside.first());
        QCOMPARE(readAll(kept), readAll(ws.expected()));
        QVERIFY2(run.texts[0].contains(u'"' + kept + u'"'), qPrintable(run.texts[0]));
    }
    // A save of a hard-linked file killed while it writes the new bytes into
    // the file: the file is damaged, the old bytes are only in the hidden
    // backup. Opening the file names the backup and offers it.
    void aKillDuringAnInPlaceSaveOffersTheBackup_data()
    {
        QTest::addColumn<bool>("openIt");
        QTest::newRow("the backup opened") << true;
        QTest::newRow("the backup declined") << false;
    }
    void aKillDuringAnInPlaceSaveOffersTheBackup()
    {
        QFETCH(bool, openIt);
        Workspace ws;
        writeAll(ws.doc(), oldFile());
        const QString link = ws.docs.filePath(QStringLiteral("other-name.kvel"));
        QVERIFY(::link(QFile::encodeName(ws.doc()).constData(), QFile::encodeName(link).constData()) == 0);
        // Writes of at most 4 KiB: the backup's is the first, the new bytes'
        // first piece the second; the process dies at the third.
        QProcessEnvironment env = shimEnvironment(QStringLiteral("write"), 3, QStringLiteral("kill"));
        // With writes of at most 4 KiB and the 512 KiB --big text, the new bytes take many writes.
        // The kill at the third write leaves the file partly rewritten.
        env.insert(QStringLiteral("KVEL_FAULT_SHORT"), QStringLiteral("4096"));
        const Run run = runDriver({}, {ws.doc(), ws.expected(), QStringLiteral("--big")}, env);
        QVERIFY(!run.exitedNormally);
        QVERIFY(readAll(ws.doc()) != oldFile());
        const QStringList beside = ws.filesBesideTheDocument();
        // doc.kvel, other-name.kvel and the backup. entryList sorts by name and '.' comes before
        // letters, so the backup comes first.
        QCOMPARE(beside.size(), 3);
        const QString backup = ws.docs.filePath(beside.first());
        QVERIFY2(beside.first().startsWith(QStringLiteral(".doc.kvel.kvel-backup-")), qPrintable(beside.first()));
        QCOMPARE(readAll(backup), oldFile());

        FakePrompts prompts;
        // The single queued answer decides the question; load() returns true only for Yes.
        prompts.answers << (openIt ? MessageAnswer::Yes : MessageAnswer::No);
        KvelDocument doc(prompts.prompts());
        QCOMPARE(doc.load(ws.doc()), openIt);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages[0].style, MessageStyle::QuestionYesNo);
        QVERIFY2(prompts.messages[0].text.contains(QStringLiteral("不是合法的 Kvel 文件！")),
                 qPrintable(prompts.messages[0].text));
        QVERIFY2(prompts.messages[0].text.contains(u'"' + backup + u'"'), qPrintable(prompts.messages[0].text));
        QCOMPARE(ws.filesBesideTheDocument().size(), 3); // the backup stays
        if (!openIt) {
            // When declined, the document has no path.
            QVERIFY(doc.path().isEmpty());
            return;
        }
        // The backup's items stand in for the damaged file, unsaved: closing
        // asks, and Ctrl+S puts the old bytes back and the backup goes.
        QCOMPARE(doc.path(), ws.doc());
        QCOMPARE(doc.model().count(), 1);
        QCOMPARE(doc.model().name(0), QStringLiteral("old"));
        // The backup's items count as unsaved, so save() writes them back through the damaged
        // file. Both names then show the old bytes, and the backup is gone.
        QVERIFY(doc.hasUnsavedEdits());
        QVERIFY(doc.save());
        QCOMPARE(readAll(ws.doc()), oldFile());
        QCOMPARE(readAll(link), oldFile()); // the other name sees it too
        QCOMPARE(ws.filesBesideTheDocument().size(), 2);
        // Still one message: the save itself asked nothing.
        QCOMPARE(prompts.messages.size(), 1);
    }

    // A backup left by a save that was killed after it completed goes at
    // the next save of that file; one whose save is still running (its
    // owner holds a lock on it), or a save over a file the document did not
    // load whole, leaves them.
    void strayBackupsGoAtTheNextSave_data()
    {
        QTest::addColumn<bool>("hardLinked");
        QTest::addColumn<bool>("heldByARunningSave");
        QTest::addColumn<bool>("loadedFirst");
        QTest::addColumn<bool>("removed");
        QTest::newRow("replaced file") << false << false << true << true;
        QTest::newRow("hard-linked file") << true << false << true << true;
        QTest::newRow("a save still running") << false << true << true << false;
        // removed states whether doc.kvel's stray backup is gone after the save. The backup named
        // after other.kvel must survive every row.
        QTest::newRow("saved as over a file not loaded") << false << false << false << false;
    }
    void strayBackupsGoAtTheNextSave()
    {
        QFETCH(bool, hardLinked);
        QFETCH(bool, heldByARunningSave);
        QFETCH(bool, loadedFirst);
        QFETCH(bool, removed);
        Workspace ws;
        writeAll(ws.doc(), oldFile());
        QStringList expected{QStringLiteral("doc.kvel")};
        if (hardLinked) {
            const QString link = ws.docs.filePath(QStringLiteral("other-name.kvel"));
            QVERIFY(::link(QFile::encodeName(ws.doc()).constData(), QFile::encodeName(link).constData()) == 0);
            expected << QStringLiteral("other-name.kvel");
        }
        const QString stray = ws.docs.filePath(QStringLiteral(".doc.kvel.kvel-backup-1x2y3z"));
        writeAll(stray, oldFile());
        const QString unrelated = ws.docs.filePath(QStringLiteral(".other.kvel.kvel-backup-1x2y3z"));
        writeAll(unrelated, oldFile());
        expected << QStringLiteral(".other.kvel.kvel-backup-1x2y3z");
        if (!removed)
            expected << QStringLiteral(".doc.kvel.kvel-backup-1x2y3z");
        QFile held(stray);
        // The QFile stays open until the end of the test, so the exclusive flock covers the whole
        // save and the backup looks owned by a running save.
        if (heldByARunningSave) {
            QVERIFY(held.open(QIODevice::ReadOnly));
            QVERIFY(::flock(held.handle(), LOCK_EX) == 0);
        }

        FakePrompts prompts;
        KvelDocument doc(prompts.prompts());
        if (loadedFirst) {
            QVERIFY(doc.load(ws.doc()));
            doc.model().addItem(QStringLiteral("new"), QStringLiteral("text"));
            QVERIFY(doc.save());
        } else {
            // Here the save is a Save As that chooses doc.kvel, and Yes confirms replacing it. The
            // document never loaded the file, so the stray backup must stay.
            prompts.dialogOutcomes << FakePrompts::chosen(ws.doc());
            prompts.answers << MessageAnswer::Yes; // replace it
            QVERIFY(doc.save(KvelDocument::SaveMode::AskForPath));
        }
        // Both lists are sorted so that only their contents are compared.
        expected.sort();
        QStringList beside = ws.filesBesideTheDocument();
        beside.sort();
        QCOMPARE(beside, expected);
    }
};

QTEST_GUILESS_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
