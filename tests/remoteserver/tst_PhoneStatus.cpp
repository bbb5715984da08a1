// What a phone hears of each tab's status and what it may do with an ended one: the central state
// with the real daemon and /bin/sh, a real WebSocket phone on the local server, the panel's
// acknowledgement as the state makes it.

#include "access/PhoneAccess.h"
#include "models/PreferencesStore.h"
#include "models/TerminalSession.h"
#include "Phone.h"
#include "PhoneServer.h"
#include "PlainShell.h"
#include "remote/SessionInfo.h"
#include "remote/SessionListPayload.h"
#include "state/LarkState.h"

#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

class tst_PhoneStatus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { usePlainShell(); }
    void statusChangesReachThePhoneOnceAndFollowWhatTheUserSaw_data();
    void statusChangesReachThePhoneOnceAndFollowWhatTheUserSaw();
    void anAnswerClearsTheQuestionOnlyOnceTheProgramTookIt();
    void onlyAnEndedTabIsRestartedOrClosedFromThePhone_data();
    void onlyAnEndedTabIsRestartedOrClosedFromThePhone();
};

namespace {

// The statuses a phone has been told, in order.
QList<SessionInfo> toldStates(const Phone &phone)
{
    QList<SessionInfo> told;
    for (const SessionEvent &e : std::as_const(phone.events)) {
        if (e.type() == EventType::SessionState)
            told.append(SessionInfo::decode(e.payload()).value_or(SessionInfo{}));
    }
    return told;
}

} // namespace

// A tab that starts waiting is told to the phone with its question and answers, the setting
// deciding whether the line may stand in a notification; the panel showing the tab, or the phone
// opening it, is the user seeing it, which the phone hears as busy and the panel's mark follows.
// Each change is told once.
void tst_PhoneStatus::statusChangesReachThePhoneOnceAndFollowWhatTheUserSaw_data()
{
    QTest::addColumn<bool>("openedOnThePhone");
    QTest::newRow("the panel shows it") << false;
    QTest::newRow("the phone opens it") << true;
}

void tst_PhoneStatus::statusChangesReachThePhoneOnceAndFollowWhatTheUserSaw()
{
    QFETCH(bool, openedOnThePhone);
    PhoneServerRig rig;
    QVERIFY(rig.address);
    TerminalSession *tab = rig.state->tabs().activeSession();
    QByteArray printed;
    connect(tab, &TerminalSession::onOutput, tab, [&](const QByteArray &chunk) { printed += chunk; });
    tab->startProcessIfNeeded();
    QVERIFY(serveUntil([&] { return printed.contains("$ "); }));
    rig.state->preferences().setPromptInPhoneNotifications(false);
    Phone phone;
    QVERIFY(phone.open(*rig.address));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    const auto states = [&] { return toldStates(phone); };
    // Enough lines first to bring the question to the bottom rows, which the status rule reads.
    tab->send(QStringLiteral("seq 100; printf 'Keep it? [y/n] '; read a\r"));
    QVERIFY(serveUntil(
        [&] { return !states().isEmpty() && states().last().status == QLatin1StringView("waiting"); }));
    const SessionInfo waiting = states().last();
    QCOMPARE(waiting.id, tab->idText());
    QVERIFY(waiting.prompt);
    QCOMPARE(waiting.prompt->line, QStringLiteral("Keep it? [y/n]"));
    QCOMPARE(waiting.prompt->lineOnLockScreen, false);
    QStringList labels;
    for (const WaitingPrompt::Answer &answer : waiting.prompt->answers)
        labels << answer.label + QLatin1Char('=') + answer.keys;
    // A word answer ends its line, so the program takes it.
    QCOMPARE(labels, (QStringList{QStringLiteral("Yes=y\r"), QStringLiteral("No=n\r"),
                                  QStringLiteral("Enter=\r"), QStringLiteral("Esc=\x1b")}));

    if (openedOnThePhone)
        phone.send(EventType::SwitchSession, {}, tab->idText());
    else
        rig.state->expand();
    QVERIFY(serveUntil([&] { return states().last().status == QLatin1StringView("busy"); }));
    QVERIFY(!states().last().prompt);
    QCOMPARE(tab->effectiveStatus(), SessionStatus::live);
    // Seen again changes nothing: after the marker, still one of each change.
    tab->setAttnAcknowledged(true);
    QVERIFY(phone.roundTrip());
    QStringList told;
    for (const SessionInfo &info : states())
        told << info.status;
    // seq shows as busy first only while the daemon finds it in the foreground.
    if (told.size() == 3 && told.first() == QLatin1String("busy"))
        told.removeFirst();
    QCOMPARE(told, (QStringList{QStringLiteral("waiting"), QStringLiteral("busy")}));
}

