#include "platform/GlobalShortcutsPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace wendlark::GlobalShortcutsPortal {

namespace {

// Long enough for a portal that is started on demand to answer.
constexpr int answerWaitMs = 5000;

} // namespace

void askVersion(QObject *context, std::function<void(unsigned)> answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer(0);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                      QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.portal.GlobalShortcuts") << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, answerWaitMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answer = std::move(answer)] {
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        answer(reply.isError() ? 0 : reply.value().variant().toUInt());
        watcher->deleteLater();
    });
}

} // namespace wendlark::GlobalShortcutsPortal
