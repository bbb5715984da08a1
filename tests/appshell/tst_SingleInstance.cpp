// The name of an application instance, and a start that meets a socket left behind: by an
// instance that crashed, or by one that does not answer. (A second start of the real application
// is in tst_AppInstanceEndToEnd.)

#include "protocol/DaemonPaths.h"
#include "shell/SingleInstance.h"
#include "TestDirs.h"

#include <QFile>
#include <QLocalSocket>
#include <QTest>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace wendlark;
using Place = SingleInstance::Place;

namespace {

// A Unix socket bound at `path` by this process, listening, outside Qt.
int bindRawSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 4) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

Place place(const QString &display, const QString &settingsDir = QString(),
            const QString &socketOverride = QString(), uint uid = 1000)
{
    return Place{display, settingsDir, socketOverride, QStringLiteral("/run/user/1000"), uid};
}

} // namespace

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(SingleInstance::Claim)

class tst_SingleInstance : public QObject {
    Q_OBJECT

private slots:
    void samePlaceSameInstance_data()
    {
        QTest::addColumn<Place>("a");
        QTest::addColumn<Place>("b");
        QTest::addColumn<bool>("same");

        QTest::newRow("the same place") << place(":1") << place(":1") << true;
        QTest::newRow("a screen of the same display") << place(":1") << place(":1.0") << true;
        QTest::newRow("a remote display's screen") << place("host:10") << place("host:10.1") << true;
        QTest::newRow("another display") << place(":1") << place(":2") << false;
        QTest::newRow("another user") << place(":1", {}, {}, 1000) << place(":1", {}, {}, 1001) << false;
        QTest::newRow("a settings folder of its own")
            << place(":1") << place(":1", "/tmp/t1/config") << false;
        QTest::newRow("two tests' settings folders")
            << place(":1", "/tmp/t1/config") << place(":1", "/tmp/t2/config") << false;
        QTest::newRow("two tests' daemon sockets")
            << place(":1", {}, "/tmp/t1/s.sock") << place(":1", {}, "/tmp/t2/s.sock") << false;
    }

    void samePlaceSameInstance()
    {
        QFETCH(Place, a);
        QFETCH(Place, b);
        QFETCH(bool, same);
        const QString pathA = SingleInstance::socketPath(a);
        QVERIFY(!pathA.isEmpty());
        QCOMPARE(pathA == SingleInstance::socketPath(b), same);
    }

    void whereTheSocketLives_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("folder");

