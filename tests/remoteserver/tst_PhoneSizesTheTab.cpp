// A phone that is a tab's only viewer has the shell format for the phone's size; a tab the panel
// shows keeps the panel's size, and gets it back when the panel shows it again. The central state
// runs with the real daemon and /bin/sh, the panel's own views offscreen, a phone on the local
// server; what counts is what the shell's `stty size` prints, read back through the phone.

#include "access/PhoneAccess.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "panel/WendlarkView.h"
#include "Phone.h"
#include "PhoneServer.h"
#include "PlainShell.h"
#include "remote/SessionCreatedPayload.h"
#include "remote/TerminalResizePayload.h"
#include "terminal/TerminalEngine.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

class tst_PhoneSizesTheTab : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void phoneSizesTheShellOnlyWhileThePanelDoesNotShowIt();
    void tabThePhoneOpensWhileCollapsedTakesThePhonesSize();
    void phonesOfDifferentSizesShareTheWidestWhileTheyAreAlone();

private:
    // A state on the test's own daemon with its local server started, its panel shown collapsed,
    // and a phone connected that reported 40x12.
    struct Rig : PhoneServerRig {
        std::unique_ptr<WendlarkView> panel;
        Phone phone;
        int asked = 0;
        bool ok = false;

        Rig()
        {
            if (!address)
                return;
            panel = std::make_unique<WendlarkView>(*state);
            panel->resize(state->panel().expandedSize().toSize());
            panel->show();
            ok = phone.open(*address)
              && phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; });
        }

        void reportSize(int cols, int rows)
        {
            phone.send(EventType::TerminalResize, TerminalResizePayload{cols, rows}.encode());
        }

        bool expanded(bool expand)
        {
            expand ? state->expand() : state->panel().collapse();
            return serveUntil([&] { return panel->expandedView()->isVisible() == expand; });
        }

        // The active tab's shell answers `stty size` typed on the phone: "rows columns", as the
        // phone reads it in the tab's output.
        QString shellSize()
        {
            TerminalSession *tab = state->tabs().activeSession();
            if (!serveUntil([&] { return tab->processStarted(); }))
                return QStringLiteral("no shell");
            const QString marker = QStringLiteral("size%1").arg(++asked);
            phone.send(EventType::TerminalInput,
                       QStringLiteral("echo size$((%1+1)) $(stty size)\r").arg(asked - 1).toUtf8());
            const QRegularExpression answer(marker + QStringLiteral(" (\\d+ \\d+)"));
            QString found;
            serveUntil([&] {
                QByteArray output;
                for (const SessionEvent &e : std::as_const(phone.events)) {
                    if (e.type() == EventType::TerminalOutput && e.sessionID() == tab->idText())
                        output += e.payload();
                }
                const auto match = answer.match(QString::fromUtf8(output));
                found = match.hasMatch() ? match.captured(1) : QString();
                return match.hasMatch();
            });
            return found;
        }
    };
};

void tst_PhoneSizesTheTab::initTestCase()
{
    usePlainShell();
}

void tst_PhoneSizesTheTab::phoneSizesTheShellOnlyWhileThePanelDoesNotShowIt()
{
    Rig rig;
    QVERIFY(rig.ok);
    QVERIFY(rig.expanded(true));
    const QString panelSize = rig.shellSize();
    QVERIFY(!panelSize.isEmpty());
    QVERIFY(panelSize != u"12 40");

    // Shown on the desktop, the tab keeps the panel's size; the size answer is the marker.
    rig.reportSize(40, 12);
    QVERIFY(rig.phone.roundTrip());
    QCOMPARE(rig.shellSize(), panelSize);

    // The phone is the only viewer: the shell formats for it.
    QVERIFY(rig.expanded(false));
    QCOMPARE(rig.shellSize(), QStringLiteral("12 40"));
    // The last report wins, held to the smallest size a shell starts at.
    rig.reportSize(1, 1);
    QVERIFY(rig.phone.roundTrip());
    QCOMPARE(rig.shellSize(), QStringLiteral("%1 %2")
                                  .arg(TerminalSession::minimumStartSize.rows)
                                  .arg(TerminalSession::minimumStartSize.columns));
    rig.reportSize(40, 12);
    QVERIFY(rig.phone.roundTrip());
    QCOMPARE(rig.shellSize(), QStringLiteral("12 40"));

    // Shown again, the tab has the panel's size back.
    QVERIFY(rig.expanded(true));
    QCOMPARE(rig.shellSize(), panelSize);
}

// The tab is made and shown in the hidden panel before the phone's size reaches it; the hidden
// panel leaves that size alone until it shows the tab.
void tst_PhoneSizesTheTab::tabThePhoneOpensWhileCollapsedTakesThePhonesSize()
{
    Rig rig;
    QVERIFY(rig.ok);
    QVERIFY(rig.expanded(true));
    const QString panelSize = rig.shellSize();
    QVERIFY(!panelSize.isEmpty());
    QVERIFY(rig.expanded(false));
    rig.reportSize(40, 12);
    QVERIFY(rig.phone.roundTrip());

    TerminalSession *first = rig.state->tabs().activeSession();
    rig.phone.send(EventType::CreateSession);
    QVERIFY(
        rig.phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionCreated; }));
    QVERIFY(rig.state->tabs().activeSession() != first);
    QCOMPARE(rig.shellSize(), QStringLiteral("12 40"));

    QVERIFY(rig.expanded(true));
    QCOMPARE(rig.shellSize(), panelSize);
}

// Two phones of different sizes on a tab the panel does not show: the tab takes the size of the
// one with the most columns, whichever reported last, and the other's when that one leaves. The
// panel's size still comes first while it shows the tab.
void tst_PhoneSizesTheTab::phonesOfDifferentSizesShareTheWidestWhileTheyAreAlone()
{
    Rig rig;
    QVERIFY(rig.ok);
    QVERIFY(rig.expanded(true));
    const QString panelSize = rig.shellSize();
    QVERIFY(rig.expanded(false));
    rig.reportSize(40, 12);
    QVERIFY(rig.phone.roundTrip());
    QCOMPARE(rig.shellSize(), QStringLiteral("12 40"));

    Phone wide;
    QVERIFY(wide.open(*rig.address));
    wide.send(EventType::TerminalResize, TerminalResizePayload{60, 20}.encode());
    QVERIFY(wide.roundTrip());
    QCOMPARE(rig.shellSize(), QStringLiteral("20 60"));
    // The narrower phone's later report, taller as it is, does not take the tab from the wider.
    rig.reportSize(50, 30);
    QVERIFY(rig.phone.roundTrip());
    QCOMPARE(rig.shellSize(), QStringLiteral("20 60"));

    QVERIFY(rig.expanded(true));
    QCOMPARE(rig.shellSize(), panelSize);
    QVERIFY(rig.expanded(false));
    QCOMPARE(rig.shellSize(), QStringLiteral("20 60"));

    wide.socket.close();
    // The tab takes the other's size once the server has let the connection go.
    TerminalSession *tab = rig.state->tabs().activeSession();
    QVERIFY(serveUntil([&] { return wide.closed && tab->engine().columns() == 50; }));
    QCOMPARE(rig.shellSize(), QStringLiteral("30 50"));
}

QTEST_MAIN(tst_PhoneSizesTheTab)
#include "tst_PhoneSizesTheTab.moc"
