// wendlark-relay: the application's relay, run by users on a machine of their own, so that a
// phone reaches their desktop from anywhere without a tunnel service. No widgets, no display.

#include "RelayCommandLine.h"
#include "RelayStartFiles.h"
#include "relayserver/RelayServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QStringList>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace wendlark;

namespace {

Q_LOGGING_CATEGORY(lcRelayMain, "com.wendlark.relay", QtInfoMsg)

constexpr int kBadUsage = 2;
constexpr int kCannotListen = 1;

int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    // Nothing to do when the pipe is full: a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

int usageError(const QString &message)
{
    std::fprintf(stderr, "wendlark-relay: %s\nTry 'wendlark-relay --help' for more information.\n",
                 qUtf8Printable(message));
    return kBadUsage;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wendlark-relay"));

    QString error;
    const auto line = RelayCommandLine::parse(QCoreApplication::arguments(), &error);
    if (!line)
        return usageError(error);
    if (line->helpAsked) {
        std::fputs(qUtf8Printable(RelayCommandLine::helpText()), stdout);
        return 0;
    }
    if (line->versionAsked) {
        std::fputs(qUtf8Printable(RelayCommandLine::versionText()), stdout);
        return 0;
    }
    const auto token = RelayStartFiles::readHostToken(line->hostTokenFile, &error);
    if (!token)
        return usageError(error);
    RelayServer::Options options;
    options.address = line->address;
    options.port = line->port;
    options.hostToken = *token;
    options.clientAddressHeader = line->clientAddressHeader.toLatin1();
    if (!line->certFile.isEmpty()) {
        options.tls = RelayStartFiles::readTls(line->certFile, line->keyFile, &error);
        if (!options.tls)
            return usageError(error);
    }

    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("wendlark-relay: pipe");
        return kCannotListen;
    }
    QSocketNotifier quitNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, [] {
        qCInfo(lcRelayMain, "Stopping");
        QCoreApplication::quit();
    });
    std::signal(SIGTERM, onQuitSignal);
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGPIPE, SIG_IGN);

    RelayServer relay(options);
    if (!relay.start())
        return kCannotListen;
    // Qt spells the address of both families as IPv4's; it was given, and is shown, as "[::]".
    const QString host = line->address == QHostAddress(QHostAddress::Any) ? QStringLiteral("::")
                                                                          : line->address.toString();
    const QString where = host.contains(u':') ? QStringLiteral("[%1]:%2").arg(host).arg(relay.port())
                                              : QStringLiteral("%1:%2").arg(host).arg(relay.port());
    if (options.tls) {
        qCInfo(lcRelayMain, "Serving https and wss on %s", qUtf8Printable(where));
        // What a desktop that does not trust this certificate shows, for the user to compare.
        const QByteArray digest =
            options.tls->localCertificate().digest(QCryptographicHash::Sha256).toHex().toUpper();
        QStringList pairs;
        for (qsizetype i = 0; i + 1 < digest.size(); i += 2)
            pairs.append(QString::fromLatin1(digest.mid(i, 2)));
        qCInfo(lcRelayMain, "Certificate SHA-256 fingerprint: %s", qUtf8Printable(pairs.join(u':')));
    } else {
        qCWarning(lcRelayMain,
                  "Serving plain http and ws on %s: without --tls-cert and --tls-key only phones "
                  "that reach the relay over loopback have a secure context for the page",
                  qUtf8Printable(where));
    }
    const int status = app.exec();
    relay.stop();
    return status;
}