        QTest::newRow("the user's folder") << place(":1") << "/run/user/1000";
        QTest::newRow("beside an overridden daemon socket")
            << place(":1", {}, "/tmp/t1/s.sock") << "/tmp/t1";
        const QString deep = QStringLiteral("/tmp/") + QString(90, u'd');
        QTest::newRow("the user's folder when beside would not fit a socket address")
            << place(":1", {}, deep + "/s.sock") << "/run/user/1000";
        QTest::newRow("none without a folder") << Place{":1", {}, {}, {}, 1000} << QString();
    }

    void whereTheSocketLives()
    {
        QFETCH(Place, place);
        QFETCH(QString, folder);
        const QString path = SingleInstance::socketPath(place);
        if (folder.isEmpty()) {
            QVERIFY(path.isEmpty());
            return;
        }
        QCOMPARE(path.section(u'/', 0, -2), folder);
        QVERIFY(DaemonPaths::socketPathFits(QFile::encodeName(path)));
    }

    // An instance that was killed leaves its socket file; the next start takes its place.
    void aSocketLeftByACrashIsReplaced()
    {
        test::TempDir dir;
        const QString path = dir.file(QStringLiteral("i.instance"));
        const int fd = bindRawSocket(path);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(QFile::exists(path));

        SingleInstance instance(path);
        QCOMPARE(instance.claim(), SingleInstance::Claim::first);
        QLocalSocket later;
        later.connectToServer(path);
        QVERIFY(later.waitForConnected(SingleInstance::connectTimeoutMs));
    }

    // A socket that accepts but gives no answer is an instance that hangs: it is neither
    // replaced nor counted as shown.
    void anInstanceThatDoesNotAnswerIsKept()
    {
        test::TempDir dir;
        const QString path = dir.file(QStringLiteral("i.instance"));
        const int fd = bindRawSocket(path);
        QVERIFY(fd >= 0);
        // It reads the request and hangs up.
        std::thread hanging([fd] {
            const int peer = ::accept(fd, nullptr, nullptr);
            char request[16];
            (void)!::read(peer, request, sizeof request);
            ::close(peer);
        });
        SingleInstance instance(path);
        QCOMPARE(instance.claim(), SingleInstance::Claim::unanswered);
        hanging.join();
        // Still the hanging one's: a further start reaches it, not one of ours.
        QLocalSocket later;
        later.connectToServer(path);
        QVERIFY(later.waitForConnected(SingleInstance::connectTimeoutMs));
        ::close(fd);
    }

    // A later start's request reaches the running instance whole, and the instance's answer, a
    // refusal with its reason included, comes back to the start that asked.
    void aRequestAndItsAnswerCrossTheSocketWhole_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("output");
        QTest::newRow("done, with output") << true << QString() << "A\tTerminal 1\t/tmp\tidle\n";
        QTest::newRow("refused") << false << "there is no tab 3: 2 tabs are open" << QString();
    }

    void aRequestAndItsAnswerCrossTheSocketWhole()
    {
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QString, output);
        test::TempDir dir;
        const QString path = dir.file(QStringLiteral("i.instance"));
        SingleInstance running(path);
        QCOMPARE(running.claim(), SingleInstance::Claim::first);
        QList<ControlRequest> seen;
        running.setHandler([&](const ControlRequest &request) {
            seen.append(request);
            return ControlAnswer{ok, error, output};
        });

        ControlRequest asked;
        asked.kind = ControlRequest::Kind::newTab;
        asked.directory = QStringLiteral("/tmp/it's here");
        asked.title = QStringLiteral("build \u00e9");
        // Long enough to need several reads.
        asked.command = QStringList{"sh", "-c", QString(200000, u'x')};
        std::atomic<bool> done = false;
        SingleInstance::Claim claim = SingleInstance::Claim::first;
        ControlAnswer answer;
        // The start that asks waits for the answer; the running one answers on its event loop.
        std::thread later([&] {
            SingleInstance asking(path);
            claim = asking.claim(asked);
            answer = asking.answer();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done,
                                 SingleInstance::connectTimeoutMs + SingleInstance::answerTimeoutMs);
        later.join();
        QCOMPARE(claim, SingleInstance::Claim::handedOver);
        QCOMPARE(seen, QList<ControlRequest>{asked});
        QCOMPARE(answer.ok, ok);
        QCOMPARE(answer.error, error);
        QCOMPARE(answer.output, output);
    }

    // With none running, a request starts one, which this start never becomes, and is handed to
    // it once it listens: the answer is the started one's.
    void aRequestWithNoneRunningIsHandedToTheOneItStarted()
    {
        test::TempDir dir;
        const QString path = dir.file(QStringLiteral("i.instance"));
        ControlRequest asked;
        asked.kind = ControlRequest::Kind::listTabs;
        std::atomic<bool> launched = false;
        std::atomic<bool> done = false;
        SingleInstance::Claim claim = SingleInstance::Claim::first;
        ControlAnswer answer;
        std::thread later([&] {
            SingleInstance asking(path);
            claim = asking.ask(asked, {[&] { return launched = true; }, [] { return false; }});
            answer = asking.answer();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(launched, SingleInstance::connectTimeoutMs);
        SingleInstance started(path);
        QCOMPARE(started.claim(), SingleInstance::Claim::first);
        started.setHandler([](const ControlRequest &request) {
            return ControlAnswer{request.kind == ControlRequest::Kind::listTabs, {}, "listed\n"};
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, SingleInstance::launchTimeoutMs);
        later.join();
        QCOMPARE(claim, SingleInstance::Claim::handedOver);
        QVERIFY(answer.ok);
        QCOMPARE(answer.output, QStringLiteral("listed\n"));
    }

    // With none running and nothing to start (a hide), or a start that fails or ends before it
    // listens, the request is over at once: nothing waits for an instance that will not come.
    void aRequestWithNoneRunningAndNoneComingEnds_data()
    {
        QTest::addColumn<bool>("launches");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<SingleInstance::Claim>("claim");
        QTest::newRow("nothing to start") << false << false << SingleInstance::Claim::absent;
        QTest::newRow("the start fails") << true << false << SingleInstance::Claim::notStarted;
        QTest::newRow("the one started ends") << true << true << SingleInstance::Claim::notStarted;
    }

    void aRequestWithNoneRunningAndNoneComingEnds()
    {
        QFETCH(bool, launches);
        QFETCH(bool, starts);
        QFETCH(SingleInstance::Claim, claim);
        test::TempDir dir;
        SingleInstance asking(dir.file(QStringLiteral("i.instance")));
        SingleInstance::Launch launch;
        int endAsked = 0;
        if (launches)
            launch = {[starts] { return starts; }, [&endAsked] { return ++endAsked > 0; }};
        QCOMPARE(asking.ask({}, launch), claim);
        // The one started was asked after once, and its end was taken as the answer.
        QCOMPARE(endAsked, starts ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
