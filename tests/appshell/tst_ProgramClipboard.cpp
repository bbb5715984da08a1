// A program sets the clipboard (OSC 52) only from the tab the user sees: the panel expanded and
// showing that tab. The central state runs with the real daemon and /bin/sh, the panel's own
// views offscreen; each program prints a marker after its request, and the clipboard is read
// once the marker is on its tab's screen.

#include "DaemonPanelFixture.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "panel/WendlarkView.h"
#include "PlainShell.h"
#include "ScreenText.h"
#include "TestWaits.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

class tst_ProgramClipboard : public QObject {
    Q_OBJECT

private slots:
    void init() { usePlainShell(); }
    void onlyTheTabTheUserSeesSetsTheClipboard_data();
    void onlyTheTabTheUserSeesSetsTheClipboard();
};

void tst_ProgramClipboard::onlyTheTabTheUserSeesSetsTheClipboard_data()
{
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("fromShownTab");
    QTest::addColumn<bool>("taken");
    QTest::newRow("expanded, the tab shown") << true << true << true;
    QTest::newRow("expanded, another tab shown") << true << false << false;
    QTest::newRow("collapsed, the tab that was shown") << false << true << false;
    QTest::newRow("collapsed, another tab") << false << false << false;
}

void tst_ProgramClipboard::onlyTheTabTheUserSeesSetsTheClipboard()
{
    QFETCH(bool, expanded);
    QFETCH(bool, fromShownTab);
    QFETCH(bool, taken);
    DaemonPanelFixture fixture;
    QVERIFY(fixture.start());
    LarkState *state = fixture.state.get();
    WendlarkView &panel = *fixture.panel;
    TerminalSession *other = state->tabs().activeSession();
    TerminalSession *shown = state->tabs().createSession();
    QCOMPARE(state->tabs().activeSession(), shown);
    for (TerminalSession *tab : {other, shown})
        QTRY_VERIFY_WITH_TIMEOUT(tab->processStarted() && tab->daemonClient(), waitMs);
    if (!expanded) {
        // As the panel collapses in use; the tab stays attached to the hidden view.
        state->panel().collapse();
        state->panel().setTransitionPhase(TransitionPhase::collapsed);
        QTRY_VERIFY_WITH_TIMEOUT(!panel.expandedView()->isVisible() && !panel.isTransitionRunning(),
                                 waitMs);
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));

    // "from the program", base64; the marker is split so that the typed line never shows it.
    TerminalSession *program = fromShownTab ? shown : other;
    program->sendInput("printf '\\033]52;c;ZnJvbSB0aGUgcHJvZ3JhbQ==\\a'; echo OSC-''DONE\r");
    QTRY_VERIFY_WITH_TIMEOUT(screenText(program).contains(QStringLiteral("OSC-DONE")), waitMs);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             taken ? QStringLiteral("from the program") : QStringLiteral("the user's own"));
}

QTEST_MAIN(tst_ProgramClipboard)
#include "tst_ProgramClipboard.moc"
