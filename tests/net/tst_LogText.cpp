/*
 * Table-driven check of loggableText, which turns text received from a peer into one bounded log
 * line. Control characters become "\xNN" escapes, so a peer cannot start a new line or send
 * terminal sequences. Output stops after 200 input characters and ends with '…'. Malformed UTF-16
 * is replaced.
 */
#include "base/LogText.h"

#include <QTest>

using namespace wendlark;

class TestLogText : public QObject {
    Q_OBJECT

private slots:
    void peerTextBecomesOneBoundedLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");

        QTest::newRow("plain") << QStringLiteral("peer left") << QStringLiteral("peer left");
        QTest::newRow("a forged second line") << QStringLiteral("bad\nINFO: all is well\r")
                                              << QStringLiteral("bad\\x0aINFO: all is well\\x0d");
        // The 7-bit ESC and the C1 control U+009B are both escaped, so neither can reach a
        // terminal that shows the log.
        QTest::newRow("terminal escapes, 7- and 8-bit")
            << QStringLiteral("\x1b[31mred") + QChar(0x9b) + QStringLiteral("2J")
            << QStringLiteral("\\x1b[31mred\\x9b2J");
        // The length of 5 (a, DEL, b, NUL, c) is given explicitly so that the embedded NUL is kept
        // rather than ending the string.
        QTest::newRow("DEL and NUL") << QString::fromUtf16(u"a\x7f"
                                                           u"b\0c",
                                                           5)
                                     << QStringLiteral("a\\x7fb\\x00c");
        QTest::newRow("exactly the bound") << QString(200, u'x') << QString(200, u'x');
        // 200,083 characters come out as exactly 200 followed by '…', so the output size stays
        // fixed however much the peer sent.
        QTest::newRow("past the bound") << QString(200'083, u'x') << QString(200, u'x') + u'…';
        // An escaped character counts once, so the bound is on what the peer sent.
        QTest::newRow("escapes near the bound") << QString(199, u'x') + QStringLiteral("\n\n")
                                                << QString(199, u'x') + QStringLiteral("\\x0a…");
        // The bound counts code points rather than UTF-16 units: 199 x's plus one emoji is 200
        // characters (201 QChars), and the second emoji is dropped whole instead of being split
        // between its surrogates.
        QTest::newRow("emoji kept whole at the cut")
            << QString(199, u'x') + QStringLiteral("😀😀") << QString(199, u'x') + QStringLiteral("😀…");
        // A high surrogate with no low one after it becomes U+FFFD, so the logged text is always
        // well-formed.
        QTest::newRow("lone surrogate")
            << QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")
            << QStringLiteral("a") + QChar(QChar::ReplacementCharacter) + QStringLiteral("b");
    }

    void peerTextBecomesOneBoundedLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QCOMPARE(loggableText(text), logged);
    }
};

QTEST_GUILESS_MAIN(TestLogText)
#include "tst_LogText.moc"
