/*
 * Table-driven check of FileAddress::localPath with "workbox" as this machine's name. The data
 * function lists file addresses, and each row expects either a decoded local path or a null
 * string. A null string stands for "no path". The test function turns each row into a call and
 * then compares the optional result against that row.
 */
#include "base/FileAddress.h"

#include <QTest>

using namespace wendlark;

class tst_FileAddress : public QObject {
    Q_OBJECT

private slots:
    void localPath_data();
    void localPath();
};

void tst_FileAddress::localPath_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // a null string: not a local path
    const QString none;

    QTest::newRow("empty host") << "file:///home/me/project"
                                << "/home/me/project";
    QTest::newRow("no authority") << "file:/home/me"
                                  << "/home/me";
    QTest::newRow("localhost, any case") << "file://LocalHost/tmp"
                                         << "/tmp";
    QTest::newRow("this machine, any case") << "file://WorkBox/srv/x"
                                            << "/srv/x";
    QTest::newRow("space") << "file://workbox/home/me/my%20dir"
                           << "/home/me/my dir";
    QTest::newRow("UTF-8 letter") << "file:///home/me/%C3%9Cber" << QStringLiteral("/home/me/\u00dcber");
    QTest::newRow("unencoded letter kept")
        << QStringLiteral("file:///home/me/\u00dcber") << QStringLiteral("/home/me/\u00dcber");
    // '#' and '?' are kept as literal path characters, so the address is never split into a
    // fragment or a query.
    QTest::newRow("hash and question mark stay") << "file:///tmp/a#b?c"
                                                 << "/tmp/a#b?c";
    QTest::newRow("scheme in capitals") << "FILE:///tmp"
                                        << "/tmp";
    QTest::newRow("another host") << "file://elsewhere.example/etc/passwd" << none;
    // A host with nothing after it has no path, so there is nothing to return even though the host
    // is this machine.
    QTest::newRow("host only") << "file://workbox" << none;
    QTest::newRow("relative") << "file:home/me" << none;
    // A percent escape whose bytes are not valid UTF-8 gives no path at all.
    QTest::newRow("not UTF-8") << "file:///tmp/%C3" << none;
    QTest::newRow("NUL") << "file:///tmp/a%00b" << none;
    QTest::newRow("plain path is no address") << "/home/me/my%20dir" << none;
    QTest::newRow("web address") << "https://example.com/x" << none;
}

void tst_FileAddress::localPath()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const auto path = FileAddress::localPath(address, QStringLiteral("workbox"));
    // On a null expectation the failure message prints the path that came back; otherwise value_or
    // turns a missing result into an empty string, so QCOMPARE shows it as a mismatch.
    if (expected.isNull())
        QVERIFY2(!path, qPrintable(path.value_or(QString())));
    else
        QCOMPARE(path.value_or(QString()), expected);
}

QTEST_APPLESS_MAIN(tst_FileAddress)
#include "tst_FileAddress.moc"
