#include "net/DeviceSecret.h"
#include "net/SealedChannel.h"
#include "NodeScript.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

using namespace wendlark;
using wendlark::test::NodeScript;

namespace {

// The host's end of one connection from the page. The path names the host the page meets: one
// with the page's secret ("right"), one with another ("wrong"), or an impostor with another secret
// that answers the page's proof with the proof the right host gave in an earlier handshake.
struct HostEnd {
    QWebSocket *socket = nullptr;
    QString scenario;
    SealedChannel channel{SealedChannel::Role::host};
    QStringList opened;
    std::optional<SealedChannel::Refusal> refusal;
};

} // namespace

// The page's WebCrypto end in headless Chromium against the host's OpenSSL end over a real
// WebSocket: both open with the link's secret and each reads what the other sealed, each refuses
// a replay, and without the secret neither side opens.
class tst_SealedChannelPage : public QObject {
    Q_OBJECT

private slots:
    void pageAndHostOpenOnlyWithTheLinksSecret();
    void pageDerivesAsTheHostAndKeepsTheKeyUnreadable();

private:
    void accept(QWebSocket *socket);
    void take(HostEnd &end, const QString &text);

    QByteArray m_secret = SealedChannel::makeSecret();
    QString m_rightHostProof;
    std::vector<std::unique_ptr<HostEnd>> m_ends;
};

void tst_SealedChannelPage::accept(QWebSocket *socket)
{
    auto end = std::make_unique<HostEnd>();
    end->socket = socket;
    end->scenario = socket->requestUrl().path().mid(1);
    const bool right = end->scenario == QLatin1String("right");
    const auto hello = end->channel.start(right ? m_secret : SealedChannel::makeSecret());
    HostEnd *raw = end.get();
    m_ends.push_back(std::move(end));
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, raw](const QString &text) { take(*raw, text); });
    socket->sendTextMessage(*hello);
}

void tst_SealedChannelPage::take(HostEnd &end, const QString &text)
{
    if (end.scenario == QLatin1String("impostor")
        && end.channel.state() == SealedChannel::State::proving) {
        end.socket->sendTextMessage(m_rightHostProof);
        return;
    }
    if (end.refusal)
        return;
    const auto step = end.channel.take(text);
    switch (step.kind) {
    case SealedChannel::Step::Kind::handshake:
        if (step.reply.isEmpty())
            return;
        if (end.scenario == QLatin1String("right"))
            m_rightHostProof = step.reply;
        end.socket->sendTextMessage(step.reply);
        return;
    case SealedChannel::Step::Kind::message: {
        end.opened << step.message;
        // The answer, then the same text again as a relay that replays would send it.
        const auto answer = end.channel.seal(QStringLiteral("host heard: ") + step.message);
        end.socket->sendTextMessage(*answer);
        end.socket->sendTextMessage(*answer);
        return;
    }
    case SealedChannel::Step::Kind::refused:
        end.refusal = step.refusal;
        end.socket->close();
        return;
    }
}

void tst_SealedChannelPage::pageAndHostOpenOnlyWithTheLinksSecret()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    QWebSocketServer server(QStringLiteral("sealed channel host"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
        while (server.hasPendingConnections())
            accept(server.nextPendingConnection());
    });

    NodeScript browser;
    QVERIFY(browser.start(QStringLiteral(SEAL_PAGE_SCRIPT),
                          {QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort()),
                           SealedChannel::secretForLink(m_secret), QStringLiteral(SEALED_CHANNEL_JS),
                           NodeScript::modulesDir()}));
    // The host's ends answer on this thread, so the event loop runs while the browser works.
    QVERIFY(browser.waitForEnd(90000));
    const QString out = browser.output();
    if (browser.skipped())
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(browser.succeeded(), qPrintable(out));

    // What the page saw.
    QVERIFY2(out.contains(QStringLiteral(
                 "right: open | opened host heard: phone says ✓ 42 | refused doesNotOpen\n")),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("wrong: closed before opening\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("impostor: refused wrongSecret\n")), qPrintable(out));
    // What the host's ends saw.
    QCOMPARE(m_ends.size(), size_t(3));
    for (const auto &end : m_ends) {
        if (end->scenario == QLatin1String("right")) {
            QCOMPARE(end->opened, QStringList{QStringLiteral("phone says ✓ 42")});
            QCOMPARE(end->refusal, std::optional(SealedChannel::Refusal::doesNotOpen));
        } else if (end->scenario == QLatin1String("wrong")) {
            QCOMPARE(end->opened, QStringList());
            QCOMPARE(end->refusal, std::optional(SealedChannel::Refusal::wrongSecret));
        } else {
            QCOMPARE(end->scenario, QStringLiteral("impostor"));
            QVERIFY(!end->channel.isOpen());
        }
    }
}

// The device table's secrets through the page's WebCrypto: the page must reach the host's route and
// link secret byte for byte, and the key it keeps must come back after a reload but never out.
void tst_SealedChannelPage::pageDerivesAsTheHostAndKeepsTheKeyUnreadable()
{
    if (NodeScript::program().isEmpty())
        QSKIP("Node is missing; scripts/install-deps installs it");
    NodeScript browser;
    QVERIFY(browser.start(
        QStringLiteral(DEVICE_PAGE_SCRIPT),
        {QStringLiteral(DEVICE_VECTORS), QStringLiteral(SEALED_CHANNEL_JS), NodeScript::modulesDir()}));
    QVERIFY(browser.waitForEnd(90000));
    const QString out = browser.output();
    if (browser.skipped())
        QSKIP(qPrintable(out.trimmed()));
    QVERIFY2(browser.succeeded(), qPrintable(out));

    QString derivedLine, keptLine;
    for (const QString &line : out.split(u'\n')) {
        if (line.startsWith(u"derived "))
            derivedLine = line.mid(8);
        if (line.startsWith(u"kept "))
            keptLine = line.mid(5);
    }
    const QJsonArray derived = QJsonDocument::fromJson(derivedLine.toUtf8()).array();
    QFile file(QStringLiteral(DEVICE_VECTORS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    QCOMPARE(derived.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject page = derived.at(i).toObject();
        const QByteArray secret = devicesecret::fromText(page.value(u"secret").toString());
        QCOMPARE(page.value(u"route").toString(), devicesecret::routingName(secret));
        QCOMPARE(page.value(u"link").toString(),
                 QString::fromLatin1(devicesecret::linkSecret(secret).toHex()));
        QCOMPARE(page.value(u"forgotten").toString(),
                 devicesecret::toText(devicesecret::forgottenProof(secret)));
    }
    const QByteArray first = devicesecret::fromText(rows.at(0).toObject().value(u"secret").toString());
    QCOMPARE(keptLine, QStringLiteral("device-1 ") + devicesecret::routingName(first));
    QVERIFY2(out.contains(QStringLiteral("export refused\n")), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_SealedChannelPage)
#include "tst_SealedChannelPage.moc"
