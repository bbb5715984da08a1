/*
 * Checks where the daemon puts its socket and log, and what it refuses. pathRule runs one table
 * row at a time: it builds a runtime folder and a fallback base inside a temporary folder and
 * feeds them to DaemonPaths::resolve. It then checks either the chosen paths and the resulting
 * folder's owner and mode, or the exact refusal text and that what was found is left as it was.
 * The other tests start the daemon binary as a child process. It runs once in a good runtime
 * folder and once where it must exit with an error. As root, it also runs as two users whose
 * daemons must each serve only their own user.
 */
#include "DaemonProcess.h"
#include "protocol/DaemonPaths.h"
#include "TestDirs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace wendlark;
using test::TempDir;

namespace {

// A fixed uid for a second user. anotherUid derives pathRule's foreign owner from it, and
// twoUsersEachReachOnlyTheirOwnDaemon uses it as is, which it only does when running as root.
constexpr uid_t otherUid = 65534;

// A user other than the one running the test.
uid_t anotherUid()
{
    // Steps one below otherUid only when the test itself runs as otherUid. This way the returned
    // owner differs from the test's effective uid in every case.
    return ::geteuid() == otherUid ? otherUid - 1 : otherUid;
}
// Long enough for a daemon to bind and answer on a loaded machine.
constexpr int kDaemonWaitMs = 10000;

// Gives the local 8-bit file name form that the POSIX calls below take, so paths are created and
// compared in the same encoding.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// What lstat reported about a path. A default Entry (exists false, every other field zero) stands
// for a path that could not be examined, such as one that is absent.
struct Entry {
    bool exists = false;
    bool isLink = false;
    bool isDirectory = false;
    uid_t owner = 0;
    // Permission bits only (st_mode & 07777), so a folder compares against 0700 and a socket
    // against 0600 without the file type bits.
    int mode = 0;
};

Entry entryAt(const QByteArray &path)
{
    // lstat, not stat, so a symbolic link is reported as itself rather than as its target; this is
    // what lets the link rows be told apart.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return {};
    return {true, S_ISLNK(info.st_mode), S_ISDIR(info.st_mode), info.st_uid, int(info.st_mode & 07777)};
}

bool makeFolder(const QByteArray &path, mode_t mode)
{
    // mkdir's mode is narrowed by the umask, so the folder is made 0700 and chmod then sets the
    // exact mode a row asks for, e.g. 0755 even under umask 077. Returns false if the path already
    // exists.
    return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), mode) == 0;
}

// Puts the kind of thing a row names at `path`. False when that cannot be made here (a folder of
// another user needs root).
bool place(const QString &kind, const QByteArray &path, const QByteArray &spare)
{
    // These kinds need nothing on disk. The path stays absent, and pathRule replaces the runtime
    // value with an empty or relative one.
    if (kind == QLatin1String("absent") || kind == QLatin1String("unset")
        || kind == QLatin1String("relative"))
        return true;
    if (kind == QLatin1String("good"))
        return makeFolder(path, 0700);
    if (kind == QLatin1String("mode 0755"))
        return makeFolder(path, 0755);
    if (kind == QLatin1String("mode 0750"))
        return makeFolder(path, 0750);
    // The link points at a proper 0700 folder of ours, so its being a link is the only thing a
    // refusal can rest on.
    if (kind == QLatin1String("link"))
        return makeFolder(spare, 0700) && ::symlink(spare.constData(), path.constData()) == 0;
    // An empty regular file where a folder is expected.
    if (kind == QLatin1String("file")) {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::WriteOnly);
    }
    // Changing the owner to another uid succeeds only as root. Otherwise this returns false and
    // pathRule skips the row.
    if (kind == QLatin1String("other owner"))
        return makeFolder(path, 0700) && ::chown(path.constData(), anotherUid(), anotherUid()) == 0;
    // Unknown kinds, "too long" among them, fail here; pathRule passes "good" in place of "too
    // long".
    return false;
}

// Whether a row needs a folder of another user, which only root can make.
bool needsAnotherUser(const QString &runtime, const QString &fallback)
{
    return runtime == QLatin1String("other owner") || fallback == QLatin1String("other owner");
}

