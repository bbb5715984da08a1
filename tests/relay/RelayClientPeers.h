#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

namespace wendlark::test {

// A relay whose every connection follows the script set before it connects: how it answers
// register_host and what it sends right after a successful registration. It keeps what each
// connection sent and the address each one asked for.
class ScriptedRelay : public QObject {
public:
    enum class Answer { code, text, nothing };

    explicit ScriptedRelay(QWebSocketServer::SslMode mode = QWebSocketServer::NonSecureMode);

    bool listen(quint16 port = 0);
    // Refuses further connections; open ones stay.
    void close() { m_server.close(); }
    void setSslConfiguration(const QSslConfiguration &configuration);
    quint16 port() const { return m_port; }
    QString address() const;

    Answer answer = Answer::code;
    QString code = QStringLiteral("K7M2QX");
    QByteArray answerText;
    QList<QByteArray> afterRegistration;
    // The script after registration runs on the first connection only; later ones just register.
    bool scriptFirstConnectionOnly = false;

    qsizetype connections() const { return m_sockets.size(); }
    QUrl requestUrl(qsizetype connection) const { return m_urls.value(connection); }
    QList<QByteArray> received(qsizetype connection) const { return m_received.value(connection); }
    QWebSocket *socket(qsizetype connection) const { return m_sockets.value(connection); }
    QWebSocket *last() const { return m_sockets.isEmpty() ? nullptr : m_sockets.last().data(); }

private:
    void onConnection();

    QWebSocketServer m_server;
    quint16 m_port = 0;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<QUrl> m_urls;
    QList<QList<QByteArray>> m_received;
};

// A relay written against the wire: it does the opening handshake by hand, registers and pairs
// the host, and then reads nothing more until told to, so the host's output backs up as it would
// behind a phone on a link that has stalled.
class StallingRelay : public QObject {
public:
    StallingRelay();

    quint16 port() const { return m_server.serverPort(); }
    QString address() const;
    bool hasConnection() const { return m_socket != nullptr; }
    bool connectionClosed() const { return m_closed; }
    // Reads again, and goes on reading whatever comes.
    void resume();
    // Whole text messages the host sent after register_host, once reading has resumed.
    const QList<QByteArray> &messages() const { return m_messages; }

private:
    void onConnection();
    void readMore();

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    QByteArray m_partial;
    bool m_upgraded = false;
    bool m_registered = false;
    bool m_stalled = false;
    bool m_closed = false;
    QList<QByteArray> m_messages;
};

// The first text of a phone that does not seal: an event the host answers with nothing.
QByteArray plainPhoneText();

// One server frame: unmasked, as the protocol requires of servers.
QByteArray serverTextFrame(const QByteArray &payload);

struct ClientFrame {
    quint8 opcode = 0;
    bool fin = false;
    QByteArray payload;
};
// Takes one whole masked client frame off the front of the buffer, if one is there.
std::optional<ClientFrame> takeClientFrame(QByteArray &buffer);

} // namespace wendlark::test