// A question answered from the phone: an answer the program does not take (it asks again on the
// same line, echo off, so the answer shows nowhere) leaves the tab waiting on the desktop and on
// the phone; the answer it takes clears the question.
void tst_PhoneStatus::anAnswerClearsTheQuestionOnlyOnceTheProgramTookIt()
{
    PhoneServerRig rig;
    QVERIFY(rig.address);
    TerminalSession *tab = rig.state->tabs().activeSession();
    QByteArray printed;
    connect(tab, &TerminalSession::onOutput, tab, [&](const QByteArray &chunk) { printed += chunk; });
    tab->startProcessIfNeeded();
    QVERIFY(serveUntil([&] { return printed.contains("$ "); }));
    Phone phone;
    QVERIFY(phone.open(*rig.address));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    const auto lastStatus = [&] {
        const QList<SessionInfo> told = toldStates(phone);
        return told.isEmpty() ? QString() : told.last().status;
    };
    tab->send(QStringLiteral(
        R"(sh -c 'stty -echo; while :; do printf "
Keep it? [y/n] "; read a; [ "$a" = y ] && break; )"
        R"(done; stty echo; echo "took-$a"')"
        "\r"));
    QVERIFY(serveUntil([&] { return lastStatus() == QLatin1String("waiting"); }));

    // Lost: the program reads it and asks again. Had the answer marked the tab seen, the phone
    // would hear so before the marker.
    const qint64 chunks = tab->outputCount();
    phone.send(EventType::TerminalInput, "n\r", tab->idText());
    QVERIFY(serveUntil([&] { return tab->outputCount() > chunks; }));
    QVERIFY(phone.roundTrip());
    QCOMPARE(lastStatus(), QStringLiteral("waiting"));
    QVERIFY(toldStates(phone).last().prompt);
    QCOMPARE(tab->effectiveStatus(), SessionStatus::attn);

    // Taken: the program goes on, and the question with it.
    phone.send(EventType::TerminalInput, "y\r", tab->idText());
    QVERIFY(serveUntil([&] { return printed.contains("took-y"); }));
    QVERIFY(serveUntil([&] { return lastStatus() == QLatin1String("idle"); }));
    QVERIFY(!toldStates(phone).last().prompt);
    QCOMPARE(tab->effectiveStatus(), SessionStatus::idle);
}

// The page offers Restart and Close on an ended tab: the computer does as asked for that tab, and
// never ends a running program for a phone (the desktop asks first), whatever the phone sends.
void tst_PhoneStatus::onlyAnEndedTabIsRestartedOrClosedFromThePhone_data()
{
    QTest::addColumn<bool>("ended");
    QTest::addColumn<EventType>("command");
    QTest::newRow("restart an ended tab") << true << EventType::RestartSession;
    QTest::newRow("close an ended tab") << true << EventType::CloseSession;
    QTest::newRow("restart a running tab") << false << EventType::RestartSession;
    QTest::newRow("close a running tab") << false << EventType::CloseSession;
}

void tst_PhoneStatus::onlyAnEndedTabIsRestartedOrClosedFromThePhone()
{
    QFETCH(bool, ended);
    QFETCH(EventType, command);
    PhoneServerRig rig;
    QVERIFY(rig.address);
    rig.state->tabs().activeSession()->startProcessIfNeeded();
    TerminalSession *tab = rig.state->tabs().createSession();
    const QUuid id = tab->id();
    QByteArray printed;
    connect(tab, &TerminalSession::onOutput, tab, [&](const QByteArray &chunk) { printed += chunk; });
    tab->startProcessIfNeeded();
    QVERIFY(serveUntil([&] { return printed.contains("$ "); }));
    // What this shell holds, so a new one shows.
    tab->sendInput(ended ? "exit\r" : "WL_SHELL=first; echo set$((6*7))\r");
    QVERIFY(serveUntil(
        [&] { return ended ? tab->status() == SessionStatus::dead : printed.contains("set42"); }));
    Phone phone;
    QVERIFY(phone.open(*rig.address));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    phone.send(command, {}, tab->idText());
    QVERIFY(phone.roundTrip());

    const auto listed = [&] {
        QStringList ids;
        for (const SessionEvent &e : std::as_const(phone.events)) {
            if (e.type() != EventType::SessionList)
                continue;
            ids.clear();
            const std::optional<SessionListPayload> list = SessionListPayload::decode(e.payload());
            for (const SessionInfo &info : list.value_or(SessionListPayload{}).sessions)
                ids << info.id;
        }
        return ids.contains(tab->idText());
    };
    if (ended && command == EventType::CloseSession) {
        QVERIFY(serveUntil([&] { return !rig.state->tabs().session(id); }));
        QVERIFY(serveUntil([&] { return !listed(); }));
        return;
    }
    QCOMPARE(rig.state->tabs().session(id), tab);
    QVERIFY(listed());
    if (ended) {
        QVERIFY(serveUntil([&] { return tab->status() != SessionStatus::dead; }));
        printed.clear();
        tab->sendInput("echo again$((6*7))\r");
        QVERIFY(serveUntil([&] { return printed.contains("again42"); }));
        return;
    }
    // The same shell as before the phone asked.
    tab->sendInput("echo \"shell=$WL_SHELL\"\r");
    QVERIFY(serveUntil([&] { return printed.contains("shell=first"); }));
}

QTEST_MAIN(tst_PhoneStatus)
#include "tst_PhoneStatus.moc"
