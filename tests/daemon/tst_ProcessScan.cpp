/*
 * Checks ProcessScan::parseStat on lines in the /proc/<pid>/stat layout, where the name in
 * parentheses is followed by the state, the parent, the process group and the session. Valid rows
 * give those three values; short, non-numeric or nameless input gives no value. A last check
 * parses this test's own /proc/self/stat and compares the result with getpgrp() and getsid(0).
 */
#include "ProcessScan.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace wendlark;

class tst_ProcessScan : public QObject {
    Q_OBJECT

private slots:
    void parseStat_data();
    void parseStat();
    void parsesThisProcess();
};

void tst_ProcessScan::parseStat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<char>("state");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("session");
    QTest::newRow("shell") << QByteArray("4242 (sh) S 4241 4242 4242 34817 4250 4194560 0\n") << true
                           << 'S' << 4242 << 4242;
    // For the sleep job the group is its own pid, 4250, while the session stays the shell's, 4242.
    QTest::newRow("job of a shell") << QByteArray("4250 (sleep) S 4242 4250 4242 34817 4250 0\n") << true
                                    << 'S' << 4250 << 4242;
    // A program may name itself anything; only the last ')' ends the name.
    QTest::newRow("name with ') S 1 2 3'")
        << QByteArray("77 (x) S 1 2 3) R 1 5 99 0 0\n") << true << 'R' << 5 << 99;
    QTest::newRow("zombie") << QByteArray("9 (sleep) Z 1 9 8 0") << true << 'Z' << 9 << 8;
    // The text ends after the group, so the session is missing and parsing fails.
    QTest::newRow("cut short") << QByteArray("9 (sleep) S 1 9") << false << '?' << 0 << 0;
    QTest::newRow("group not a number") << QByteArray("9 (a) S 1 x 9 0") << false << '?' << 0 << 0;
    QTest::newRow("session not a number") << QByteArray("9 (a) S 1 9 x 0") << false << '?' << 0 << 0;
    QTest::newRow("no name") << QByteArray("9 S 1 9 9 0") << false << '?' << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << '?' << 0 << 0;
}

void tst_ProcessScan::parseStat()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(char, state);
    QFETCH(int, group);
    QFETCH(int, session);
    const auto stat = ProcessScan::parseStat(text);
    QCOMPARE(stat.has_value(), valid);
    // Invalid rows carry '?' and zeros that are never compared.
    if (!stat)
        return;
    QCOMPARE(stat->state, state);
    QCOMPARE(int(stat->group), group);
    QCOMPARE(int(stat->session), session);
}

void tst_ProcessScan::parsesThisProcess()
{
    QFile self(QStringLiteral("/proc/self/stat"));
    QVERIFY(self.open(QIODevice::ReadOnly));
    const auto stat = ProcessScan::parseStat(self.readAll());
    QVERIFY(stat);
    QCOMPARE(stat->group, ::getpgrp());
    QCOMPARE(stat->session, ::getsid(0));
}

QTEST_GUILESS_MAIN(tst_ProcessScan)
#include "tst_ProcessScan.moc"
