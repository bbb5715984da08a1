// New tabs and what a restart keeps: where a new tab starts, the names new tabs take, and the
// pin and the notes tab kept for the next start. The directory cases run the real daemon.

#include "DaemonProcess.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "ScreenText.h"
#include "StateFixture.h"
#include "TestWaits.h"
#include "views/terminal/TerminalSessionView.h"

#include <QSet>
#include <QUrl>
#include <QTest>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;
using NotesTab = PreferencesStore::NotesTabState;

namespace {

using wendlark::test::waitMs;
using namespace Qt::StringLiterals;

} // namespace

class tst_NewTabs : public QObject {
    Q_OBJECT

private slots:
    void init() { usePlainShell(); }

    // The active tab is in /etc: a new tab (the keys', the button's or a phone's) starts there
    // while the setting is on, as it is by default, and in the home folder when it is off; the
    // setting itself is kept. A shell that reports its directory as a percent-encoded file:
    // address (a space, a non-ASCII letter) names the folder it is in, and the new tab starts
    // there too.
    void aNewTabStartsInTheActiveTabsDirectory_data()
    {
        QTest::addColumn<std::optional<bool>>("stored");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("host"); // the report's host; none: the shell reports nothing
        QTest::newRow("on by default") << std::optional<bool>() << "/etc" << QString();
        QTest::newRow("on") << std::optional<bool>(true) << "/etc" << QString();
        QTest::newRow("off") << std::optional<bool>(false) << "home" << QString();
        QTest::newRow("reported as file://localhost/.../my%20dir/%C3%9Cber")
            << std::optional<bool>() << u"my dir/\u00dcber"_s << u"localhost"_s;
        QTest::newRow("reported as file:///.../my%20dir/%C3%9Cber")
            << std::optional<bool>() << u"my dir/\u00dcber"_s << u""_s;
    }

    void aNewTabStartsInTheActiveTabsDirectory()
    {
        QFETCH(std::optional<bool>, stored);
        QFETCH(QString, expected);
        QFETCH(QString, host);
        StateFixture f;
        const QString home = f.dir.file(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        qputenv("HOME", home.toLocal8Bit());
        if (stored)
            f.settings->setValue(QStringLiteral("Wendlark.newTabsInActiveDirectory"), *stored);
        DaemonProcess daemon;
        f.socketPath = f.dir.file(QStringLiteral("d.sock"));
        QVERIFY(daemon.start(f.socketPath));
        auto state = f.make();
        QCOMPARE(state->preferences().newTabsInActiveDirectory(), stored.value_or(true));

        TerminalSession *first = state->tabs().sessions().first();
        TerminalSessionView firstView(first);
        firstView.resize(640, 400);
        firstView.show();
        QTRY_VERIFY_WITH_TIMEOUT(first->daemonClient() && first->daemonSessionID(), waitMs);
        if (host.isNull()) {
            first->send(QStringLiteral("cd /etc\r"));
            QTRY_COMPARE_WITH_TIMEOUT(first->currentDirectory(), std::optional<QString>("/etc"), waitMs);
        } else {
            expected = f.dir.file(expected);
            QVERIFY(QDir().mkpath(expected));
            // ASCII alone, as such a shell hook prints it; %b reads the escapes, not the percents.
            const QString address = u"file://"_s + host
                                  + QString::fromLatin1(QUrl::toPercentEncoding(expected, "/"));
            first->send(u"printf '%b' '\\033]7;%1\\007'\r"_s.arg(address));
            QTRY_COMPARE_WITH_TIMEOUT(first->currentDirectory(), std::optional<QString>(expected),
                                      waitMs);
            QCOMPARE(first->title(), u"\u00dcber"_s);
        }

        TerminalSession *made = state->tabs().createSession();
        TerminalSessionView madeView(made);
        madeView.resize(640, 400);
        madeView.show();
        QTRY_VERIFY_WITH_TIMEOUT(made->daemonClient() && made->daemonSessionID(), waitMs);
        // The typed line reads "at:%s:", so only the shell's answer holds the directory.
        made->send(QStringLiteral("printf 'at:%s:\\n' \"$PWD\"\r"));
        const QString where = expected == QLatin1String("home") ? home : expected;
        QTRY_VERIFY2_WITH_TIMEOUT(screenText(made).contains(QStringLiteral("at:") + where + u':'),
                                  qPrintable(screenText(made)), waitMs);

        state->preferences().setNewTabsInActiveDirectory(!stored.value_or(true));
        state->preferences().writeNow();
        QCOMPARE(QSettings(f.settings->fileName(), QSettings::IniFormat)
                     .value(QStringLiteral("Wendlark.newTabsInActiveDirectory"))
                     .toBool(),
                 !stored.value_or(true));
        for (TerminalSession *tab : state->tabs().sessions())
            tab->disconnectFromDaemon();
    }

    // A new tab's name is its own: a name that another tab has (one restored from an earlier run,
    // or named by hand) takes the next free number.
    void newTabNamesAreUnique_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "Terminal 3" << QStringList{"Terminal 1", "Terminal 2"} << "Terminal 3";
        QTest::newRow("taken") << "Terminal 10" << QStringList{"Terminal 10"} << "Terminal 11";
        QTest::newRow("the next ones taken too")
            << "Terminal 2" << QStringList{"Terminal 2", "Terminal 3", "Terminal 5"} << "Terminal 4";
        QTest::newRow("no number") << "build" << QStringList{"build"} << "build 2";
    }

