/*
 * Maps relay status, tunnel failures and relay failures to dot colours and user-facing text,
 * formats certificate fingerprints, and builds status dots. No function keeps any state between
 * calls.
 */
#include "settings/RelayStatusLook.h"

#include <QRegularExpression>

namespace wendlark {

RelayStatusLook relayStatusLook(const RelayStatus &status)
{
    switch (status.kind()) {
    case RelayStatus::Kind::waitingForCode:
        return {&LarkTheme::accent, QStringLiteral("Enter this code on the relay's page")};
    case RelayStatus::Kind::connecting: return {&LarkTheme::dotAttn, QStringLiteral("Connecting…")};
    case RelayStatus::Kind::paired: return {&LarkTheme::dotLive, QStringLiteral("Connected")};
    // Disconnected, and any kind not listed, falls through to the dead-colour "Disconnected" look
    // after the switch.
    case RelayStatus::Kind::disconnected: break;
    }
    return {&LarkTheme::dotDead, QStringLiteral("Disconnected")};
}

RelayStatusLook relayStatusLook(const RelayStatus &status, const std::optional<TunnelFailure> &tunnel)
{
    // Only the states that still wait on a phone reaching the relay are overridden. Paired and
    // disconnected keep their own look even while a tunnel failure is reported.
    const bool unreachable = status.kind() == RelayStatus::Kind::connecting
                          || status.kind() == RelayStatus::Kind::waitingForCode;
    if (!tunnel || !unreachable)
        return relayStatusLook(status);
    return {&LarkTheme::dotDead, tunnel->missing ? QStringLiteral("Tunnel program missing")
                                                 : QStringLiteral("Tunnel program cannot start")};
}

TunnelFailureLook tunnelFailureLook(const TunnelFailure &failure)
{
    // An empty program path is reported as an empty CLOUDFLARED_PATH, with no path to show, so the
    // address block hides its path line.
    if (failure.program.isEmpty())
        return {QStringLiteral("The tunnel program cloudflared is missing: CLOUDFLARED_PATH is set "
                               "but empty."),
                QString()};
    if (failure.missing)
        return {QStringLiteral("The tunnel program cloudflared is missing. It is looked for at the "
                               "path below; install it there, or set CLOUDFLARED_PATH to where it "
                               "is."),
                failure.program};
    // The system names the call that failed ("execvp: Permission denied"); the user needs the
    // reason alone.
    static const QRegularExpression callName(QStringLiteral("^[a-z_]+: "));
    QString reason = failure.description;
    // The pattern is anchored at the start, so at most one leading lower-case name and its ": "
    // are removed. For the example above, the line becomes "The tunnel program below cannot start:
    // Permission denied."
    reason.remove(callName);
    return {QStringLiteral("The tunnel program below cannot start: %1.").arg(reason), failure.program};
}

QString relayFailureText(const RelayFailure &failure)
{
    switch (failure.kind) {
    case RelayFailure::Kind::certificateUntrusted:
        return QStringLiteral("Not connected: the relay's certificate is not trusted");
    case RelayFailure::Kind::tokenRefused:
        return QStringLiteral("Not connected: the relay refused this computer's host token");
    case RelayFailure::Kind::version:
        return QStringLiteral("Not connected: the relay does not speak this version");
    case RelayFailure::Kind::routesUnsupported:
        return QStringLiteral("This relay cannot keep phones paired: they pair again with a new code");
    case RelayFailure::Kind::unreachable: break;
    }
    return QStringLiteral("Not connected: the relay cannot be reached");
}

QString fingerprintText(const QString &hex)
{
    // A colon between letters is no place to wrap, so the text breaks itself every eight pairs,
    // where the separator would be, and fits the popover's column.
    constexpr qsizetype pairsPerLine = 8;
    QString text;
    // Steps two characters at a time while a whole pair remains, so a trailing odd character is
    // dropped. For example, "abcd" gives "AB:CD". The ninth pair (i = 16) is preceded by a line
    // break, so 64 hex characters become four lines of eight pairs.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        if (i > 0)
            text.append((i / 2) % pairsPerLine == 0 ? u'\n' : u':');
        text.append(hex.mid(i, 2).toUpper());
    }
    return text;
}

SettingsDot *statusDot(PreferencesStore &preferences, const RelayStatus &status, QWidget *parent)
{
    // Uses the one-argument look, so a tunnel failure never changes this dot's colour.
    return new SettingsDot(preferences, statusDotDiameter, relayStatusLook(status).dotColor, parent);
}

} // namespace wendlark
