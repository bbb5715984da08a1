// The application's questions under a real X server (Xvfb with openbox), beside another
// application's window that reports every key it gets (it stands for the user's terminal
// emulator): the application's delegate in this process on the real daemon, keys and clicks from
// xdotool, the panel pinned. After each question ("Close Tab?" answered either way, "Delete
// Note?", "Coming Soon", "Rename Tab") the next line typed lands in the panel's terminal and the
// other window gets nothing; ten close requests while one is open show one question; a panel that
// collapses drops its question and hands the keyboard back.

#include "DaemonProcess.h"
#include "models/Note.h"
#include "models/NotesStore.h"
#include "models/TerminalSession.h"
#include "notes/NoteMenuItem.h"
#include "panel/ExpandedView.h"
#include "PeerWindow.h"
#include "ScreenText.h"
#include "shell/AppDelegate.h"
#include "shell/WendlarkPanel.h"
#include "state/LarkState.h"
#include "OwnLaunch.h"
#include "TestDirs.h"
#include "views/frame/GitHubSignInView.h"
#include "views/controls/LarkSheet.h"
#include "views/frame/LaunchSplashView.h"
#include "views/tabs/SidebarTabRow.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

using namespace wendlark;

namespace {

using wendlark::test::waitMs;
// Pressed in the other window last: once it has arrived, any key sent there before has too.
constexpr Qt::Key markerKey = Qt::Key_F7;

test::XServer *server = nullptr;

enum class Question { closeConfirmed, closeCancelled, deleteNote, comingSoon, rename };

} // namespace

Q_DECLARE_METATYPE(Question)

class tst_SheetsEndToEnd : public QObject {
    Q_OBJECT

private:
    test::TempDir m_dir;
    test::DaemonProcess m_daemon;
    test::PeerWindow m_peer;
    std::unique_ptr<AppDelegate> m_delegate;
    // The keys the other window had when the test function began.
    int m_peerKeys = 0;

    LarkState *state() const { return m_delegate->state(); }
    WendlarkPanel *panel() const { return m_delegate->panel(); }
    ExpandedView *card() const { return panel()->findChild<ExpandedView *>(); }
    bool panelHasKeyboard() const { return QGuiApplication::focusWindow() == panel()->windowHandle(); }
    static QPoint centreOf(const QWidget *widget)
    {
        return widget->mapToGlobal(widget->rect().center());
    }
    // The questions on the screen now, as a user counts them.
    int shownSheets() const
    {
        int shown = 0;
        for (const LarkSheet *sheet : panel()->findChildren<LarkSheet *>())
            shown += sheet->isVisible() ? 1 : 0;
        return shown;
    }
    int shownWindows() const
    {
        int shown = 0;
        for (const QWidget *window : QApplication::topLevelWidgets())
            shown += window->isVisible() ? 1 : 0;
        return shown;
    }
    LarkSheet *sheet() const { return LarkSheet::openOver(card()); }

    bool typeLine(const QString &line) const
    {
        return server->type(line) && server->key(QStringLiteral("Return"));
    }

    void screenshot(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        QVERIFY(shot.copy(panel()->frameGeometry()).save(QStringLiteral(ARTIFACTS_DIR "/") + name));
    }

    // A new tab from the keyboard, running `sleep 600` as typed there.
    void openTabRunningSleep(TerminalSession *&tab)
    {
        const qsizetype before = state()->tabs().sessions().size();
        QVERIFY(server->key(QStringLiteral("ctrl+shift+t")));
        QTRY_COMPARE_WITH_TIMEOUT(state()->tabs().sessions().size(), before + 1, waitMs);
        tab = state()->tabs().activeSession();
        // The prompt is up: the shell reads what is typed from here on.
        QTRY_VERIFY2_WITH_TIMEOUT(test::screenText(tab).contains(QLatin1String("$ ")),
                                  qPrintable(test::screenText(tab)), waitMs);
        QVERIFY(typeLine(QStringLiteral("sleep 600")));
        // A new tab goes into the active tab's directory first; the line typed meanwhile is
        // echoed as it arrives, and the prompt that follows that way in can land inside it.
        const auto echoed = [tab] {
            return test::screenText(tab)
                .remove(QStringLiteral("$ "))
                .contains(QLatin1String("sleep 600"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(echoed(), qPrintable(test::screenText(tab)), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(tab->status(), SessionStatus::live, waitMs);
    }

    // Opens `question` the way a user does and answers it; the tab whose terminal should get the
    // next line typed.
    TerminalSession *askAndAnswer(Question question, TerminalSession *tab);

    // The line typed now shows in `target`'s terminal; the other window got no key at all.
    void nextLineLandsInTheTerminal(TerminalSession *target, const QString &line);

private slots:
    void initTestCase()
    {
        // As in the application: the splash closing is not the end of it.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        qputenv("WENDLARK_REDUCE_MOTION", "1");
        qputenv("SHELL", "/bin/sh");
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("ENV", "");
        qputenv("PS1", "$ ");
        // Beside the panel, which opens at the top left of the screen, where the pointer rests.
        QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), QRect(700, 100, 500, 400), waitMs));
        QVERIFY(server->moveTo(QPoint(200, 300)));
        const QString socket = m_dir.file(QStringLiteral("d.sock"));
        QVERIFY(m_daemon.start(socket, m_dir.file(QStringLiteral("d.log"))));
        LaunchOverrides overrides = test::ownLaunch(m_dir, socket);
        m_delegate = std::make_unique<AppDelegate>(overrides);
        m_delegate->applicationDidFinishLaunching();
        QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->splash() && panel()->isVisible(), waitMs);
        QVERIFY(QTest::qWaitForWindowExposed(panel(), waitMs));

        // The other application has the keyboard; pinning from the tray menu opens the panel,
        // which takes it.
        QVERIFY(server->activate(m_peer.id()));
        m_delegate->togglePinFromMenu();
        QTRY_VERIFY_WITH_TIMEOUT(state()->panel().isExpanded() && panelHasKeyboard(), waitMs);
    }

