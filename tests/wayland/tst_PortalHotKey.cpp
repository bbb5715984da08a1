// The hot key through the desktop portal's GlobalShortcuts interface, against a stand-in portal
// on a private D-Bus of the test's own (dbus-daemon): the chord goes out as the preferred trigger
// in one session, the portal's confirmation or refusal comes back, each press of our shortcut in
// our session toggles, and a trigger the user changes in the desktop's settings is followed.

#include "TestWaits.h"
#include "TestDirs.h"
#include "platform/PortalHotKey.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(wendlark::HotKey::Chord)

namespace {

const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString shortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;

// The interface's side as its documentation gives it: each call answers with a request object
// at once, and later with that object's Response signal.
class PortalStandIn : public QDBusVirtualObject {
public:
    explicit PortalStandIn(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // The response code BindShortcuts answers with (0 confirmed, 1 declined, 2 failed), and the
    // trigger it reports on success.
    uint bindResponse = 0;
    QString boundTrigger = u"Ctrl+`"_s;

    int sessionsCreated = 0;
    QString session;
    QList<PortalHotKey::Shortcut> lastBound;
    QString boundSession;
    int binds = 0;
    // The preferred trigger of every binding asked for, in order.
    QStringList boundTriggers;

    QString introspect(const QString &) const override { return QString(); }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != shortcutsInterface)
            return false;
        // Maps reach a virtual object still in their D-Bus form.
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().last());
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = u"%1/request/%2/%3"_s.arg(portalPath, sender,
                                                          options.value(u"handle_token"_s).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (message.member() == "CreateSession"_L1) {
            ++sessionsCreated;
            session = u"%1/session/%2/%3"_s.arg(portalPath, sender,
                                                options.value(u"session_handle_token"_s).toString());
            respond(request, 0, {{u"session_handle"_s, session}});
        } else if (message.member() == "BindShortcuts"_L1) {
            ++binds;
            boundSession = message.arguments().at(0).value<QDBusObjectPath>().path();
            lastBound = qdbus_cast<QList<PortalHotKey::Shortcut>>(message.arguments().at(1));
            for (const PortalHotKey::Shortcut &shortcut : std::as_const(lastBound))
                boundTriggers.append(shortcut.properties.value(u"preferred_trigger"_s).toString());
            QList<PortalHotKey::Shortcut> bound = lastBound;
            for (PortalHotKey::Shortcut &shortcut : bound)
                shortcut.properties = {{u"description"_s, shortcut.properties.value(u"description"_s)},
                                       {u"trigger_description"_s, boundTrigger}};
            respond(request, bindResponse,
                    bindResponse == 0 ? QVariantMap{{u"shortcuts"_s, QVariant::fromValue(bound)}}
                                      : QVariantMap());
        }
        return true;
    }

    void activate(const QString &sessionPath, const QString &id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface, u"Activated"_s);
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1)
               << QVariantMap();
        m_bus.send(signal);
    }

    void changeTrigger(const QString &sessionPath, const QString &trigger)
    {
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface,
                                                         u"ShortcutsChanged"_s);
        const QList<PortalHotKey::Shortcut> shortcuts{
            {QString::fromLatin1(PortalHotKey::shortcutId), {{u"trigger_description"_s, trigger}}}};
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << QVariant::fromValue(shortcuts);
        m_bus.send(signal);
    }

private:
    void respond(const QString &request, uint response, const QVariantMap &results)
    {
        QDBusMessage signal = QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s,
                                                         u"Response"_s);
        signal << response << results;
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
};

} // namespace

