/*
 * Checks rewriteDarkColorsForLight, which edits SGR sequences inside one chunk of program output
 * when the appearance is light. Plain white and bright white text (37, 97) become black (30), and
 * 256-colour backgrounds 0 and 8 become 7. The light table pairs chunks with their expected
 * output, including look-alike sequences that must stay. The other two slots check that the dark
 * appearance changes no byte, and that a sequence cut between two chunks is left alone in both.
 */
#include "terminal/LightAppearanceRewrite.h"

#include <QTest>

using namespace wendlark;

class tst_LightAppearanceRewrite : public QObject {
    Q_OBJECT

private slots:
    void light_data();
    void light();
    void darkLeavesEverything();
    void splitSequenceIsNotRewrittenLater();
};

void tst_LightAppearanceRewrite::light_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("white text") << QByteArray("\x1b[37mhi") << QByteArray("\x1b[30mhi");
    QTest::newRow("bright white text") << QByteArray("a\x1b[97mb") << QByteArray("a\x1b[30mb");
    QTest::newRow("black background") << QByteArray("\x1b[48;5;0m ") << QByteArray("\x1b[48;5;7m ");
    QTest::newRow("dark grey background") << QByteArray("\x1b[48;5;8m") << QByteArray("\x1b[48;5;7m");
    // Every match in a chunk is rewritten, not only the first, and the text between the matches is
    // kept.
    QTest::newRow("several in one chunk") << QByteArray("\x1b[37mx\x1b[48;5;8my\x1b[97m")
                                          << QByteArray("\x1b[30mx\x1b[48;5;7my\x1b[30m");
    // Only a sequence whose whole parameter list is one of the matched forms changes. Combined
    // with bold, written as a 256-colour foreground, given a private marker or ended by a final
    // byte other than m, it stays.
    QTest::newRow("bold white stays") << QByteArray("\x1b[1;37m") << QByteArray("\x1b[1;37m");
    QTest::newRow("256-colour white stays") << QByteArray("\x1b[38;5;15m") << QByteArray("\x1b[38;5;15m");
    QTest::newRow("reset stays") << QByteArray("\x1b[m") << QByteArray("\x1b[m");
    QTest::newRow("other background stays") << QByteArray("\x1b[48;5;1m") << QByteArray("\x1b[48;5;1m");
    QTest::newRow("37 with other final stays") << QByteArray("\x1b[37H") << QByteArray("\x1b[37H");
    QTest::newRow("private mode stays") << QByteArray("\x1b[?37m") << QByteArray("\x1b[?37m");
    // A chunk that ends partway through a sequence is returned as it came, with nothing dropped or
    // held back.
    QTest::newRow("ends inside parameters") << QByteArray("x\x1b[48;5") << QByteArray("x\x1b[48;5");
    QTest::newRow("ends after ESC [") << QByteArray("x\x1b[") << QByteArray("x\x1b[");
    QTest::newRow("ESC at the end") << QByteArray("x\x1b") << QByteArray("x\x1b");
    // An ESC that is not followed by [ does not stop the scan of the rest of the chunk. A CSI
    // inside an OSC string is matched like any other.
    QTest::newRow("ESC without [") << QByteArray("\x1b(B\x1b[37m") << QByteArray("\x1b(B\x1b[30m");
    QTest::newRow("OSC passes") << QByteArray("\x1b]2;\x1b[37m\x07") << QByteArray("\x1b]2;\x1b[30m\x07");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void tst_LightAppearanceRewrite::light()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, expected);
    QCOMPARE(rewriteDarkColorsForLight(chunk, Appearance::light), expected);
}

void tst_LightAppearanceRewrite::darkLeavesEverything()
{
    const QByteArray chunk("\x1b[37m\x1b[97m\x1b[48;5;0m\x1b[48;5;8m");
    QCOMPARE(rewriteDarkColorsForLight(chunk, Appearance::dark), chunk);
}

void tst_LightAppearanceRewrite::splitSequenceIsNotRewrittenLater()
{
    // Each call sees only its own bytes, so neither half of a split sequence is rewritten, and the
    // second half is not matched as if the first were still there.
    QCOMPARE(rewriteDarkColorsForLight("\x1b[48;5", Appearance::light), QByteArray("\x1b[48;5"));
    QCOMPARE(rewriteDarkColorsForLight(";0m", Appearance::light), QByteArray(";0m"));
    QCOMPARE(rewriteDarkColorsForLight("\x1b[3", Appearance::light), QByteArray("\x1b[3"));
    QCOMPARE(rewriteDarkColorsForLight("7m", Appearance::light), QByteArray("7m"));
}

QTEST_GUILESS_MAIN(tst_LightAppearanceRewrite)
#include "tst_LightAppearanceRewrite.moc"