// A daemon started without a socket path, so it picks its user's own, under `runAs` (a command
// that becomes another user, or nothing).
class UserDaemon {
public:
    // Kills a daemon that is still running and waits for it, so no child outlives the test that
    // started it, even when a failed check returned early.
    ~UserDaemon()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kDaemonWaitMs);
        }
    }

    void start(const QString &runtimeDir, const QStringList &runAs = {})
    {
        // The caller's environment with only XDG_RUNTIME_DIR replaced. No socket argument is
        // passed, so the daemon must derive its socket path from this value.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        m_process.setProcessEnvironment(environment);
        // Daemon output goes straight to the test's own stdout and stderr.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // With runAs given, e.g. {setpriv, --reuid=..., ...}, its first word becomes the program,
        // and the rest plus the binary path become its arguments. With runAs empty, the binary
        // itself is the program.
        QStringList command = runAs;
        command << test::DaemonProcess::binaryPath();
        m_process.start(command.takeFirst(), command);
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};

} // namespace

// Each private slot is one test. For a slot X with an X_data slot, QTest runs X once per row that
// X_data adds.
class tst_DaemonPaths : public QObject {
    Q_OBJECT

private slots:
    void pathRule_data();
    void pathRule();
    void daemonListensInTheUsersFolder();
    void daemonRefusesWhatItCannotUse_data();
    void daemonRefusesWhatItCannotUse();
    void twoUsersEachReachOnlyTheirOwnDaemon();
};

void tst_DaemonPaths::pathRule_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("fallback");
    // 0: a short base; else the length the fallback socket path is given.
    QTest::addColumn<int>("socketLength");
    // "runtime", "fallback", or the reason of a refusal.
    QTest::addColumn<QString>("outcome");

    // Wraps QTest::newRow so each row fits on one line; the C strings become the QString columns.
    const auto row = [](const char *name, const char *runtime, const char *fallback, int socketLength,
                        const char *outcome) {
        QTest::newRow(name) << runtime << fallback << socketLength << outcome;
    };
    row("runtime folder of ours", "good", "absent", 0, "runtime");
    row("runtime unset: own folder created", "unset", "absent", 0, "fallback");
    row("runtime folder mode 0755", "mode 0755", "absent", 0, "fallback");
    row("runtime folder of another user", "other owner", "absent", 0, "fallback");
    row("runtime folder behind a link", "link", "absent", 0, "fallback");
    row("runtime path relative", "relative", "absent", 0, "fallback");
    // The runtime folder itself is good but sits under a 100-byte name, so its socket path would
    // be too long and resolve must take the fallback.
    row("runtime socket path too long", "too long", "absent", 0, "fallback");
    // The fallback folder already exists with mode 0700 and is used as found.
    row("own folder already there", "unset", "good", 0, "fallback");
    row("own folder mode 0755", "unset", "mode 0755", 0, "other users may enter it (mode 0755)");
    row("own folder open to its group", "unset", "mode 0750", 0, "other users may enter it (mode 0750)");
    row("own folder is a link", "unset", "link", 0, "it is a symbolic link");
    row("own folder is a file", "unset", "file", 0, "it is not a folder");
    // Written out in full because the expected reason holds the uid chosen at run time.
    QTest::newRow("own folder of another user")
        << "unset"
        << "other owner" << 0 << QStringLiteral("it belongs to uid %1").arg(anotherUid());
    // The boundary: a socket path of exactly 103 bytes is accepted, and one byte more is refused.
    row("socket path of 103 bytes", "unset", "absent", 103, "fallback");
    row("socket path of 104 bytes", "unset", "absent", 104, "is longer than 103 bytes");
}

