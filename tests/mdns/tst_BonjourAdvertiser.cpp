#include "MdnsSandbox.h"
#include "platform/BonjourAdvertiser.h"
#include "platform/BonjourService.h"
#include "TestDirs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cctype>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace wendlark;
using namespace wendlark::test;

namespace {

QStringList logged;
QtMessageHandler previousHandler = nullptr;

void captureAdvertiserLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && qstrcmp(context.category, "com.wendlark.BonjourAdvertiser") == 0)
        logged << text;
    previousHandler(type, context, text);
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The advertiser publishes within one retry of its daemon appearing; mDNS probing and goodbyes
// take about a second more. A wait this long only ever ends early.
constexpr int publicationTimeoutMs = int(BonjourAdvertiser::retryDelayMax.count());

// One resolved service as `avahi-browse --parsable` prints it.
struct Resolved {
    QString name;
    int port = 0;
    QSet<QString> txt;
};

// avahi-browse writes a name's dots, backslashes and every other byte outside [A-Za-z0-9_-] as
// "\DDD" (decimal) or "\<char>".
QString unescapeLabel(const QString &text)
{
    const QByteArray in = text.toUtf8();
    const auto isDigit = [&](qsizetype i) { return i < in.size() && std::isdigit(uchar(in[i])); };
    QByteArray bytes;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            bytes.append(in[i]);
        } else if (isDigit(i + 1) && isDigit(i + 2) && isDigit(i + 3)) {
            bytes.append(char(in.mid(i + 1, 3).toInt()));
            i += 3;
        } else {
            bytes.append(in[++i]);
        }
    }
    return QString::fromUtf8(bytes);
}

std::optional<Resolved> parseResolved(const QString &line)
{
    const QStringList f = line.split(QLatin1Char(';'));
    if (f.size() < 10 || f[0] != QLatin1String("="))
        return std::nullopt;
    Resolved r;
    r.name = unescapeLabel(f[3]);
    r.port = f[8].toInt();
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (const auto &m : quoted.globalMatch(f.mid(9).join(QLatin1Char(';'))))
        r.txt << m.captured(1);
    return r;
}

bool isRemoval(const QString &line, const QString &name)
{
    const QStringList f = line.split(QLatin1Char(';'));
    return f.size() >= 4 && f[0] == QLatin1String("-") && unescapeLabel(f[3]) == name;
}

} // namespace

class tst_BonjourAdvertiser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { logged.clear(); }

    void remoteServerAdvertisesOnlyVersionAndHostName_data();
    void remoteServerAdvertisesOnlyVersionAndHostName();
    void waitsQuietlyForTheBusAndLeavesItOnStop();
    void publishesOnItsOwnNetworkUnderAFreeNameAndWithdrawsOnStop();

private:
    TempDir m_busDir;
};

void tst_BonjourAdvertiser::initTestCase()
{
    // libdbus reads the system bus address once per process, so every test function that brings
    // up a bus in this process uses this one path.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_busDir.file("bus")));
    previousHandler = qInstallMessageHandler(captureAdvertiserLog);
}

void tst_BonjourAdvertiser::remoteServerAdvertisesOnlyVersionAndHostName_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("plain") << "studio"
                           << "studio";
    QTest::newRow("empty host") << ""
                                << "Wendlark";
    // A DNS label holds 63 bytes; a longer name would be refused by the daemon.
    QTest::newRow("64 ASCII") << QString(64, QLatin1Char('h')) << QString(63, QLatin1Char('h'));
    // 31 two-byte letters are 62 bytes; the 32nd would split across the limit.
    QTest::newRow("two-byte letters") << QString(40, QChar(0x00e9)) << QString(31, QChar(0x00e9));
    // A character outside the BMP is never cut in half.
    QTest::newRow("surrogate pair") << QString(61, QLatin1Char('a')) + QString::fromUtf8("😀")
                                    << QString(61, QLatin1Char('a'));
}

void tst_BonjourAdvertiser::remoteServerAdvertisesOnlyVersionAndHostName()
{
    QFETCH(QString, hostName);
    QFETCH(QString, expectedName);

    const BonjourService service = BonjourService::remoteServer(40123, hostName);
    QCOMPARE(service.name, expectedName);
    QCOMPARE(service.type, QStringLiteral("_wendlark._tcp"));
    QCOMPARE(service.port, quint16(40123));
    // Only these two keys: the phone token is never among them.
    const QList<std::pair<QByteArray, QByteArray>> txt{{"version", "1"},
                                                       {"hostname", hostName.toUtf8()}};
    QCOMPARE(service.txt, txt);
}

