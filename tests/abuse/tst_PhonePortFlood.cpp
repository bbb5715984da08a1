// The real application's phone port under floods from loopback that need no token: clients that
// pipeline requests and never read, and more held connections than the usual descriptor limit,
// while the user opens the panel and a tab. A phone with the token still drives a tab afterwards,
// and a page under a foreign name is refused even with the token.

#include "AppRig.h"
#include "Phone.h"
#include "remote/SessionListPayload.h"
#include "ResidentMemory.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
constexpr int pipeliners = 4;
constexpr int floodMs = 10'000;
// What the flood may add to the application's resident memory.
constexpr qint64 maxGrowthKiB = 100 * 1024;
// An honest page load during the flood is answered within this (a failure bound).
constexpr int honestAnswerMs = 1000;
constexpr int heldConnections = 1300;
// The usual soft descriptor limit, which the application is started under.
constexpr int usualSoftLimit = 1024;

XServer *server = nullptr;

// A client on a plain non-blocking descriptor: it reads only when asked, and keeps its end open
// after the application's.
class RawPeer {
public:
    explicit RawPeer(quint16 port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        m_ok = m_fd >= 0 && (result == 0 || errno == EINPROGRESS);
    }
    ~RawPeer() { ::close(m_fd); }
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    bool ok() const { return m_ok; }
    int fd() const { return m_fd; }
    // False once the connection is gone.
    bool sendSome(QByteArrayView bytes)
    {
        const ssize_t sent = ::send(m_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        return sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN;
    }
    // The application ended it (its answer read and dropped on the way).
    bool ended()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (got > 0)
                continue;
            return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
        }
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// One whole request on a fresh connection: the application's answer up to its end, within
// `timeoutMs`, or what came by then.
QByteArray exchange(quint16 port, const QByteArray &request, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(timeoutMs);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return {};
    socket.write(request);
    QByteArray answer;
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        answer += socket.readAll();
    }
    return answer + socket.readAll();
}

