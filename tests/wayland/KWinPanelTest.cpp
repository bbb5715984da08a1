#include "KWinPanelTest.h"

#include "LayerShellApp.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace wendlark::test {

namespace {

const QByteArray peerCoversTheOutput = "[General]\ncount=1\nrules=1\n\n"
                                       "[1]\nDescription=the tests' native window\n"
                                       "wmclass=wendlark_x11_peer\nwmclassmatch=1\n"
                                       "position=0,0\npositionrule=2\n"
                                       "size=1280,800\nsizerule=2\n"
                                       "noborder=true\nnoborderrule=2\n";

const QRect output(0, 0, KWinSession::outputWidth, KWinSession::outputHeight);

} // namespace

KWinPanelTest::KWinPanelTest()
    : LayerShellPanelTest(u"kwin"_s, output.size(), KWinSession::asKWinUser, KWinSession::giveToKWinUser)
{
}

QProcessEnvironment KWinPanelTest::clientEnvironment() const
{
    return m_kwin.clientEnvironment(QProcessEnvironment::systemEnvironment());
}

QProcessEnvironment KWinPanelTest::appEnvironment() const
{
    QProcessEnvironment env = LayerShellApp::layerShellEnvironment(clientEnvironment(), m_home, m_home,
                                                                   socketPath());
    env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
    return env;
}

int KWinPanelTest::peerKeys() const
{
    return LayerShellApp::keysBesideModifiers(m_peer);
}

void KWinPanelTest::startDesktop(Portal portal)
{
    if (KWinSession::installedKWin().isEmpty())
        QSKIP("kwin_wayland is not installed");
    QVERIFY(m_dir.isValid());
    QVERIFY(makeHome());
    QVERIFY2(m_kwin.start(peerCoversTheOutput), qPrintable(m_kwin.errorString()));
    if (portal == Portal::started) {
        m_portal = m_kwin.startPortal();
        if (!m_portal)
            m_noPortal = m_kwin.errorString();
        // A portal that is installed and does not come up is a failure, not a reason to skip.
        QVERIFY2(m_portal || m_noPortal.contains(u"not installed"_s), qPrintable(m_noPortal));
    } else {
        m_noPortal = u"the test started no portal"_s;
    }
    // As KWin's user: KWin offers its fake input only to a program it can read.
    QVERIFY(startInput(KWinSession::asKWinUser({QStringLiteral(INPUT_PATH)})));
    QVERIFY(startDaemon());
}

void KWinPanelTest::stopDesktop(const QString &log)
{
    endAll(log);
    m_kwin.stop();
}

void KWinPanelTest::startPeerAndApp()
{
    if (m_app.state() == QProcess::NotRunning)
        QVERIFY(startApp());
    // A window's first frame under a busy software-rendering KWin takes longer than most waits:
    // twice the bound.
    QVERIFY(startPeerOnce(output, 2 * waitMs));
    clickThePeer();
}

void KWinPanelTest::clickThePeer()
{
    QVERIFY(pointer(u"click"_s, QPoint(output.width() * 3 / 4, output.height() / 2)));
    QVERIFY(peerGetsKeys(peerKeys()));
}

} // namespace wendlark::test