    // Each test starts with the panel holding the keyboard, as after a click into it.
    void init()
    {
        if (!state()->panel().isExpanded())
            m_delegate->togglePanel();
        QTRY_VERIFY_WITH_TIMEOUT(state()->panel().isExpanded(), waitMs);
        // Asked of the X server: the toolkit notes a window's loss of the keyboard a while later.
        const QByteArray panelID = QByteArray::number(panel()->winId());
        QVERIFY(server->xdotool({QStringLiteral("windowactivate"), QString::fromLatin1(panelID)}));
        QTRY_VERIFY_WITH_TIMEOUT(
            server->run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")})
                        .value_or(QByteArray())
                        .trimmed()
                    == panelID
                && panelHasKeyboard(),
            waitMs);
        QVERIFY(!sheet());
        m_peerKeys = m_peer.keyCount();
    }

    void afterEachQuestionTheKeyboardStaysWithTheTerminal_data()
    {
        QTest::addColumn<Question>("question");
        QTest::addColumn<QString>("line"); // typed once the question is answered
        QTest::newRow("close tab, confirmed with Return")
            << Question::closeConfirmed << QStringLiteral("echo after-closing");
        QTest::newRow("close tab, cancelled with Escape")
            << Question::closeCancelled << QStringLiteral("echo after-cancelling");
        QTest::newRow("delete note") << Question::deleteNote << QStringLiteral("echo after-deleting");
        QTest::newRow("coming soon") << Question::comingSoon << QStringLiteral("echo after-coming-soon");
        QTest::newRow("rename tab") << Question::rename << QStringLiteral("echo after-renaming");
    }

    void afterEachQuestionTheKeyboardStaysWithTheTerminal()
    {
        QFETCH(Question, question);
        QFETCH(QString, line);
        TerminalSession *tab = nullptr;
        openTabRunningSleep(tab);
        if (QTest::currentTestFailed())
            return;
        TerminalSession *target = askAndAnswer(question, tab);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(target);
        QCOMPARE(shownSheets(), 0);
        nextLineLandsInTheTerminal(target, line);
    }

    void tenCloseRequestsShowOneQuestion()
    {
        TerminalSession *tab = nullptr;
        openTabRunningSleep(tab);
        if (QTest::currentTestFailed())
            return;
        const QUuid id = tab->id();
        const int windows = shownWindows();
        QStringList presses{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        for (int i = 0; i < 10; ++i)
            presses << QStringLiteral("ctrl+shift+w");
        QVERIFY(server->xdotool(presses));
        // Tab moves the focus from "Close Tab" (the default) to "Cancel": once it has, every
        // press before it was handled.
        QVERIFY(server->key(QStringLiteral("Tab")));
        QTRY_VERIFY_WITH_TIMEOUT(
            sheet() && QApplication::focusWidget() == sheet()->button(QStringLiteral("Cancel")), waitMs);
        QCOMPARE(shownSheets(), 1);
        QCOMPARE(shownWindows(), windows); // none of its own either
        QCOMPARE(sheet()->title(), QStringLiteral("Close Tab?"));
        QVERIFY(state()->tabs().session(id));
        QTest::qWait(100); // drawn at most once per frame
        screenshot(QStringLiteral("sheet-close-tab.png"));

        // One Escape ends it: there is no second one behind it to take the next keys.
        QVERIFY(server->key(QStringLiteral("Escape")));
        QTRY_COMPARE_WITH_TIMEOUT(shownSheets(), 0, waitMs);
        QVERIFY(state()->tabs().session(id));
        nextLineLandsInTheTerminal(tab, QStringLiteral("echo after-ten-requests"));
    }

    // A question open when the panel collapses goes unanswered, and the keyboard goes back to
    // the application that had it before the panel took it.
    void collapsingDropsTheQuestionAndHandsTheKeyboardBack()
    {
        TerminalSession *tab = nullptr;
        openTabRunningSleep(tab);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(server->key(QStringLiteral("ctrl+shift+w")));
        QTRY_VERIFY_WITH_TIMEOUT(sheet(), waitMs);
        m_delegate->togglePanel(); // the tray menu's Show/Hide
        QTRY_VERIFY_WITH_TIMEOUT(!state()->panel().isExpanded(), waitMs);
        QCOMPARE(shownSheets(), 0);
        QVERIFY(state()->tabs().session(tab->id()));
        const QByteArray x = test::PeerWindow::keyLine(Qt::Key_X);
        const int before = m_peer.count(x);
        QVERIFY(server->key(QStringLiteral("x")));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(x), before + 1, waitMs);
    }