void tst_DaemonPaths::pathRule()
{
    QFETCH(QString, runtime);
    QFETCH(QString, fallback);
    QFETCH(int, socketLength);
    QFETCH(QString, outcome);

    TempDir dir;
    const uid_t uid = ::geteuid();
    const QByteArray top = encoded(dir.path());
    QByteArray base = top + "/base";
    const QByteArray ownName = "/wendlark-" + QByteArray::number(uid);
    // What follows base in the socket path: "/wendlark-<uid>" plus "/wendlark.sock".
    const qsizetype fixedLength = ownName.size() + qsizetype(std::strlen("/wendlark.sock"));
    // Pads base with a folder of 'p's so that base + ownName + "/wendlark.sock" is exactly
    // socketLength bytes. Take uid 1000: fixedLength is 14 + 14 = 28. A 40-byte base and
    // socketLength 104 then give 104 - 28 - 40 - 1 = 35 'p's and a new base of 76 bytes.
    if (socketLength > 0)
        base += '/' + QByteArray(socketLength - fixedLength - base.size() - 1, 'p');
    QVERIFY(QDir().mkpath(QFile::decodeName(base)));
    const QByteArray own = base + ownName;

    QByteArray runtimeDir = top + "/run";
    // The runtime folder is placed as "good" under a 0755 parent named run, with a 100-byte child
    // name, so only its path length is wrong.
    if (runtime == QLatin1String("too long")) {
        QVERIFY(makeFolder(runtimeDir, 0755));
        runtimeDir += '/' + QByteArray(100, 'r');
    }
    const bool placed = place(runtime == QLatin1String("too long") ? QStringLiteral("good") : runtime,
                              runtimeDir, top + "/run-target")
                     && place(fallback, own, top + "/own-target");
    // Only a failure to make another user's folder without root is a reason to skip; any other
    // failure to place fails the row.
    if (!placed && needsAnotherUser(runtime, fallback) && uid != 0)
        QSKIP("a folder of another user needs root to make");
    QVERIFY(placed);
    // Recorded before resolve so that a refusal can be shown to leave the fallback untouched.
    const Entry before = entryAt(own);

    // "unset" passes a null value and "relative" passes the relative path "run"; every other kind
    // passes the absolute runtime folder.
    const QByteArray runtimeValue = runtime == QLatin1String("unset")    ? QByteArray()
                                  : runtime == QLatin1String("relative") ? QByteArray("run")
                                                                         : runtimeDir;
    const DaemonPaths paths = DaemonPaths::resolve(runtimeValue, uid, base);

    if (outcome == QLatin1String("runtime") || outcome == QLatin1String("fallback")) {
        // For "fallback" the used folder is own. When the row left it absent, resolve must have
        // created it 0700 and owned by us.
        const QByteArray used = outcome == QLatin1String("runtime") ? runtimeDir : own;
        QVERIFY2(paths.isUsable(), qPrintable(paths.error));
        QCOMPARE(paths.directory, QFile::decodeName(used));
        QCOMPARE(paths.socketPath, QFile::decodeName(used + "/wendlark.sock"));
        QCOMPARE(paths.logPath, QFile::decodeName(used + "/wendlarkd.log"));
        // Measured in encoded bytes, since the limit is on the file name form.
        QVERIFY(encoded(paths.socketPath).size() <= DaemonPaths::maxSocketPathLength);
        const Entry folder = entryAt(used);
        QVERIFY(folder.isDirectory);
        QCOMPARE(folder.owner, uid);
        QCOMPARE(folder.mode, 0700);
        // A usable runtime folder leaves nothing behind in the fallback's place.
        if (outcome == QLatin1String("runtime"))
            QVERIFY(!entryAt(own).exists);
        return;
    }

    QVERIFY(!paths.isUsable());
    QVERIFY(paths.socketPath.isEmpty() && paths.logPath.isEmpty());
    QVERIFY2(paths.error.contains(outcome), qPrintable(paths.error));
    // Only the padded 104-byte row gets here. It is refused for length, and nothing may have been
    // created on the way to that refusal.
    if (socketLength > 0) {
        QCOMPARE(paths.error, QStringLiteral("The daemon's socket path %1 is longer than 103 bytes.")
                                  .arg(QFile::decodeName(own + "/wendlark.sock")));
        QVERIFY(!entryAt(own).exists);
        return;
    }
    // The full refusal text: the folder, the row's reason, and the uid the folder must belong to.
    QCOMPARE(paths.error,
             QStringLiteral("Cannot use %1 for the daemon's socket: %2. It must be a folder of uid "
                            "%3 that no one else may enter (mode 0700).")
                 .arg(QFile::decodeName(own), outcome)
                 .arg(uid));
    // What was found is refused, never repaired or replaced.
    const Entry after = entryAt(own);
    QCOMPARE(after.isLink, before.isLink);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.mode, before.mode);
}

