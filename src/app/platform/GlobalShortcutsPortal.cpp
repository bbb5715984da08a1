#include "platform/GlobalShortcutsPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace wendlark::GlobalShortcutsPortal {

namespace {

// Long enough for a portal that is started on demand to answer, short enough not to hold the
// start of the panel where none will.
constexpr int answerWaitMs = 1500;

} // namespace

unsigned version()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.portal.GlobalShortcuts") << QStringLiteral("version");
    const QDBusMessage answer = bus.call(ask, QDBus::Block, answerWaitMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return 0;
    return answer.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
}

} // namespace wendlark::GlobalShortcutsPortal
