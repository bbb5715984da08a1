/*
 * Helpers that act as the page's phone against a relay on a loopback port. Each one builds a
 * Phone, which is a WebSocket that sends one text as soon as it connects and collects every text
 * it hears. The helper then spins the event loop until enough texts arrive or the timeout passes,
 * and judges what was heard. The Phone is destroyed when the helper returns, which drops its
 * connection.
 */
#include "RelayPhone.h"

#include "relayserver/ControlMessage.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

namespace wendlark::test {

namespace {

// Opens a phone's connection, sends `text` once connected and keeps every text heard.
class Phone {
public:
    // The signals are connected before open() so the first text and early answers cannot be
    // missed. The socket is the context object, so the lambdas go with it.
    Phone(quint16 port, const QString &text)
    {
        QObject::connect(&socket, &QWebSocket::connected, &socket,
                         [this, text] { socket.sendTextMessage(text); });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &heard) { texts.append(heard); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    }
    bool waitForTexts(qsizetype count, int timeoutMs)
    {
        // qWaitFor keeps the event loop turning, and returns false on timeout with whatever texts
        // did arrive.
        return QTest::qWaitFor([&] { return texts.size() >= count; }, timeoutMs);
    }

    QWebSocket socket;
    QStringList texts;
};

QString pairClient(const QString &code)
{
    return QStringLiteral(R"({"type":"pair_client","code":"%1"})").arg(code);
}

} // namespace

QStringList phoneHearsOnCode(quint16 port, const QString &code, int timeoutMs)
{
    Phone phone(port, pairClient(code));
    // The second text is awaited only after "paired"; any other first answer is returned alone. A
    // timeout just gives fewer texts.
    if (phone.waitForTexts(1, timeoutMs) && phone.texts.first().toUtf8() == relaytext::paired)
        (void)phone.waitForTexts(2, timeoutMs);
    return phone.texts;
}

QString answerOnRoute(quint16 port, const QString &route, int timeoutMs)
{
    Phone phone(port, QString::fromUtf8(relaytext::joinRoute(route)));
    (void)phone.waitForTexts(1, timeoutMs);
    // value(0) gives an empty string when nothing was heard.
    return phone.texts.value(0);
}

QString codeWithdrawnAfterHostLeft(quint16 port, const QString &code, int timeoutMs)
{
    const QString unknown = QString::fromUtf8(relaytext::invalidCode);
    const QStringList toldItLeft{QString::fromUtf8(relaytext::paired),
                                 QString::fromUtf8(relaytext::peerDisconnected)};
    // Each pass uses a new phone. Since each wait may take the whole timeout, the total can run
    // past it.
    for (const QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired();) {
        Phone phone(port, pairClient(code));
        if (!phone.waitForTexts(1, timeoutMs))
            return QStringLiteral("a phone heard nothing");
        if (phone.texts.first() == unknown) {
            // Told, not turned away: the phone may try another code.
            return phone.socket.state() == QAbstractSocket::ConnectedState
                     ? QString()
                     : QStringLiteral("the phone told the code is unknown was closed");
        }
        (void)phone.waitForTexts(2, timeoutMs);
        // "paired" followed by peer-disconnected means the relay had not yet seen the host go, so
        // the loop tries again. Any other pair of texts is reported.
        if (phone.texts != toldItLeft)
            return QStringLiteral("a phone heard: ") + phone.texts.join(u' ');
    }
    return QStringLiteral("the code was still paired when the wait ended");
}

} // namespace wendlark::test
