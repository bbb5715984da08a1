// The real application pointed at an X server that refuses it: one line on its error output and
// exit status 2, before it opens anything, instead of Qt's abort.

#include "TestWaits.h"
#include "TestDirs.h"
#include "platform/DesktopSession.h"

#include <QProcess>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

class tst_RefusedDisplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Starts a private Xvfb that both rows share and that admits only holders of one cookie,
        // runs the application against it with no cookie, and stops the server once at the end.
        QVERIFY(m_dir.isValid());
        // Xvfb that lets in only the holders of this cookie; the application gets none.
        const QString cookies = m_dir.file(QStringLiteral("cookies"));
        m_xvfb.setProgram(QStringLiteral("Xvfb"));
        // `-displayfd 1` makes Xvfb write the number of the display it chose to its standard
        // output, which is read below; `-nolisten tcp` keeps it on local sockets only.
        m_xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"),
                             cookies, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QProcess xauth;
        // The cookie file is written before Xvfb is started with it as its `-auth` file.
        xauth.start(QStringLiteral("xauth"),
                    {QStringLiteral("-f"), cookies, QStringLiteral("add"), QStringLiteral(":0"),
                     QStringLiteral("."), QStringLiteral("0123456789abcdef0123456789abcdef")});
        QVERIFY(xauth.waitForFinished(waitMs) && xauth.exitCode() == 0);
        m_xvfb.start();
        QVERIFY(m_xvfb.waitForStarted(waitMs));
        QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), waitMs);
        // The number Xvfb printed becomes the display name: for example, the line "1\n" gives
        // ":1".
        m_display = QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed());
    }

    void cleanupTestCase()
    {
        // Terminates only a server that is still running, so a server that already died does not
        // wait out the timeout.
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(waitMs);
        }
    }

    void refusedDisplayEndsWithOneLineAndStatusTwo_data()
    {
        QTest::addColumn<QString>("waylandDisplay");
        // An empty WAYLAND_DISPLAY stands for a plain X11 session.
        QTest::newRow("an X11 session") << QString();
        // A compositor that cannot be reached offers no layer-shell: XWayland it is.
        QTest::newRow("a Wayland session's XWayland") << QStringLiteral("wendlark-no-compositor");
    }

    void refusedDisplayEndsWithOneLineAndStatusTwo()
    {
        QFETCH(QString, waylandDisplay);
        const QString home = m_dir.file(QStringLiteral("home"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed so that an inherited platform setting does not decide how the application
        // connects.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), m_display);
        // Points at a file that is never created, so the application presents no cookie and the
        // server refuses it.
        env.insert(QStringLiteral("XAUTHORITY"), m_dir.file(QStringLiteral("no-cookies")));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        // The unreachable WAYLAND_DISPLAY name is looked up under this directory, where no
        // compositor listens.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
        env.insert(QStringLiteral("WENDLARK_SETTINGS_DIR"), home);
        env.insert(QStringLiteral("WENDLARK_SOCKET"), m_dir.file(QStringLiteral("daemon.sock")));
        // A daemon program that exits at once, so no socket can appear from it.
        env.insert(QStringLiteral("WENDLARK_DAEMON"), QStringLiteral("/bin/false"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(APP_PATH), {});
        QVERIFY(app.waitForFinished(waitMs));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), DesktopSession::displayRefusedStatus);
        const QByteArray said = app.readAllStandardError();
        // Compares the whole error output, so any extra line fails the test as well as a wrong
        // one.
        QCOMPARE(said, "wendlark: the X server at DISPLAY " + m_display.toUtf8()
                           + " refused the connection or is not running\n");
        // Nothing was started on its way out.
        QVERIFY(!QFile::exists(m_dir.file(QStringLiteral("daemon.sock"))));
    }

private:
    TempDir m_dir;
    QProcess m_xvfb;
    QString m_display;
};

QTEST_GUILESS_MAIN(tst_RefusedDisplay)
#include "tst_RefusedDisplay.moc"