void tst_DaemonPaths::daemonListensInTheUsersFolder()
{
    TempDir dir;
    // A runtime folder that is already 0700 and ours, so the daemon is expected to listen in it
    // rather than fall back.
    const QByteArray runtimeDir = encoded(dir.file(QStringLiteral("run")));
    QVERIFY(makeFolder(runtimeDir, 0700));
    const QString socket = QFile::decodeName(runtimeDir + "/wendlark.sock");

    UserDaemon daemon;
    daemon.start(QFile::decodeName(runtimeDir));
    // Waits for the socket file to appear, then proves that a real daemon answers a list request
    // on it.
    QVERIFY(test::waitForSocket(socket, kDaemonWaitMs));
    test::DaemonConnection connection;
    QVERIFY(connection.connect(socket));
    QVERIFY(connection.list().has_value());
    const Entry entry = entryAt(encoded(socket));
    QCOMPARE(entry.owner, ::geteuid());
    // The socket is readable and writable by its owner alone.
    QCOMPARE(entry.mode, 0600);
}

void tst_DaemonPaths::daemonRefusesWhatItCannotUse_data()
{
    QTest::addColumn<int>("socketLength");
    QTest::addColumn<QString>("message");
    // A socket path given on the command line is held to the same length limit.
    QTest::newRow("socket path of 104 bytes") << 104 << "is longer than 103 bytes";
    // Needs /tmp/wendlark-<uid> to be a link, which the test only sets up in a /tmp of the
    // daemon's own.
    QTest::newRow("own folder is a link")
        << 0
        << QStringLiteral("/tmp/wendlark-%1 for the daemon's socket: it is a symbolic link")
               .arg(::geteuid());
}