void tst_BonjourAdvertiser::waitsQuietlyForTheBusAndLeavesItOnStop()
{
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();

    BonjourAdvertiser advertiser;
    QSignalSpy published(&advertiser, &BonjourAdvertiser::published);
    advertiser.start(BonjourService::remoteServer(40123, QStringLiteral("studio")));
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().contains(QLatin1String("no system bus")), qPrintable(logged.first()));

    // The bus appears; the advertiser's next retry joins it and then waits, still silently, for an
    // Avahi daemon that never comes.
    SystemBus bus(m_busDir.file("bus"));
    QString error;
    QVERIFY2(bus.start({}, &error), qPrintable(error));
    QVERIFY(waitUntil([&] { return bus.peerPids().contains(::getpid()); }, publicationTimeoutMs));
    QCOMPARE(logged.size(), 1);

    // Waiting through the retries must not have kept a core busy.
    const double cpu = processCpuSeconds() - cpuBefore;
    QVERIFY2(cpu < 0.5 * double(wall.elapsed()) / 1000.0,
             qPrintable(QStringLiteral("%1 s of CPU in %2 ms").arg(cpu).arg(wall.elapsed())));

    advertiser.stop();
    QVERIFY(waitUntil([&] { return !bus.peerPids().contains(::getpid()); }, publicationTimeoutMs));
    QCOMPARE(logged.size(), 1);
    QCOMPARE(published.size(), 0);
}

void tst_BonjourAdvertiser::publishesOnItsOwnNetworkUnderAFreeNameAndWithdrawsOnStop()
{
    if (::geteuid() != 0)
        QSKIP("needs root to make a network namespace of its own");
    for (const char *tool : {"unshare", "nsenter", "ip", "dbus-daemon", "avahi-daemon", "avahi-browse"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));

    MdnsSandbox sandbox;
    if (const QString reason = sandbox.makeNamespace(); !reason.isEmpty())
        QSKIP(qPrintable(reason));

    // The first advertiser starts before there is a bus or a daemon to publish through.
    const QString host = QStringLiteral("wendlark-studio");
    auto first = sandbox.run(QStringLiteral(ADVERTISER_PATH), {host, QStringLiteral("40001")});
    const QString busError = sandbox.startBus();
    QVERIFY2(busError.isEmpty(), qPrintable(busError));
    const QString avahiError = sandbox.startAvahi();
    QVERIFY2(avahiError.isEmpty(), qPrintable(avahiError));

    const auto published = [](const QString &line) {
        return line.startsWith(QLatin1String("published "));
    };
    const QString firstName = first->waitForLine(published, publicationTimeoutMs).mid(10);
    QVERIFY2(!firstName.isEmpty(), qPrintable(first->errorText()));
    QCOMPARE(firstName, host);

    auto second = sandbox.run(QStringLiteral(ADVERTISER_PATH), {host, QStringLiteral("40002")});
    const QString secondName = second->waitForLine(published, publicationTimeoutMs).mid(10);
    QVERIFY2(!secondName.isEmpty(), qPrintable(second->errorText()));
    QVERIFY2(secondName != firstName, qPrintable(secondName));

    // What a phone on that network resolves: both services, each with its own port and exactly the
    // two TXT keys.
    auto browse = sandbox.run(QStringLiteral("avahi-browse"),
                              {QStringLiteral("--resolve"), QStringLiteral("--parsable"),
                               QStringLiteral("--no-db-lookup"), QStringLiteral("_wendlark._tcp")});
    QHash<QString, Resolved> found;
    const auto resolvedBoth = [&](const QString &line) {
        if (const auto r = parseResolved(line))
            found.insert(r->name, *r);
        return found.contains(firstName) && found.contains(secondName);
    };
    QVERIFY2(!browse->waitForLine(resolvedBoth, publicationTimeoutMs).isEmpty(),
             qPrintable(browse->lines().join(QLatin1Char('\n')) + browse->errorText()));
    const QSet<QString> txt{QStringLiteral("version=1"), QStringLiteral("hostname=") + host};
    QCOMPARE(found[firstName].port, 40001);
    QCOMPARE(found[firstName].txt, txt);
    QCOMPARE(found[secondName].port, 40002);
    QCOMPARE(found[secondName].txt, txt);

    // Stopping the first withdraws its service and leaves the second in place.
    first->write("stop\n");
    QVERIFY(!first
                 ->waitForLine([](const QString &l) { return l == QLatin1String("stopped"); },
                               publicationTimeoutMs)
                 .isEmpty());
    QVERIFY2(!browse
                  ->waitForLine([&](const QString &l) { return isRemoval(l, firstName); },
                                publicationTimeoutMs)
                  .isEmpty(),
             qPrintable(browse->lines().join(QLatin1Char('\n'))));
    for (const QString &line : browse->lines())
        QVERIFY2(!isRemoval(line, secondName), qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_BonjourAdvertiser)
#include "tst_BonjourAdvertiser.moc"