    // Started again (its tabs adopted from the daemon, as after a kill or a quit), the application
    // still knows what runs where: closing the tab running sleep asks, naming sleep, and Escape
    // keeps sleep running; the tab at its prompt closes at once. Last, since it restarts the
    // application every other test here runs in.
    void aRestartedApplicationAsksBeforeEndingWhatStillRuns()
    {
        TerminalSession *busy = nullptr;
        openTabRunningSleep(busy);
        if (QTest::currentTestFailed())
            return;
        const QUuid busyID = busy->id();
        const QUuid idleID = state()->tabs().sessions().first()->id();
        QVERIFY(idleID != busyID);
        QTRY_COMPARE_WITH_TIMEOUT(state()->tabs().session(idleID)->status(), SessionStatus::idle,
                                  waitMs);

        state()->tabs().saveSessionSnapshots();
        m_delegate.reset();
        m_delegate = std::make_unique<AppDelegate>(
            test::ownLaunch(m_dir, m_dir.file(QStringLiteral("d.sock"))));
        m_delegate->applicationDidFinishLaunching();
        QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->splash() && panel()->isVisible(), waitMs);
        init();
        if (QTest::currentTestFailed())
            return;
        busy = state()->tabs().session(busyID);
        QVERIFY(busy); // the same tab, by the id it had
        state()->tabs().switchToSession(busyID);
        QTRY_VERIFY_WITH_TIMEOUT(busy->processStarted() && busy->foregroundProgram() == u"sleep",
                                 waitMs);

        QVERIFY(server->key(QStringLiteral("ctrl+shift+w")));
        QTRY_VERIFY_WITH_TIMEOUT(sheet(), waitMs);
        QCOMPARE(sheet()->message(),
                 QStringLiteral("\"%1\" is still running sleep. Closing it will end sleep.")
                     .arg(busy->title()));
        QVERIFY(server->key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet(), waitMs);
        QVERIFY(state()->tabs().session(busyID));
        const auto listed = test::listSessionsAt(m_dir.file(QStringLiteral("d.sock")))
                                .value_or(QList<DaemonSessionInfo>{});
        QVERIFY(std::any_of(listed.cbegin(), listed.cend(), [&](const DaemonSessionInfo &info) {
            return info.id == busy->daemonSessionID() && info.alive && info.program == u"sleep";
        }));

        state()->tabs().switchToSession(idleID);
        QTRY_COMPARE_WITH_TIMEOUT(state()->tabs().session(idleID)->status(), SessionStatus::idle,
                                  waitMs);
        QVERIFY(server->key(QStringLiteral("ctrl+shift+w")));
        QTRY_VERIFY_WITH_TIMEOUT(!state()->tabs().session(idleID), waitMs);
        QVERIFY(!sheet());
        nextLineLandsInTheTerminal(state()->tabs().activeSession(),
                                   QStringLiteral("echo after-the-restart"));
    }

    void cleanupTestCase()
    {
        m_delegate.reset();
        m_daemon.stop();
        m_peer.stop();
    }
};