void tst_DaemonPaths::daemonRefusesWhatItCannotUse()
{
    QFETCH(int, socketLength);
    QFETCH(QString, message);

    TempDir dir;
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without XDG_RUNTIME_DIR the daemon has no runtime folder to try, so the link row reaches its
    // /tmp fallback.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    daemon.setProcessEnvironment(environment);
    if (socketLength > 0) {
        const QString prefix = dir.path() + QLatin1Char('/');
        // The prefix plus 's' padding gives a path of exactly socketLength characters.
        const QString socket = prefix + QString(socketLength - prefix.size(), QLatin1Char('s'));
        daemon.start(test::DaemonProcess::binaryPath(), {QStringLiteral("-socket"), socket});
    } else {
        // The machine's own /tmp stays untouched: the daemon gets a fresh one of its own, with a
        // link squatting on the user's folder.
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("a mount namespace of its own needs root and unshare");
        // The daemon is run through a descriptor opened before the mount: the build may itself
        // lie under /tmp, which the fresh one hides.
        const QString script = QStringLiteral(
            "exec 3<\"$0\" && mount -t tmpfs tmpfs /tmp && ln -s / /tmp/wendlark-$(id -u) || exit 77; "
            "exec /proc/self/fd/3");
        // In the script, $0 is the binary path passed after it. Fd 3 is opened on it, a tmpfs is
        // mounted over /tmp, and /tmp/wendlark-<uid> is made a link to /. Any failed step exits
        // with 77, which the test reads as a skip. Private propagation keeps the new mount from
        // reaching the machine's /tmp.
        daemon.start(QStringLiteral("unshare"),
                     {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                      QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                      test::DaemonProcess::binaryPath()});
    }
    // Kills and reaps the daemon on every way out of the test, including a failed check that
    // returns early.
    const auto cleanup = qScopeGuard([&daemon] {
        daemon.kill();
        daemon.waitForFinished(kDaemonWaitMs);
    });
    QVERIFY(daemon.waitForFinished(kDaemonWaitMs));
    // The daemon must exit on its own with code 1 and name the reason on stderr; a crash or a hang
    // fails here.
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    if (daemon.exitCode() == 77)
        QSKIP("a /tmp of its own cannot be mounted here");
    QCOMPARE(daemon.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(daemon.readAllStandardError());
    QVERIFY2(error.contains(message), qPrintable(error));
}

void tst_DaemonPaths::twoUsersEachReachOnlyTheirOwnDaemon()
{
    if (::geteuid() != 0)
        QSKIP("a daemon of another user needs root to start");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed");
    // setpriv sets the real and effective uid and gid to otherUid and clears supplementary groups,
    // so the second daemon runs as that user alone.
    const QStringList asOtherUser{setpriv, QStringLiteral("--reuid=%1").arg(otherUid),
                                  QStringLiteral("--regid=%1").arg(otherUid),
                                  QStringLiteral("--clear-groups")};
    // Confirms that otherUid can reach and execute the binary where it was built before any daemon
    // is started as that user.
    if (QProcess::execute(asOtherUser.first(), asOtherUser.mid(1)
                                                   << QStringLiteral("test") << QStringLiteral("-x")
                                                   << test::DaemonProcess::binaryPath())
        != 0)
        QSKIP("another user cannot run the daemon from this build folder");

    TempDir dir;
    // The other user passes through our folder to reach its own, and sees nothing else in it.
    QCOMPARE(::chmod(encoded(dir.path()).constData(), 0711), 0);
    const QByteArray ours = encoded(dir.file(QStringLiteral("ours")));
    const QByteArray theirs = encoded(dir.file(QStringLiteral("theirs")));
    QVERIFY(makeFolder(ours, 0700));
    QVERIFY(makeFolder(theirs, 0700));
    QCOMPARE(::chown(theirs.constData(), otherUid, otherUid), 0);
    // Each runtime folder qualifies, so neither daemon falls back to the machine's /tmp.
    const QByteArray nowhere = encoded(dir.file(QStringLiteral("nowhere")));
    // The nowhere base is never created, so if resolve fell back, the directory would not equal
    // the runtime folder and the test stops before starting a daemon.
    QCOMPARE(DaemonPaths::resolve(ours, ::geteuid(), nowhere).directory, QFile::decodeName(ours));
    QCOMPARE(DaemonPaths::resolve(theirs, otherUid, nowhere).directory, QFile::decodeName(theirs));
    const QByteArray ourSocket = ours + "/wendlark.sock";
    const QByteArray theirSocket = theirs + "/wendlark.sock";

    UserDaemon ourDaemon;
    ourDaemon.start(QFile::decodeName(ours));
    QVERIFY(test::waitForSocket(QFile::decodeName(ourSocket), kDaemonWaitMs));
    UserDaemon theirDaemon;
    theirDaemon.start(QFile::decodeName(theirs), asOtherUser);
    QVERIFY(test::waitForSocket(QFile::decodeName(theirSocket), kDaemonWaitMs));
    // Each daemon made its socket as the user it runs as.
    QCOMPARE(entryAt(ourSocket).owner, ::geteuid());
    QCOMPARE(entryAt(theirSocket).owner, otherUid);
    QCOMPARE(entryAt(theirSocket).mode, 0600);

    // Each user is served by their own daemon.
    test::DaemonConnection ourClient;
    QVERIFY(ourClient.connect(QFile::decodeName(ourSocket)));
    QVERIFY(ourClient.list().has_value());
    QCOMPARE(test::listAsUser(otherUid, QFile::decodeName(theirSocket)), 0);

    // The other user cannot even reach our socket; let their peer through the file modes and
    // our daemon still ends the connection without answering.
    QCOMPARE(test::listAsUser(otherUid, QFile::decodeName(ourSocket)), 2);
    // Opening our folder to traversal and our socket to everyone removes the file-mode barrier, so
    // the other user's result changes from 2 to 1: the connection reaches our daemon, which ends
    // it without answering.
    QCOMPARE(::chmod(ours.constData(), 0711), 0);
    QCOMPARE(::chmod(ourSocket.constData(), 0666), 0);
    QCOMPARE(test::listAsUser(otherUid, QFile::decodeName(ourSocket)), 1);
    // Root passes every file mode; their daemon refuses us all the same.
    test::DaemonConnection intruder;
    QVERIFY(intruder.connect(QFile::decodeName(theirSocket)));
    QVERIFY(!intruder.list().has_value());
    // Closed, not merely slow: the stream ends.
    QVERIFY(!intruder.next(kDaemonWaitMs).has_value());
    QVERIFY(intruder.endOfStream());

    // Both still serve their own users.
    QVERIFY(ourClient.list().has_value());
    QCOMPARE(test::listAsUser(otherUid, QFile::decodeName(theirSocket)), 0);
    // Neither daemon has exited after refusing a peer.
    QVERIFY(ourDaemon.isRunning() && theirDaemon.isRunning());
}

QTEST_GUILESS_MAIN(tst_DaemonPaths)
#include "tst_DaemonPaths.moc"