QByteArray statusLine(const QByteArray &answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

// The page's answer, whole: its head and as many bytes as its Content-Length names.
bool isWholePage(const QByteArray &answer)
{
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    static const QRegularExpression length(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"));
    const auto match = length.match(QString::fromLatin1(answer.left(headEnd + 2)));
    return statusLine(answer) == "HTTP/1.1 200 OK" && match.hasMatch()
        && answer.size() - headEnd - 4 == match.captured(1).toLongLong();
}

QByteArray pageRequest(quint16 port)
{
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
         + "\r\nConnection: close\r\n\r\n";
}

} // namespace

class tst_PhonePortFlood : public QObject {
    Q_OBJECT

private slots:
    void pipelinersWhoNeverReadCostLittleAndWaitForNobody();
    void heldConnectionsLeaveTheAppItsDescriptors();
};

void tst_PhonePortFlood::pipelinersWhoNeverReadCostLittleAndWaitForNobody()
{
    AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(rig.daemonStarted());
    rig.turnPhoneAccessOn();
    AppProcess::Options options = rig.options();
    options.errorOutputFile = rig.dir.file(QStringLiteral("app.log"));
    QVERIFY(rig.app.launch(options, waitMs));
    const AppRig::PhonePort phone = rig.phonePort(waitMs);
    QVERIFY(phone.port > 0);
    // The page once, so what it costs to build is in the measure before the flood.
    QVERIFY(isWholePage(exchange(phone.port, pageRequest(phone.port), waitMs)));
    const qint64 before = residentKiB(rig.app.pid());
    QVERIFY(before > 0);

    const QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(phone.port)
                             + "\r\n\r\n";
    const QByteArray stream = request.repeated(256);
    std::vector<std::unique_ptr<RawPeer>> flood;
    const auto floodOn = [&] {
        for (auto &peer : flood) {
            // One the application gave up on comes back as a new one.
            if (!peer->sendSome(stream))
                peer = std::make_unique<RawPeer>(phone.port, 4096);
        }
        std::vector<pollfd> fds;
        for (const auto &peer : flood)
            fds.push_back({peer->fd(), POLLOUT, 0});
        ::poll(fds.data(), fds.size(), 50);
    };
    for (int i = 0; i < pipeliners; ++i)
        flood.push_back(std::make_unique<RawPeer>(phone.port, 4096));

    qint64 peak = before;
    int honestLoads = 0;
    const QDeadlineTimer floodEnds(floodMs);
    QDeadlineTimer nextHonestLoad(floodMs / 4);
    while (!floodEnds.hasExpired()) {
        floodOn();
        peak = std::max(peak, residentKiB(rig.app.pid()));
        if (nextHonestLoad.hasExpired()) {
            const QByteArray answer = exchange(phone.port, pageRequest(phone.port), honestAnswerMs);
            QVERIFY2(isWholePage(answer),
                     qPrintable(QStringLiteral("an honest page load got %1 bytes within %2 ms")
                                    .arg(answer.size())
                                    .arg(honestAnswerMs)));
            ++honestLoads;
            nextHonestLoad.setRemainingTime(floodMs / 4);
        }
    }
    QVERIFY(honestLoads >= 2);
    QVERIFY(rig.app.isRunning());
    QVERIFY2(
        peak - before <= maxGrowthKiB,
        qPrintable(QStringLiteral("resident memory grew from %1 KiB to %2 KiB").arg(before).arg(peak)));
}

void tst_PhonePortFlood::heldConnectionsLeaveTheAppItsDescriptors()
{
    // This process holds every connection's other end.
    rlimit own{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &own) == 0);
    own.rlim_cur = own.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < rlim_t(heldConnections + 256))
        QSKIP("the hard descriptor limit is too low to hold the connections");

    AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(rig.daemonStarted());
    // Started as a desktop session starts it, under the usual soft limit.
    const QString starter = rig.dir.file(QStringLiteral("start-app.sh"));
    {
        QFile script(starter);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nulimit -Sn " + QByteArray::number(usualSoftLimit)
                     + " || exit 97\nexec '" + QByteArray(APP_PATH) + "' \"$@\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    rig.turnPhoneAccessOn();
    AppProcess::Options options = rig.options();
    options.appPath = starter;
    options.errorOutputFile = rig.dir.file(QStringLiteral("app.log"));
    options.environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
    QVERIFY2(rig.app.launch(options, waitMs), qPrintable(fileText(options.errorOutputFile)));
    const AppRig::PhonePort phone = rig.phonePort(waitMs);
    QVERIFY(phone.port > 0);

    // One after another, each once the system has connected it: a burst past the listen backlog
    // would only wait in the kernel's retries.
    std::vector<std::unique_ptr<RawPeer>> held;
    for (int i = 0; i < heldConnections; ++i) {
        held.push_back(std::make_unique<RawPeer>(phone.port));
        QVERIFY(held.back()->ok());
        pollfd connecting{held.back()->fd(), POLLOUT, 0};
        QVERIFY(::poll(&connecting, 1, waitMs) == 1);
    }
    // The application has dealt with them once all but the ones it may keep were ended: past
    // its cap, each at once.
    const auto endedCount = [&] {
        return std::count_if(held.begin(), held.end(), [](auto &peer) { return peer->ended(); });
    };
    QVERIFY2(QTest::qWaitFor([&] { return endedCount() >= heldConnections - 128; }, waitMs),
             qPrintable(QStringLiteral("%1 of %2 ended").arg(endedCount()).arg(heldConnections)));

    // Meanwhile the user opens the panel and a tab, and the tab's shell runs.
    QVERIFY(rig.app.openPanel(waitMs));
    QVERIFY(server->key(QStringLiteral("ctrl+shift+t")));
    const QString mark = rig.dir.file(QStringLiteral("tab-mark"));
    QVERIFY(rig.app.typeUntil(QStringLiteral("echo ok > ") + mark,
                              [&] { return fileText(mark) == QLatin1String("ok"); }));
    QVERIFY(rig.app.isRunning());
    held.clear();

    // Once they go, a phone with the token drives a tab.
    Phone device;
    QVERIFY(device.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/session?t=%2")
                                 .arg(phone.port)
                                 .arg(QString::fromLatin1(phone.token)))));
    QVERIFY(device.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    QString tab;
    for (const SessionEvent &e : std::as_const(device.events)) {
        if (e.type() == EventType::SessionList)
            tab = SessionListPayload::decode(e.payload()).value().sessions.value(0).id;
    }
    QVERIFY(!tab.isEmpty());
    device.send(EventType::TerminalInput, "echo phone-$((6*7))\r", tab);
    QVERIFY(device.waitFor(
        [&](const SessionEvent &e) {
        return e.type() == EventType::TerminalOutput && e.sessionID() == tab
            && e.payload().contains("phone-42");
        },
        waitMs));

    // A page under a foreign name that resolves here is refused, token or not.
    const QByteArray port = QByteArray::number(phone.port);
    const QByteArray foreign = "GET /session?t=" + phone.token + " HTTP/1.1\r\nHost: evil.example:"
                             + port + "\r\nOrigin: http://evil.example:" + port
                             + "\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n\r\n";
    QCOMPARE(statusLine(exchange(phone.port, foreign, waitMs)), QByteArray("HTTP/1.1 403 Forbidden"));

    // The refusals were logged a line per burst, not a line each.
    const auto refusalLines = [&] {
        return fileText(options.errorOutputFile).count(QStringLiteral("Refused "));
    };
    QVERIFY(QTest::qWaitFor([&] { return refusalLines() >= 1; }, waitMs));
    QVERIFY2(refusalLines() <= 10, qPrintable(QString::number(refusalLines())));
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_PhonePortFlood>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_PhonePortFlood.moc"