class tst_PortalHotKey : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<PortalHotKey::Shortcut>();
        qDBusRegisterMetaType<QList<PortalHotKey::Shortcut>>();
        // A bus of our own with no service folders: the installed portal is never started on it,
        // so the portal's name is the stand-in's alone, or nobody's.
        QVERIFY(m_busDir.isValid());
        QFile config(m_busDir.file(u"bus.conf"_s));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<busconfig><type>session</type><listen>unix:dir="
                     + QFile::encodeName(m_busDir.path())
                     + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        m_busDaemon.start(u"dbus-daemon"_s, {u"--config-file="_s + config.fileName(), u"--nofork"_s,
                                             u"--print-address=1"_s});
        if (!m_busDaemon.waitForStarted(waitMs))
            QSKIP("dbus-daemon is not installed");
        QVERIFY(m_busDaemon.waitForReadyRead(waitMs));
        m_address = QString::fromUtf8(m_busDaemon.readLine().trimmed());
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        m_busDaemon.terminate();
        m_busDaemon.waitForFinished(waitMs);
    }

    void preferredTriggers_data()
    {
        QTest::addColumn<HotKey::Chord>("chord");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Control with the backtick key") << HotKey::defaultChord() << u"CTRL+grave"_s;
        QTest::newRow("Super+Shift+F5")
            << HotKey::Chord{HotKey::mod4Mask | HotKey::shiftMask, u"FK05"_s, 0xffc2}
            << u"SHIFT+LOGO+F5"_s;
        QTest::newRow("Control+Alt+A")
            << HotKey::Chord{HotKey::controlMask | HotKey::mod1Mask, u"AC01"_s, 0x61} << u"CTRL+ALT+a"_s;
    }

    void preferredTriggers()
    {
        QFETCH(HotKey::Chord, chord);
        QFETCH(QString, trigger);
        QCOMPARE(PortalHotKey::preferredTrigger(chord), trigger);
    }

    // The chord is bound in one session; only our shortcut's presses in our session toggle; a
    // trigger the user changes is followed, and another recorded chord is bound in the same
    // session again.
    void bindsTheChordAndTogglesOnItsPresses()
    {
        Portal portal(m_address, u"bind"_s);
        PortalHotKey hotKey(client(u"bind"_s));
        QSignalSpy bound(&hotKey, &PortalHotKey::bound);
        QSignalSpy activated(&hotKey, &PortalHotKey::activated);
        QSignalSpy changed(&hotKey, &PortalHotKey::triggerChanged);
        hotKey.bind(HotKey::defaultChord());
        QVERIFY(bound.wait(waitMs));
        QCOMPARE(bound.first().first().toString(), u"Ctrl+`"_s);
        QCOMPARE(hotKey.trigger(), u"Ctrl+`"_s);
        QCOMPARE(portal.standIn.boundSession, portal.standIn.session);
        QCOMPARE(portal.standIn.lastBound.size(), 1);
        const PortalHotKey::Shortcut sent = portal.standIn.lastBound.first();
        QCOMPARE(sent.id, QString::fromLatin1(PortalHotKey::shortcutId));
        QCOMPARE(sent.properties.value(u"preferred_trigger"_s).toString(), u"CTRL+grave"_s);
        QVERIFY(!sent.properties.value(u"description"_s).toString().isEmpty());

        // Another session's press and another shortcut's press come first; ours is the marker.
        portal.standIn.activate(portal.standIn.session + u"_other"_s,
                                QString::fromLatin1(PortalHotKey::shortcutId));
        portal.standIn.activate(portal.standIn.session, u"another-shortcut"_s);
        portal.standIn.activate(portal.standIn.session, QString::fromLatin1(PortalHotKey::shortcutId));
        QVERIFY(activated.wait(waitMs));
        QCOMPARE(activated.size(), 1);

        portal.standIn.changeTrigger(portal.standIn.session, u"Meta+F12"_s);
        QVERIFY(changed.wait(waitMs));
        QCOMPARE(changed.first().first().toString(), u"Meta+F12"_s);
        QCOMPARE(hotKey.trigger(), u"Meta+F12"_s);

        hotKey.bind({HotKey::controlMask | HotKey::mod1Mask, u"AC01"_s, 0x61});
        QVERIFY(bound.wait(waitMs));
        QCOMPARE(portal.standIn.binds, 2);
        QCOMPARE(portal.standIn.sessionsCreated, 1);
        QCOMPARE(portal.standIn.lastBound.first().properties.value(u"preferred_trigger"_s),
                 QVariant(u"CTRL+ALT+a"_s));
    }

    // A start binds the chord only when it is not the one an earlier start bound (KDE's portal
    // opens its shortcut settings at each binding): the next start with the same chord opens a
    // session, whose presses toggle, and binds nothing; a changed chord is bound. A binding
    // asked for afterwards on the same connection is the marker: one asked for at the start
    // would have reached the portal before it.
    void bindsAnUnchangedChordOnlyOnce()
    {
        Portal portal(m_address, u"once"_s);
        const HotKey::Chord other{HotKey::controlMask | HotKey::mod1Mask, u"AC01"_s, 0x61};
        QString remembered;
        {
            PortalHotKey first(client(u"once-first"_s));
            QSignalSpy bound(&first, &PortalHotKey::bound);
            first.start(HotKey::defaultChord(), remembered);
            QVERIFY(bound.wait(waitMs));
            remembered = first.boundPreferredTrigger();
            QCOMPARE(remembered, u"CTRL+grave"_s);
        }

        PortalHotKey second(client(u"once-second"_s));
        QSignalSpy activated(&second, &PortalHotKey::activated);
        QSignalSpy bound(&second, &PortalHotKey::bound);
        second.start(HotKey::defaultChord(), remembered);
        QTRY_COMPARE_WITH_TIMEOUT(portal.standIn.sessionsCreated, 2, waitMs);
        portal.standIn.activate(portal.standIn.session, QString::fromLatin1(PortalHotKey::shortcutId));
        QVERIFY(activated.wait(waitMs));
        QCOMPARE(second.boundPreferredTrigger(), remembered);
        second.bind(other);
        QVERIFY(bound.wait(waitMs));
        QCOMPARE(portal.standIn.boundTriggers, (QStringList{u"CTRL+grave"_s, u"CTRL+ALT+a"_s}));

        PortalHotKey changed(client(u"once-changed"_s));
        QSignalSpy changedBound(&changed, &PortalHotKey::bound);
        changed.start(other, remembered);
        QVERIFY(changedBound.wait(waitMs));
        QCOMPARE(changed.boundPreferredTrigger(), u"CTRL+ALT+a"_s);
        QCOMPARE(portal.standIn.boundTriggers.size(), 3);
    }

    // A portal that does not bind says so once, and never reports it bound.
    void aRefusedBindingIsSaid_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<QString>("reason");
        QTest::newRow("declined by the user") << 1u << u"not confirmed"_s;
        QTest::newRow("failed") << 2u << u"could not bind"_s;
    }

    void aRefusedBindingIsSaid()
    {
        QFETCH(uint, response);
        QFETCH(QString, reason);
        const QString name = u"refuse%1"_s.arg(response);
        Portal portal(m_address, name);
        portal.standIn.bindResponse = response;
        PortalHotKey hotKey(client(name));
        QSignalSpy bound(&hotKey, &PortalHotKey::bound);
        QSignalSpy refused(&hotKey, &PortalHotKey::refused);
        hotKey.bind(HotKey::defaultChord());
        QVERIFY(refused.wait(waitMs));
        QVERIFY(refused.first().first().toString().contains(reason));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(bound.size(), 0);
        QVERIFY(hotKey.trigger().isEmpty());
    }

    void noPortalOnTheBusIsARefusal()
    {
        PortalHotKey hotKey(client(u"alone"_s));
        QSignalSpy refused(&hotKey, &PortalHotKey::refused);
        hotKey.bind(HotKey::defaultChord());
        QVERIFY(refused.wait(waitMs));
    }

private:
    // The stand-in, owning the portal's name on the private bus for one test.
    struct Portal {
        Portal(const QString &address, const QString &name)
            : bus(QDBusConnection::connectToBus(address, u"portal-"_s + name))
            , standIn(bus)
        {
            QVERIFY(bus.isConnected());
            QVERIFY(bus.registerVirtualObject(portalPath, &standIn));
            QVERIFY(bus.registerService(u"org.freedesktop.portal.Desktop"_s));
        }
        ~Portal()
        {
            bus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
            bus.unregisterObject(portalPath);
            QDBusConnection::disconnectFromBus(bus.name());
        }
        QDBusConnection bus;
        PortalStandIn standIn;
    };

    QDBusConnection client(const QString &name)
    {
        return QDBusConnection::connectToBus(m_address, u"client-"_s + name);
    }

    TempDir m_busDir;
    QProcess m_busDaemon;
    QString m_address;
};

QTEST_GUILESS_MAIN(tst_PortalHotKey)
#include "tst_PortalHotKey.moc"
