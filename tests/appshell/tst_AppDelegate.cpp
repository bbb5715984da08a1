// The application delegate in this process (offscreen): launch order, the tray menu, the tabs'
// status, the keyboard, and termination, with the real daemon on a socket of the test's own.

#include "access/PhoneAccess.h"
#include "DaemonProcess.h"
#include "ListeningPorts.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "ScreenText.h"
#include "shell/AppDelegate.h"
#include "shell/WendlarkPanel.h"
#include "state/LarkState.h"
#include "style/TrayGlyphTone.h"
#include "terminal/TerminalEngine.h"
#include "OwnLaunch.h"
#include "TestDirs.h"
#include "TestWaits.h"
#include "TimerMarker.h"
#include "views/controls/LarkSheet.h"
#include "views/frame/LaunchSplashView.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

// Notes the rows a menu draws, as its style is asked to draw them ("-" for a separator).
class DrawnMenuRows : public QProxyStyle {
public:
    mutable QStringList drawn;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (const auto *row = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            row && element == CE_MenuItem && row->menuItemType != QStyleOptionMenuItem::EmptyArea)
            drawn.append(row->menuItemType == QStyleOptionMenuItem::Separator ? QStringLiteral("-")
                                                                              : row->text);
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// The luminance of the tray glyph's opaque pixels, as the tray is handed them.
double glyphLuminance(const QSystemTrayIcon &item)
{
    const QImage glyph = item.icon().pixmap(22).toImage();
    double sum = 0;
    int count = 0;
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x) {
            const QColor c = QColor::fromRgba(glyph.pixel(x, y));
            if (c.alpha() == 255) {
                sum += TrayGlyphTone::relativeLuminance(c);
                ++count;
            }
        }
    }
    return count ? sum / count : -1;
}

} // namespace

class tst_AppDelegate : public QObject {
    Q_OBJECT

private:
    // Each test's own daemon, socket, settings and home, and a delegate launched on them.
    std::unique_ptr<test::TempDir> m_dir;
    std::unique_ptr<test::DaemonProcess> m_daemon;
    std::unique_ptr<AppDelegate> m_delegate;

