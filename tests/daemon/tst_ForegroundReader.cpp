// How a foreground program is named from what the system shows of it, and when the terminal
// counts as reading a secret.
#include "ForegroundReader.h"

#include <QTest>

#include <termios.h>

using namespace wendlark;

// Checks the two ForegroundReader functions on inputs built by hand, reading no live process.
class tst_ForegroundReader : public QObject {
    Q_OBJECT

private slots:
    void programName_data();
    void programName();
    void echoes_data();
    void echoes();
};

void tst_ForegroundReader::programName_data()
{
    QTest::addColumn<QByteArray>("commandLine");
    QTest::addColumn<QByteArray>("comm");
    QTest::addColumn<QString>("name");

    // Lengths are given because command lines hold NUL bytes between words: "vim", NUL,
    // "notes.txt", NUL makes 14.
    QTest::newRow("as typed") << QByteArray("vim\0notes.txt\0", 14) << QByteArray() << "vim";
    // The literal is split so that "\0" is not read together with the "100" after it as one octal
    // escape.
    QTest::newRow("a path") << QByteArray("/usr/bin/sleep\0"
                                          "100\0",
                                          19)
                            << QByteArray() << "sleep";
    // The name comes from the last path part of the command line's first word, not from the
    // 15-byte comm with its newline.
    QTest::newRow("longer than the kernel's short name")
        << QByteArray("./sleep-named-past-fifteen-bytes\0"
                      "100\0",
                      37)
        << QByteArray("sleep-named-pas\n") << "sleep-named-past-fifteen-bytes";
    QTest::newRow("a login shell's dash") << QByteArray("-bash\0", 6) << QByteArray() << "bash";
    QTest::newRow("a folder in an argument")
        << QByteArray("bash\0/tmp/script.sh\0", 20) << QByteArray() << "bash";
    QTest::newRow("no command line: the short name")
        << QByteArray() << QByteArray("kthreadd\n") << "kthreadd";
    // A command line whose first word is empty falls back to comm, with its newline dropped.
    QTest::newRow("an empty first word: the short name")
        << QByteArray("\0x\0", 3) << QByteArray("top\n") << "top";
    QTest::newRow("nothing known") << QByteArray() << QByteArray() << "";
}

void tst_ForegroundReader::programName()
{
    QFETCH(QByteArray, commandLine);
    QFETCH(QByteArray, comm);
    QFETCH(QString, name);
    QCOMPARE(ForegroundReader::programName(commandLine, comm), name);
}

void tst_ForegroundReader::echoes_data()
{
    QTest::addColumn<int>("localFlags");
    QTest::addColumn<bool>("echoes");

    // Only a terminal in line mode with ECHO cleared counts as not echoing; without ICANON the
    // answer is true whatever ECHO says.
    QTest::newRow("a cooked terminal") << int(ICANON | ECHO | ISIG) << true;
    QTest::newRow("a line read without echo (sudo, read -s)") << int(ICANON | ISIG) << false;
    QTest::newRow("raw keys drawn by the program (a line editor, vim)") << int(ISIG) << true;
    QTest::newRow("raw keys, echoed by the terminal") << int(ECHO) << true;
}

void tst_ForegroundReader::echoes()
{
    QFETCH(int, localFlags);
    QFETCH(bool, echoes);
    termios mode{};
    // Only the local flags are set; the rest of the zeroed termios stays zero.
    mode.c_lflag = tcflag_t(localFlags);
    QCOMPARE(ForegroundReader::echoes(mode), echoes);
}

QTEST_GUILESS_MAIN(tst_ForegroundReader)
#include "tst_ForegroundReader.moc"