    void newTabNamesAreUnique()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, taken);
        QTEST(TabList::unusedTitle(title, taken), "expected");
    }

    // The tabs a start brings back keep their names, and the tabs made after them never repeat
    // one: the case of a phone's "Terminal 2" beside a restored "Terminal 2".
    void tabsMadeAfterARestoreHaveNamesOfTheirOwn()
    {
        StateFixture f;
        f.store(QStringLiteral("Wendlark.sessionSnapshots"),
                R"([{"title":"Terminal 2"},{"title":"Terminal 3"}])");
        auto state = f.make();
        QCOMPARE(state->tabs().sessions().size(), 2);
        for (int i = 0; i < 3; ++i)
            state->tabs().createSession();
        QStringList titles;
        for (const TerminalSession *tab : state->tabs().sessions())
            titles.append(tab->title());
        QCOMPARE(QSet<QString>(titles.cbegin(), titles.cend()).size(), titles.size());
        QCOMPARE(titles.mid(0, 2), (QStringList{"Terminal 2", "Terminal 3"}));
    }

    // The pin and the notes tab as one run leaves them are what the next start finds.
    void pinAndNotesTabAreKeptForTheNextStart_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<NotesTab>("notes");
        QTest::newRow("pinned, notes shown") << true << NotesTab::shown;
        QTest::newRow("notes open behind a terminal") << false << NotesTab::open;
        QTest::newRow("neither") << false << NotesTab::closed;
    }

    void pinAndNotesTabAreKeptForTheNextStart()
    {
        QFETCH(bool, pinned);
        QFETCH(NotesTab, notes);
        StateFixture f;
        {
            auto state = f.make();
            // Opened and closed again first: the last state is the one kept.
            state->tabs().openNotesTab();
            state->panel().setIsExpanded(true);
            state->panel().setIsPinned(true);
            state->panel().setIsPinned(pinned);
            if (notes == NotesTab::closed)
                state->tabs().closeNotesTab();
            else if (notes == NotesTab::open)
                state->tabs().switchToSession(state->tabs().sessions().first()->id());
            state->preferences().writeNow();
        }
        QSettings onDisk(f.settings->fileName(), QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("Wendlark.panelPinned")).toBool(), pinned);
        auto next = f.make();
        QCOMPARE(next->tabs().notesTabOpen(), notes != NotesTab::closed);
        QCOMPARE(next->tabs().notesTabActive(), notes == NotesTab::shown);
        // The panel store takes its pin back; the state starts collapsed, and the start that
        // finds it pinned opens it.
        QCOMPARE(next->panel().isPinned(), pinned);
        QVERIFY(!next->panel().isExpanded());
    }
};

QTEST_MAIN(tst_NewTabs)
#include "tst_NewTabs.moc"