    QString socketPath() const { return m_dir->file(QStringLiteral("d.sock")); }
    LarkState *state() const { return m_delegate->state(); }
    QWindow *panelWindow() const { return m_delegate->panel()->windowHandle(); }
    // The sheet open over the panel now, if any.
    LarkSheet *openSheet() const
    {
        return LarkSheet::openOver(m_delegate->panel()->findChild<ExpandedView *>());
    }
    QAction *menuAction(const QString &text) const
    {
        for (QAction *action : m_delegate->statusMenu()->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
    // Keys act only in a panel that is open and has the keyboard (openPanelWithItsShell).
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(panelWindow(), Qt::Key(key), modifiers);
    }
    int activeIndex() const
    {
        return int(state()->tabs().sessions().indexOf(state()->tabs().activeSession()));
    }
    // Exactly `count` tabs, the first one active.
    void keepTabs(int count)
    {
        while (state()->tabs().sessions().size() < count)
            state()->tabs().createSession();
        while (state()->tabs().sessions().size() > count)
            state()->tabs().closeSession(state()->tabs().sessions().last()->id());
        state()->tabs().switchToSession(state()->tabs().sessions().first()->id());
    }
    // What the active tab's terminal shows, rows joined.
    QString screenText() const
    {
        const TerminalEngine &engine = state()->tabs().activeSession()->engine();
        QString text;
        for (int row = 0; row < engine.rows(); ++row)
            text += engine.displayedRowText(row).trimmed() + QLatin1Char('\n');
        return text.trimmed();
    }

    // The application ends without closing its tabs (as a kill leaves them: saved as they were,
    // their shells running on in the daemon) and starts again on the same daemon and settings.
    void restartApplication()
    {
        state()->tabs().saveSessionSnapshots();
        if (m_delegate->splash())
            m_delegate->splash()->close();
        m_delegate.reset();
        m_delegate = std::make_unique<AppDelegate>(test::ownLaunch(*m_dir, socketPath()));
        m_delegate->applicationDidFinishLaunching();
    }

    // Pins the panel from the tray menu, as a user does, and waits until the active tab's shell
    // runs and its terminal has the keyboard.
    bool openPanelWithItsShell()
    {
        menuAction(QStringLiteral("Pin/Unpin Wendlark"))->trigger();
        TerminalSession *session = state()->tabs().activeSession();
        return session && QTest::qWaitFor([&] { return session->processStarted(); }, waitMs)
            && QTest::qWaitFor(
                   [&] {
            return QApplication::focusWidget() && QApplication::focusWidget() == shownView(session);
                   },
                   waitMs);
    }

private slots:
    void initTestCase()
    {
        qputenv("WENDLARK_REDUCE_MOTION", "1");
        // Shells without the user's start-up files: their run time is no business of these tests.
        qputenv("SHELL", "/bin/sh");
        qputenv("ENV", "");
    }

    // Every test launches its own delegate against a daemon of its own, with nothing stored.
    void init()
    {
        m_dir = std::make_unique<test::TempDir>();
        QVERIFY(m_dir->isValid());
        qputenv("HOME", m_dir->path().toLocal8Bit());
        qputenv("HISTFILE", ""); // no history written into a folder being removed
        m_daemon = std::make_unique<test::DaemonProcess>();
        QVERIFY(m_daemon->start(socketPath(), m_dir->file(QStringLiteral("d.log"))));
        LaunchOverrides overrides = test::ownLaunch(*m_dir, socketPath());
        m_delegate = std::make_unique<AppDelegate>(overrides);
        m_delegate->applicationDidFinishLaunching();
    }

    void cleanup()
    {
        // A splash still playing is a window of its own, which the delegate does not own.
        if (m_delegate && m_delegate->splash())
            m_delegate->splash()->close();
        m_delegate.reset();
        m_daemon.reset();
        m_dir.reset();
    }

    void launchShowsTheTrayItemAtOnceAndThePillAfterTheSplash()
    {
        QSystemTrayIcon *item = m_delegate->statusItem();
        QVERIFY(item);
        QCOMPARE(item->toolTip(), QStringLiteral("Wendlark"));
        QVERIFY(!item->icon().isNull());
        QStringList texts;
        for (const QAction *action : m_delegate->statusMenu()->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Show/Hide Wendlark"), QStringLiteral("Pin/Unpin Wendlark"),
                              QStringLiteral("-"), QStringLiteral("Quit Wendlark\tSuper+Q")}));

        QVERIFY(m_delegate->splash());
        QVERIFY(!m_delegate->panel()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->panel()->isVisible(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->splash(), waitMs);
        QCOMPARE(m_delegate->panel()->frame().size, QSizeF(9, 128));
        QVERIFY(!state()->panel().isExpanded());
    }

    // What the menu draws, row by row: the quit key named as the settings and the README name
    // it, in the menu's key column (after the tab).
    void theTrayMenuNamesTheQuitKeyAsTheSettingsDo()
    {
        QMenu *menu = m_delegate->statusMenu();
        DrawnMenuRows rows;
        menu->setStyle(&rows);
        menu->popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        (void)menu->grab();
        menu->close();
        menu->setStyle(nullptr);
        QCOMPARE(rows.drawn.mid(rows.drawn.size() - 4),
                 (QStringList{QStringLiteral("Show/Hide Wendlark"), QStringLiteral("Pin/Unpin Wendlark"),
                              QStringLiteral("-"), QStringLiteral("Quit Wendlark\tSuper+Q")}));
    }