TerminalSession *tst_SheetsEndToEnd::askAndAnswer(Question question, TerminalSession *tab)
{
    const QUuid id = tab->id();
    switch (question) {
    case Question::closeConfirmed:
    case Question::closeCancelled: {
        const bool confirm = question == Question::closeConfirmed;
        [&] {
            QVERIFY(server->key(QStringLiteral("ctrl+shift+w")));
            QTRY_VERIFY_WITH_TIMEOUT(sheet(), waitMs);
            QCOMPARE(sheet()->title(), QStringLiteral("Close Tab?"));
            QVERIFY(state()->tabs().session(id)); // it asks first
            // From the keyboard, Return closes.
            QVERIFY(server->key(confirm ? QStringLiteral("Return") : QStringLiteral("Escape")));
            QTRY_VERIFY_WITH_TIMEOUT(!sheet(), waitMs);
            QCOMPARE(state()->tabs().session(id) == nullptr, confirm);
            }();
        return confirm ? state()->tabs().activeSession() : tab;
    }
    case Question::deleteNote:
        [&] {
            Note note;
            note.title = QStringLiteral("Old plan");
            state()->notesStore().setNotesList({note});
            QVERIFY(server->key(QStringLiteral("ctrl+shift+n")));
            QTRY_VERIFY_WITH_TIMEOUT(state()->tabs().notesTabActive(), waitMs);
            NoteMenuItem *item = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((item = card()->findChild<NoteMenuItem *>()) && item->isVisible(),
                                     waitMs);
            // The delete control shows under the pointer.
            QVERIFY(server->moveTo(centreOf(item)));
            auto *remove = item->findChild<QAbstractButton *>(QStringLiteral("noteDelete"));
            QTRY_VERIFY_WITH_TIMEOUT(remove->isVisible(), waitMs);
            QVERIFY(server->clickAt(centreOf(remove)));
            QTRY_VERIFY_WITH_TIMEOUT(sheet(), waitMs);
            QCOMPARE(sheet()->title(), QStringLiteral("Delete Note?"));
            QVERIFY(server->clickAt(centreOf(sheet()->button(QStringLiteral("Delete")))));
            QTRY_VERIFY_WITH_TIMEOUT(!sheet(), waitMs);
            QVERIFY(state()->notesStore().notes().isEmpty());
            // Back to the terminal from the keyboard.
            QVERIFY(server->key(QStringLiteral("ctrl+shift+n")));
            QTRY_VERIFY_WITH_TIMEOUT(!state()->tabs().notesTabActive(), waitMs);
            }();
        return tab;
    case Question::comingSoon:
        [&] {
            auto *row = card()->findChild<GitHubSignInView *>();
            QVERIFY(row && row->isVisible());
            QVERIFY(server->clickAt(centreOf(row)));
            QTRY_VERIFY_WITH_TIMEOUT(sheet(), waitMs);
            QCOMPARE(sheet()->title(), QStringLiteral("Coming Soon"));
            QVERIFY(server->key(QStringLiteral("Return")));
            QTRY_VERIFY_WITH_TIMEOUT(!sheet(), waitMs);
            }();
        return tab;
    case Question::rename:
        [&] {
            SidebarTabRow *row = nullptr;
            for (SidebarTabRow *candidate : card()->findChildren<SidebarTabRow *>()) {
                if (&candidate->session() == tab)
                    row = candidate;
            }
            QVERIFY(row && row->isVisible());
            QVERIFY(server->clickAt(centreOf(row), 3));
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), waitMs);
            // The menu's first row.
            QVERIFY(server->key(QStringLiteral("Down")));
            QVERIFY(server->key(QStringLiteral("Return")));
            QTRY_VERIFY_WITH_TIMEOUT(sheet() && QApplication::focusWidget() == sheet()->field(), waitMs);
            QCOMPARE(sheet()->title(), QStringLiteral("Rename Tab"));
            QTest::qWait(100); // drawn at most once per frame
            screenshot(QStringLiteral("sheet-rename-tab.png"));
            // The field holds the whole title, selected: typing replaces it.
            QVERIFY(typeLine(QStringLiteral("build box")));
            QTRY_VERIFY_WITH_TIMEOUT(!sheet(), waitMs);
            QCOMPARE(tab->title(), QStringLiteral("build box"));
            }();
        return tab;
    }
    return nullptr;
}

void tst_SheetsEndToEnd::nextLineLandsInTheTerminal(TerminalSession *target, const QString &line)
{
    // Typed once: a key that went astray is not typed again.
    QVERIFY(typeLine(line));
    QTRY_VERIFY2_WITH_TIMEOUT(test::screenText(target).contains(line),
                              qPrintable(test::screenText(target)), waitMs);
    QVERIFY(server->activate(m_peer.id()));
    const QByteArray marker = test::PeerWindow::keyLine(markerKey);
    const int markers = m_peer.count(marker);
    QVERIFY(server->key(QStringLiteral("F7")));
    QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(marker), markers + 1, waitMs);
    QCOMPARE(m_peer.keyCount(), m_peerKeys + 1);
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_SheetsEndToEnd>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_SheetsEndToEnd.moc"
