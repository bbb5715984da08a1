// A phone with the token that floods the application: size reports, typing and new tabs past
// their pace. The central state runs with the real daemon and /bin/sh, a phone on the local
// server; what counts is what the phone and the shell observe: the application answers a ping
// after the flood, the tab it flooded still echoes and has the last size reported, a flood of new
// tabs makes only its burst, and a long paste still arrives whole, as the file the shell writes.

#include "access/PhoneAccess.h"
#include "models/TerminalSession.h"
#include "Phone.h"
#include "PhoneServer.h"
#include "PlainShell.h"
#include "remote/PhonePacing.h"
#include "remote/TerminalResizePayload.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Lines of 63 letters and a newline, whole lines only, so a shell in canonical mode reads them
// as they are and a dropped message never leaves half a line.
QByteArray lines(qsizetype bytes, char first)
{
    QByteArray out;
    out.reserve(bytes);
    for (qsizetype i = 0; out.size() < bytes; ++i) {
        QByteArray line(63, char('a' + (first - 'a' + i) % 26));
        line.append('\n');
        out.append(line);
    }
    out.truncate(bytes);
    return out;
}

} // namespace

class tst_PhoneFloodPacing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aPasteOfOneMiBArrivesWhole();
    void floodsOfSizesAndTypingLeaveTheAppAndTheTabAnswering();
    void aFloodOfNewTabsMakesOnlyItsBurst();
    void moreConnectionsMakeNoMoreNewTabs();

private:
    // A state on the test's own daemon with its local server started and one phone connected;
    // the panel is never shown, so the phone is the tab's only viewer and sizes its shell.
    struct Rig : PhoneServerRig {
        Phone phone;
        bool ok = false;

        Rig()
        {
            ok = address && phone.open(*address)
              && phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; })
              && serveUntil([this] { return state->tabs().activeSession()->processStarted(); });
        }

        TerminalSession *tab() const { return state->tabs().activeSession(); }

        void type(const QByteArray &bytes)
        {
            phone.send(EventType::TerminalInput, bytes, tab()->idText());
        }

        // What the tab's output has told the phone so far.
        QString output() const
        {
            QByteArray out;
            for (const SessionEvent &e : phone.events) {
                if (e.type() == EventType::TerminalOutput && e.sessionID() == tab()->idText())
                    out += e.payload();
            }
            return QString::fromUtf8(out);
        }

        // The phone's whole typing budget back, as after a rest.
        static void rest()
        {
            QTest::qWait(int(1000 * PhonePacing::inputBurstBytes / PhonePacing::inputBytesPerSecond)
                         + 100);
        }
    };
};

void tst_PhoneFloodPacing::initTestCase()
{
    usePlainShell();
}

void tst_PhoneFloodPacing::aPasteOfOneMiBArrivesWhole()
{
    Rig rig;
    QVERIFY(rig.ok);
    const QString file = rig.f.dir.file(QStringLiteral("pasted"));
    rig.type(QStringLiteral("stty -echo; cat > '%1'\r").arg(file).toUtf8());
    // A message holds at most 1 MiB of JSON, so the page sends a long paste in pieces.
    const QByteArray paste = lines(1024 * 1024, 'a');
    for (qsizetype at = 0; at < paste.size(); at += 256 * 1024)
        rig.type(paste.mid(at, 256 * 1024));
    rig.type("\x04");
    QVERIFY(serveUntil([&] { return QFileInfo(file).size() >= paste.size(); }));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), paste);
}

void tst_PhoneFloodPacing::floodsOfSizesAndTypingLeaveTheAppAndTheTabAnswering()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.type("stty -echo; cat > /dev/null\r");
    // 24 MiB of typing with 40 size reports after each half MiB, sent as fast as the socket
    // takes them; the last size reported is 77 by 21.
    const QByteArray flood = lines(512 * 1024, 'f');
    for (int i = 0; i < 48; ++i) {
        rig.type(flood);
        for (int j = 0; j < 40; ++j)
            rig.phone.send(EventType::TerminalResize,
                           TerminalResizePayload{30 + (i + j) % 60, 10 + j % 20}.encode());
    }
    rig.phone.send(EventType::TerminalResize, TerminalResizePayload{77, 21}.encode());
    QVERIFY(rig.phone.roundTrip());
    QVERIFY(!rig.phone.closed);

    // The same tab still runs its shell and echoes, at the phone's last size.
    Rig::rest();
    rig.type("\x04");
    rig.type("stty echo; echo mark$((6*7)) $(stty size)\r");
    QVERIFY(serveUntil([&] { return rig.output().contains(QStringLiteral("mark42 21 77")); }));
}

void tst_PhoneFloodPacing::aFloodOfNewTabsMakesOnlyItsBurst()
{
    Rig rig;
    QVERIFY(rig.ok);
    const qsizetype tabsBefore = rig.state->tabs().sessions().size();
    for (int i = 0; i < 300; ++i)
        rig.phone.send(EventType::CreateSession);
    // The answers come in order, so the pong follows every answer to the requests before it.
    QVERIFY(rig.phone.roundTrip());
    QCOMPARE(rig.phone.count(EventType::SessionCreated), qsizetype(PhonePacing::createBurst));
    QCOMPARE(rig.state->tabs().sessions().size(), tabsBefore + PhonePacing::createBurst);
    // After a rest the phone opens a tab again.
    QTest::qWait(int(1000 * PhonePacing::createBurst / PhonePacing::createsPerSecond) + 100);
    rig.phone.send(EventType::CreateSession);
    QVERIFY(rig.phone.roundTrip());
    QCOMPARE(rig.phone.count(EventType::SessionCreated), qsizetype(PhonePacing::createBurst) + 1);
}

// One phone opens ten connections and asks for fifty tabs on each: together they make what one
// connection would.
void tst_PhoneFloodPacing::moreConnectionsMakeNoMoreNewTabs()
{
    Rig rig;
    QVERIFY(rig.ok);
    const qsizetype tabsBefore = rig.state->tabs().sessions().size();
    std::vector<std::unique_ptr<Phone>> more;
    for (int i = 0; i < 9; ++i) {
        more.push_back(std::make_unique<Phone>());
        QVERIFY(more.back()->open(*rig.address));
        QVERIFY(more.back()->waitFor(
            [](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    }
    std::vector<Phone *> phones{&rig.phone};
    for (const auto &phone : more)
        phones.push_back(phone.get());
    QElapsedTimer flood;
    flood.start();
    for (int i = 0; i < 50; ++i) {
        for (Phone *phone : phones)
            phone->send(EventType::CreateSession);
    }
    qsizetype created = 0;
    for (Phone *phone : phones) {
        QVERIFY(phone->roundTrip());
        created += phone->count(EventType::SessionCreated);
    }
    // The burst, and what the budget refilled while the flood lasted.
    const qsizetype allowed = PhonePacing::createBurst + 1
                            + flood.elapsed() * PhonePacing::createsPerSecond / 1000;
    QVERIFY2(created <= allowed, qPrintable(QString::number(created)));
    QCOMPARE(rig.state->tabs().sessions().size(), tabsBefore + created);
}

QTEST_MAIN(tst_PhoneFloodPacing)
#include "tst_PhoneFloodPacing.moc"
