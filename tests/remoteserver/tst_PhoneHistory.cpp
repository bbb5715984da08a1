// A phone reads a tab's history in pieces: the lines before the line it names, no more than one
// answer holds, numbered as its screens number them; asked in a layout that is gone, it gets the
// newest lines of the one that stands. The central state runs with the real daemon and /bin/sh,
// a phone on the local server that draws screens only.

#include "access/PhoneAccess.h"
#include "models/TerminalSession.h"
#include "Phone.h"
#include "PhoneServer.h"
#include "PlainShell.h"
#include "remote/TerminalHistoryPayload.h"
#include "remote/TerminalHistoryRequest.h"
#include "remote/TerminalResizePayload.h"

#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

class tst_PhoneHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { usePlainShell(); }
    void historyAnswersTheLinesAskedFor_data();
    void historyAnswersTheLinesAskedFor();
};

namespace {

constexpr int kPrinted = 700;

std::optional<TerminalScreenPayload> lastScreen(const Phone &phone)
{
    for (qsizetype i = phone.events.size() - 1; i >= 0; --i) {
        if (phone.events[i].type() == EventType::TerminalScreen)
            return TerminalScreenPayload::decode(phone.events[i].payload());
    }
    return std::nullopt;
}

} // namespace

void tst_PhoneHistory::historyAnswersTheLinesAskedFor_data()
{
    // The request, relative to the screen the phone was sent: layout, end below the screen's top
    // and count; then the lines answered, relative to the top.
    QTest::addColumn<int>("layoutShift");
    QTest::addColumn<int>("endBelowTop");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("startBelowTop");
    QTest::addColumn<int>("lines");
    QTest::newRow("the newest lines") << 0 << 0 << 20 << 20 << 20;
    QTest::newRow("further back") << 0 << 100 << 50 << 150 << 50;
    QTest::newRow("more than an answer holds")
        << 0 << 0 << 2000 << int(PhoneAccess::maxHistoryLines) << int(PhoneAccess::maxHistoryLines);
    QTest::newRow("an end past the screen's top reads up to the top") << 0 << -30 << 10 << 10 << 10;
    QTest::newRow("a layout that is gone") << 1 << 300 << 20 << 20 << 20;
    QTest::newRow("nothing asked") << 0 << 0 << 0 << 0 << 0;
}

void tst_PhoneHistory::historyAnswersTheLinesAskedFor()
{
    QFETCH(int, layoutShift);
    QFETCH(int, endBelowTop);
    QFETCH(int, count);
    QFETCH(int, startBelowTop);
    QFETCH(int, lines);
    PhoneServerRig rig;
    QVERIFY(rig.address);
    QUrl url = *rig.address;
    url.setQuery(url.query() + QStringLiteral("&screens=1"));
    Phone phone;
    QVERIFY(phone.open(url));
    QVERIFY(phone.waitFor([](const SessionEvent &e) { return e.type() == EventType::SessionList; }));
    TerminalSession *tab = rig.state->tabs().activeSession();
    QVERIFY(serveUntil([&] { return tab->processStarted(); }));
    phone.send(EventType::TerminalResize, TerminalResizePayload{40, 10}.encode());
    phone.send(EventType::TerminalInput, QByteArray("seq 1 ") + QByteArray::number(kPrinted) + "\r");
    // The screen ends with the last number and the prompt after it.
    const auto printed = [&] {
        const auto screen = lastScreen(phone);
        return screen && screen->rows == 10
            && screen->lines.at(8).text.trimmed() == QString::number(kPrinted);
    };
    QVERIFY(serveUntil(printed));
    const TerminalScreenPayload screen = *lastScreen(phone);
    // Line top - k reads as the number k above the screen's first row.
    const int firstShown = screen.lines.at(0).text.trimmed().toInt();
    QVERIFY(screen.top - screen.first > PhoneAccess::maxHistoryLines);

    const TerminalHistoryRequest request{screen.layout + layoutShift, screen.top - endBelowTop, count};
    phone.send(EventType::TerminalHistory, request.encode(), tab->idText());
    QVERIFY(phone.roundTrip());
    QCOMPARE(phone.count(EventType::TerminalHistory), 1);
    const SessionEvent &event = *std::find_if(phone.events.cbegin(), phone.events.cend(),
                                              [](const SessionEvent &e) {
        return e.type() == EventType::TerminalHistory;
    });
    QCOMPARE(event.sessionID(), std::optional<QString>(tab->idText()));
    const auto history = TerminalHistoryPayload::decode(event.payload());
    QVERIFY(history);
    QCOMPARE(history->layout, screen.layout);
    QCOMPARE(history->cols, 40);
    QCOMPARE(history->first, screen.first);
    QCOMPARE(history->top, screen.top);
    QCOMPARE(history->start, screen.top - startBelowTop);
    QCOMPARE(history->lines.size(), lines);
    for (qsizetype i = 0; i < history->lines.size(); ++i) {
        const qint64 above = screen.top - (history->start + i);
        QCOMPARE(history->lines[i].text.trimmed(), QString::number(firstShown - above));
    }
    // A phone that draws screens only got none of the output it asked for.
    QCOMPARE(phone.count(EventType::TerminalOutput), 0);
}

QTEST_MAIN(tst_PhoneHistory)
#include "tst_PhoneHistory.moc"