    // The glyph is dark on the light theme's tray, and turns light as the theme turns dark (and
    // back).
    void theTrayGlyphFollowsTheTheme()
    {
        QSystemTrayIcon *item = m_delegate->statusItem();
        const QPalette light = QApplication::palette();
        QVERIFY(glyphLuminance(*item) < TrayGlyphTone::equalContrastLuminance);
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x202124));
        QApplication::setPalette(dark);
        const double onDark = glyphLuminance(*item);
        QApplication::setPalette(light);
        QVERIFY(onDark > TrayGlyphTone::equalContrastLuminance);
        QVERIFY(glyphLuminance(*item) < TrayGlyphTone::equalContrastLuminance);
    }

    void pinningFromTheMenuExpandsAndStartsTheTerminal()
    {
        menuAction(QStringLiteral("Pin/Unpin Wendlark"))->trigger();
        QVERIFY(state()->panel().isPinned());
        QVERIFY(state()->panel().isExpanded());
        QCOMPARE(m_delegate->panel()->frame().size, state()->panel().expandedSize());
        // Shown at full size, the terminal starts its daemon session.
        QTRY_VERIFY_WITH_TIMEOUT(state()->tabs().activeSession()->processStarted(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(state()->panel().isWindowActive(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget()
                                     && QApplication::focusWidget()
                                            == shownView(state()->tabs().activeSession()),
                                 waitMs);
    }

    void statusPoll()
    {
        TerminalSession *watched = state()->tabs().activeSession();
        TerminalSession *dead = state()->tabs().createSession();
        dead->terminate();
        state()->tabs().switchToSession(watched->id());
        watched->setAttnAcknowledged(true);
        // On the bottom row, where a program asks.
        const QByteArray prompt = "\x1b[2J\x1b[999;1HReplace the file? [y/n] ";
        for (TerminalSession *session : {watched, dead})
            session->engine().feed(prompt);

        QTRY_COMPARE_WITH_TIMEOUT(watched->status(), SessionStatus::attn, waitMs);
        QVERIFY(!watched->attnAcknowledged());
        // The same tick passed the dead tab by.
        QCOMPARE(dead->status(), SessionStatus::dead);

        watched->setAttnAcknowledged(true);
        watched->engine().feed("\x1b[2J\x1b[Hdone\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(watched->status() != SessionStatus::attn, waitMs);
        // Nothing was ever typed into it.
        QCOMPARE(watched->status(), SessionStatus::idle);
    }

    void keysWithoutSuperMarkTheActiveTabAndReachTheTerminal()
    {
        QVERIFY(openPanelWithItsShell());
        // The shell's prompt is up, so what the terminal echoes comes after it.
        QTRY_VERIFY_WITH_TIMEOUT(!screenText().isEmpty(), waitMs);
        TerminalSession *session = state()->tabs().activeSession();
        QVERIFY(!session->hasTyped());
        key(Qt::Key_A);
        QVERIFY(session->hasTyped());
        // A key at the prompt runs nothing: the tab is as idle as it was.
        QCOMPARE(session->status(), SessionStatus::idle);
        QTRY_VERIFY2_WITH_TIMEOUT(screenText().endsWith(QLatin1Char('a')), qPrintable(screenText()),
                                  waitMs);
    }

    void ctrlShiftKeysReachTheShellUnlessTheyAreShortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("shellGets");
        const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+Shift+Y is no shortcut")
            << int(Qt::Key_Y) << ctrlShift << QByteArray("\x19");
        QTest::newRow("Ctrl+Alt+Shift+T is no alias")
            << int(Qt::Key_T) << int(ctrlShift | Qt::AltModifier) << QByteArray("\x1b\x14");
        QTest::newRow("Ctrl+Shift+= zooms in") << int(Qt::Key_Plus) << ctrlShift << QByteArray();
    }

    // One rule says which keys are shortcuts, for the key monitor and the terminal alike: a
    // Ctrl+Shift key that no shortcut takes is typed into the shell and marks its tab, one that a
    // shortcut takes reaches neither.
    void ctrlShiftKeysReachTheShellUnlessTheyAreShortcuts()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, shellGets);
        QVERIFY(openPanelWithItsShell());
        QTRY_VERIFY_WITH_TIMEOUT(!screenText().isEmpty(), waitMs);
        TerminalSession *session = state()->tabs().activeSession();
        QSignalSpy sent(&session->engine(), &TerminalEngine::bytesForProgram);
        const auto typed = [&sent] {
            QByteArray bytes;
            for (const QList<QVariant> &arguments : std::as_const(sent)) {
                if (arguments.at(1).value<TerminalEngine::ProgramInput>()
                    == TerminalEngine::ProgramInput::typed)
                    bytes += arguments.at(0).toByteArray();
            }
            return bytes;
        };
        const double fontSize = state()->preferences().fontSize();

        this->key(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(session->hasTyped(), !shellGets.isEmpty());
        QCOMPARE(state()->preferences().fontSize() > fontSize, shellGets.isEmpty());
        // The marker comes after whatever the key typed.
        this->key(Qt::Key_A);
        QCOMPARE(typed(), shellGets + "a");
        QVERIFY(session->hasTyped());
    }

    void newTabStopsAtTheLimit()
    {
        QVERIFY(openPanelWithItsShell());
        keepTabs(1);
        key(Qt::Key_T, Qt::MetaModifier);
        QCOMPARE(state()->tabs().sessions().size(), 2);
        while (state()->tabs().sessions().size() < TabList::maxTabs - 1)
            state()->tabs().createSession();
        key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(state()->tabs().sessions().size(), TabList::maxTabs);
        key(Qt::Key_T, Qt::MetaModifier);
        QCOMPARE(state()->tabs().sessions().size(), TabList::maxTabs);
    }

    void tabSwitching_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QList<int>>("activeAfterEachPress");

        using M = Qt::KeyboardModifiers;
        QTest::newRow("Super+Shift+] wraps around")
            << int(Qt::Key_BraceRight) << M(Qt::MetaModifier | Qt::ShiftModifier) << QList<int>{1, 0, 1};
        QTest::newRow("Super+Shift+[ wraps around")
            << int(Qt::Key_BraceLeft) << M(Qt::MetaModifier | Qt::ShiftModifier) << QList<int>{1, 0, 1};
        QTest::newRow("Ctrl+Shift+E stands for Super+E: next")
            << int(Qt::Key_E) << M(Qt::ControlModifier | Qt::ShiftModifier) << QList<int>{1, 0};
        // Super+[ has no row of its own, so the alias's Shift serves Super+Shift+[.
        QTest::newRow("Ctrl+Shift+[ stands for Super+Shift+[")
            << int(Qt::Key_BraceLeft) << M(Qt::ControlModifier | Qt::ShiftModifier) << QList<int>{1, 0};
        QTest::newRow("Super+[ without Shift is no shortcut")
            << int(Qt::Key_BracketLeft) << M(Qt::MetaModifier) << QList<int>{0, 0};
        QTest::newRow("Super+2 selects the second tab")
            << int(Qt::Key_2) << M(Qt::MetaModifier) << QList<int>{1, 1};
        QTest::newRow("Super+3 with two tabs changes nothing")
            << int(Qt::Key_3) << M(Qt::MetaModifier) << QList<int>{0};
        QTest::newRow("Super+E next") << int(Qt::Key_E) << M(Qt::MetaModifier) << QList<int>{1, 0};
    }

    void tabSwitching()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QList<int>, activeAfterEachPress);
        QVERIFY(openPanelWithItsShell());

        keepTabs(2);
        QList<int> seen;
        for (qsizetype i = 0; i < activeAfterEachPress.size(); ++i) {
            this->key(key, modifiers);
            seen.append(activeIndex());
        }
        QCOMPARE(seen, activeAfterEachPress);
    }

    void closeTab_data()
    {
        QTest::addColumn<QString>("command"); // typed into the tab's shell first; none: at its prompt
        QTest::addColumn<bool>("restarted"); // the application started again before the close
        QTest::addColumn<int>("answer"); // the key that answers the sheet; 0: no sheet expected
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closed");

        const QString sleeping = QStringLiteral(
            "\"<b>build</b>\" is still running sleep. Closing it will end sleep.");
        QTest::newRow("at its prompt: closed at once") << QString() << false << 0 << QString() << true;
        QTest::newRow("at its prompt after a restart: closed at once")
            << QString() << true << 0 << QString() << true;
        QTest::newRow("sleep, cancelled with Escape")
            << "sleep 1000" << false << int(Qt::Key_Escape) << sleeping << false;
        QTest::newRow("sleep after a restart, cancelled with Escape")
            << "sleep 1000" << true << int(Qt::Key_Escape) << sleeping << false;
        QTest::newRow("the shell's own question, closed with Return")
            << "printf 'Replace the file? [y/n] '; read answer" << false << int(Qt::Key_Return)
            << QStringLiteral(
                   "\"<b>build</b>\" is waiting on you. Closing it will end the process without saving.")
            << true;
    }

    // Whether closing asks, and what it names, come from what the daemon says runs in the tab, so
    // a tab adopted after a restart asks as the tab it was did; a tab at its prompt never asks.
    void closeTab()
    {
        QFETCH(QString, command);
        QFETCH(bool, restarted);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(bool, closed);

        if (!state()->panel().isExpanded())
            QVERIFY(openPanelWithItsShell());
        keepTabs(2);
        TerminalSession *second = state()->tabs().sessions().at(1);
        state()->tabs().switchToSession(second->id());
        second->setTitle(QStringLiteral("<b>build</b>"));
        second->setIsCustomTitle(true);
        QTRY_VERIFY_WITH_TIMEOUT(second->processStarted() && !screenText().isEmpty(), waitMs);
        const QUuid id = second->id();
        const auto settled = [&](TerminalSession *tab) {
            if (command.startsWith(u"sleep"))
                return tab->foregroundProgram() == u"sleep" && tab->status() == SessionStatus::live;
            if (!command.isEmpty())
                return tab->status() == SessionStatus::attn;
            return tab->status() == SessionStatus::idle;
        };
        if (!command.isEmpty())
            second->send(command + u'\r');
        QTRY_VERIFY_WITH_TIMEOUT(settled(second), waitMs);
        if (restarted) {
            restartApplication();
            if (!state()->panel().isExpanded())
                menuAction(QStringLiteral("Pin/Unpin Wendlark"))->trigger();
            second = state()->tabs().session(id);
            QVERIFY(second); // the same tab, by the id it had
            state()->tabs().switchToSession(id);
            QTRY_VERIFY_WITH_TIMEOUT(second->processStarted() && settled(second), waitMs);
            // Keys reach only an open panel that holds the keyboard.
            QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == panelWindow(), waitMs);
        }

        QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::MetaModifier);
        QCoreApplication::sendEvent(panelWindow(), &press);
        if (!answer) {
            QVERIFY(!openSheet());
            QCOMPARE(state()->tabs().session(id) == nullptr, closed);
            return;
        }
        LarkSheet *sheet = openSheet();
        QVERIFY(sheet);
        QVERIFY(state()->tabs().session(id)); // it asks first
        QCOMPARE(sheet->title(), QStringLiteral("Close Tab?"));
        QCOMPARE(sheet->message(), message);
        QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("larkSheetMessage"))->textFormat(),
                 Qt::PlainText);
        QStringList buttons;
        for (QAbstractButton *button : sheet->buttons())
            buttons.append(button->text());
        QCOMPARE(buttons, (QStringList{QStringLiteral("Close Tab"), QStringLiteral("Cancel")}));
        // Asked again while it is open, the same sheet stays the only one.
        for (int again = 0; again < 3; ++again) {
            QKeyEvent more(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
            QCoreApplication::sendEvent(panelWindow(), &more);
        }
        QCOMPARE(openSheet(), sheet);
        QCOMPARE(m_delegate->panel()->findChildren<LarkSheet *>().size(), 1);

        key(answer);
        QVERIFY(!openSheet());
        QCOMPARE(state()->tabs().session(id) == nullptr, closed);
        if (closed)
            return;
        // Cancelled: the program still runs in the daemon.
        const auto listed = test::listSessionsAt(socketPath()).value_or(QList<DaemonSessionInfo>{});
        QVERIFY(std::any_of(listed.cbegin(), listed.cend(), [&](const DaemonSessionInfo &info) {
            return info.id == second->daemonSessionID() && info.alive && info.program == u"sleep";
        }));
    }

    // The sheet holds the keyboard inside the panel: keys go to it, not to the shell, and once it
    // is answered the terminal has the keyboard again; a collapse drops it unanswered.
    void aSheetHoldsTheKeyboardAndGivesItBackToTheTerminal()
    {
        QVERIFY(openPanelWithItsShell());
        QTRY_VERIFY_WITH_TIMEOUT(!screenText().isEmpty(), waitMs);
        TerminalSession *session = state()->tabs().activeSession();
        // A program at work: closing asks first.
        session->send(QStringLiteral("sleep 1000\r"));
        QTRY_COMPARE_WITH_TIMEOUT(session->foregroundProgram(), QStringLiteral("sleep"), waitMs);
        key(Qt::Key_W, Qt::MetaModifier);
        LarkSheet *sheet = openSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isAncestorOf(QApplication::focusWidget()));
        key(Qt::Key_Q);
        key(Qt::Key_Escape);
        QVERIFY(!openSheet());
        QCOMPARE(QApplication::focusWidget(), shownView(session));
        // The terminal echoes what reaches it while sleep runs.
        key(Qt::Key_Z);
        QTRY_VERIFY2_WITH_TIMEOUT(screenText().endsWith(QLatin1String("sleep 1000\nz")),
                                  qPrintable(screenText()), waitMs);

        key(Qt::Key_W, Qt::MetaModifier);
        QVERIFY(openSheet());
        m_delegate->togglePanel();
        QVERIFY(!openSheet());
        QVERIFY(state()->tabs().session(session->id()));
        QCOMPARE(m_delegate->panel()->focusWidget(), shownView(session));
    }

    // Shift with the page keys moves the scrollback and types nothing; a full-screen program gets
    // them, and the wheel there sends it cursor keys when it does not read the mouse.
    void pageKeysAndTheWheelScrollWhereUsersExpect()
    {
        QVERIFY(openPanelWithItsShell());
        TerminalSession *session = state()->tabs().activeSession();
        TerminalEngine &engine = session->engine();
        session->send(QStringLiteral("seq 1 300\r"));
        QTRY_VERIFY2_WITH_TIMEOUT(screenText().contains(QLatin1String("\n300\n")),
                                  qPrintable(screenText()), waitMs);

        key(Qt::Key_PageUp, Qt::ShiftModifier);
        QCOMPARE(engine.scrollOffset(), engine.rows());
        key(Qt::Key_Home, Qt::ShiftModifier);
        QVERIFY(screenText().startsWith(QLatin1String("$ seq 1 300\n1\n"))
                || engine.scrollPosition() == 0.0);
        key(Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(engine.scrollOffset(), 0);
        // Nothing reached the shell: the next line runs as typed.
        session->send(QStringLiteral("echo next$((6*7))\r"));
        QTRY_VERIFY2_WITH_TIMEOUT(screenText().contains(QLatin1String("\nnext42")),
                                  qPrintable(screenText()), waitMs);

        // A full-screen program without the mouse: cat shows what it receives.
        session->send(QStringLiteral("printf '\\033[?1049h'; cat -v\r"));
        QTRY_VERIFY_WITH_TIMEOUT(engine.isAlternateScreen(), waitMs);
        key(Qt::Key_PageUp, Qt::ShiftModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(screenText().contains(QLatin1String("^[[5;2~")),
                                  qPrintable(screenText()), waitMs);
        WendlarkTerminalView *view = shownView(session);
        QVERIFY(view);
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent notch(at, view->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &notch);
        key(Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(screenText().contains(QLatin1String("^[[5;2~^[[A^[[A^[[A")),
                                  qPrintable(screenText()), waitMs);
        key(Qt::Key_C, Qt::ControlModifier);
    }

    void findAndClear()
    {
        QVERIFY(openPanelWithItsShell());
        keepTabs(1);
        key(Qt::Key_F, Qt::MetaModifier);
        QVERIFY(state()->panel().findVisible());
        state()->panel().setFindQuery(QStringLiteral("needle"));
        key(Qt::Key_F, Qt::MetaModifier);
        QVERIFY(!state()->panel().findVisible());
        QVERIFY(state()->panel().findQuery().isEmpty());

        state()->tabs().activeSession()->engine().feed("\r\nsome text on the screen");
        QVERIFY(screenText().contains(QLatin1String("some text")));
        key(Qt::Key_K, Qt::MetaModifier);
        QCOMPARE(screenText(), QString());
    }

    // A prompt that a program prints after a quiet spell turns its tab to attn, the output from
    // the daemon being the only thing that happens: no poll runs to find it.
    void aPromptAfterAQuietSpellTurnsItsTabToAttn()
    {
        if (!state()->panel().isExpanded())
            QVERIFY(openPanelWithItsShell());
        keepTabs(1);
        TerminalSession *session = state()->tabs().activeSession();
        QTRY_VERIFY_WITH_TIMEOUT(session->processStarted(), waitMs);

        const QString go = m_dir->file(QStringLiteral("go"));
        const QString script = m_dir->file(QStringLiteral("ask.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("while [ ! -e '" + go.toLocal8Bit()
                   + "' ]; do sleep 0.05; done\n"
                     "printf '\\033[2J\\033[999;1HReplace the file? [y/n] '\nread answer\n");
        file.close();
        // A fresh line: what earlier keys left on it goes.
        QTest::keyClick(&viewOf(session), Qt::Key_U, Qt::ControlModifier);
        QTest::keyClicks(&viewOf(session), QStringLiteral("sh ") + script);
        QTest::keyClick(&viewOf(session), Qt::Key_Return);

        // The shell's echo of the line is the last output before the program speaks; past the
        // tab's reading of it and the interval after, which a marker timer started now outlasts,
        // nothing runs until the program speaks.
        QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(QLatin1String("ask.sh")), waitMs);
        QVERIFY(test::waitForTimerMarker(2 * TerminalSession::statusIntervalMs));
        QVERIFY(session->status() != SessionStatus::attn);
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::attn, waitMs);
        QTest::keyClick(&viewOf(session), Qt::Key_C, Qt::ControlModifier);
    }

    // A new install: the launch leaves the phone server off until the user switches it on.
    void phoneServerStartsAtTheSwitchAndTerminationStopsIt()
    {
        // Queued after the launch's own start of the server, so it runs once that has had its turn.
        bool launchDone = false;
        QTimer::singleShot(0, [&] { launchDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(launchDone, waitMs);
        QCOMPARE(state()->phoneAccess().remotePort(), 0);
        QCOMPARE(test::listeningTcpPorts(QCoreApplication::applicationPid()), QList<quint16>());
        QVERIFY(
            !QSettings(m_dir->file(QStringLiteral("config/Wendlark/Wendlark.ini")), QSettings::IniFormat)
                 .contains(QStringLiteral("Wendlark.remoteToken")));

        state()->phoneAccess().setPhoneOnNetwork(true);
        QTRY_VERIFY_WITH_TIMEOUT(state()->phoneAccess().remotePort() > 0, waitMs);
        QCOMPARE(test::listeningTcpPorts(QCoreApplication::applicationPid()),
                 QList<quint16>{quint16(state()->phoneAccess().remotePort())});
        const quint16 port = quint16(state()->phoneAccess().remotePort());
        const auto accepts = [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            return probe.waitForConnected(waitMs);
        };
        QVERIFY(accepts());
        QSettings stored(m_dir->file(QStringLiteral("config/Wendlark/Wendlark.ini")),
                         QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Wendlark.remoteToken")).toString().size(), 22);

        m_delegate->applicationWillTerminate();
        QCOMPARE(state()->phoneAccess().remotePort(), 0);
        QVERIFY(!accepts());
    }

    void terminationSavesAndLeavesTheSessionsInTheDaemon()
    {
        QVERIFY(openPanelWithItsShell());
        const double zoomed = state()->preferences().fontSize() + PreferencesStore::fontSizeStep;
        key(Qt::Key_Equal, Qt::MetaModifier);
        QCOMPARE(state()->preferences().fontSize(), zoomed);
        test::DaemonConnection connection;
        QVERIFY(connection.connect(socketPath()));
        const auto before = connection.list();
        QVERIFY(before && !before->isEmpty());

        m_delegate->applicationWillTerminate();
        for (const TerminalSession *session : state()->tabs().sessions())
            QVERIFY(!session->daemonClient());

        QSettings stored(m_dir->file(QStringLiteral("config/Wendlark/Wendlark.ini")),
                         QSettings::IniFormat);
        const QJsonObject settings = QJsonDocument::fromJson(
                                         stored.value(QStringLiteral("Wendlark.Settings")).toByteArray())
                                         .object();
        QCOMPARE(settings.value(QStringLiteral("fontSize")).toDouble(), zoomed);
        const QJsonDocument snapshots = QJsonDocument::fromJson(
            stored.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray());
        QCOMPARE(snapshots.array().size(), state()->tabs().sessions().size());

        // The shells keep running in the daemon.
        const auto after = connection.list();
        QVERIFY(after);
        QCOMPARE(after->size(), before->size());
        for (const DaemonSessionInfo &info : *after)
            QVERIFY(info.alive);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    tst_AppDelegate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AppDelegate.moc"
