#include "DaemonProcess.h"
#include "models/ShellLine.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "RecordingProxy.h"
#include "services/DaemonClient.h"
#include "services/DaemonLauncher.h"
#include "terminal/TerminalEngine.h"
#include "models/TerminalPalette.h"
#include "TestDirs.h"
#include "views/terminal/TerminalSessionView.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

// Tabs against the real daemon, with a recording proxy between them so each test can check the
// exact requests a tab sends.
class tst_TerminalSession : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newTabCreatesThenResizesAndRunsAShell_data();
    void newTabCreatesThenResizesAndRunsAShell();
    void startsWithoutAViewAtItsSize_data();
    void startsWithoutAViewAtItsSize();
    void adoptionOverAFreshConnectionSendsNothing();
    void handedOverClientResizesAndReceivesOutput();
    void restartReusesTheIdAndIsNotKilledByItsPredecessor();
    void closedByAnotherClientShowsDeadAndItsRestartStaysAlive();
    void closeSendsCloseAndQuitLeavesTheShell();
    void directoryRestoreIsQuotedAndDelayed();
    void keysTypedBeforeTheRestoreFollowIt();
    void titleAndDirectoryReports();
    void theDaemonReportsTheDirectoryUnlessTheShellDoes();
    void restartReturnsToTheLastDirectory_data();
    void restartReturnsToTheLastDirectory();
    void aLostConnectionComesBackToTheShellAsItWas_data();
    void aLostConnectionComesBackToTheShellAsItWas();
    void aDirectoryItCannotReturnToIsSaidAndTheShellStaysHome_data();
    void aDirectoryItCannotReturnToIsSaidAndTheShellStaysHome();
    void outputIsCountedAndKeepsItsColoursAcrossAppearances();
    void aReaderScrolledBackStaysWhereTheyAre();
    void retriesUntilTheLauncherStartedTheDaemon();
    void lostDaemonShowsDead();
    void unreachableDaemonIsLoggedOnceWithItsReason();

private:
    std::unique_ptr<TerminalSession> makeSession(std::optional<QString> adoptId = std::nullopt,
                                                 Appearance appearance = Appearance::dark,
                                                 TerminalGridSize gridSize = {});
    static QString screenText(TerminalSession &session);
    static QStringList screenLines(TerminalSession &session);
    static bool screenContains(TerminalSession &session, const QString &needle);
    // What the daemon has logged so far.
    QByteArray daemonLog() const;
    // The session_input requests sent for `session`.
    int inputsOf(const TerminalSession &session) const;

    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<DaemonProcess> m_daemon;
    std::unique_ptr<RecordingProxy> m_proxy;
    QString m_daemonSocket;
    QString m_proxySocket;
};

void tst_TerminalSession::init()
{
    m_dir = std::make_unique<TempDir>();
    m_daemonSocket = m_dir->file(QStringLiteral("d.sock"));
    m_proxySocket = m_dir->file(QStringLiteral("p.sock"));
    m_daemon = std::make_unique<DaemonProcess>();
    QVERIFY(m_daemon->start(m_daemonSocket, m_dir->file(QStringLiteral("d.log"))));
    m_proxy = std::make_unique<RecordingProxy>();
    QVERIFY(m_proxy->listen(m_proxySocket, m_daemonSocket));
    // The shells start in a folder of the test, with a plain prompt.
    qputenv("HOME", m_dir->path().toLocal8Bit());
    usePlainShell();
}

void tst_TerminalSession::cleanup()
{
    m_proxy.reset();
    m_daemon.reset();
    m_dir.reset();
}

std::unique_ptr<TerminalSession> tst_TerminalSession::makeSession(std::optional<QString> adoptId,
                                                                  Appearance appearance,
                                                                  TerminalGridSize gridSize)
{
    TerminalSession::Options options;
    options.gridSize = gridSize;
    options.index = 1;
    options.font = TerminalSession::resolveFont(QStringLiteral("DejaVu Sans Mono"), 13);
    options.appearance = appearance;
    options.existingDaemonSessionID = adoptId;
    options.endpoint = {m_proxySocket, nullptr};
    return std::make_unique<TerminalSession>(options);
}

QString tst_TerminalSession::screenText(TerminalSession &session)
{
    const TerminalEngine &engine = session.engine();
    QStringList rows;
    for (int row = 0; row < engine.rows(); ++row)
        rows.append(engine.displayedRowText(row));
    return rows.join(QLatin1Char('\n'));
}

QStringList tst_TerminalSession::screenLines(TerminalSession &session)
{
    QStringList lines;
    for (const QString &line : screenText(session).split(QLatin1Char('\n')))
        lines.append(line.trimmed());
    return lines;
}

bool tst_TerminalSession::screenContains(TerminalSession &session, const QString &needle)
{
    return screenText(session).contains(needle);
}

QByteArray tst_TerminalSession::daemonLog() const
{
    QFile log(m_dir->file(QStringLiteral("d.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

int tst_TerminalSession::inputsOf(const TerminalSession &session) const
{
    int inputs = 0;
    for (const auto &record : m_proxy->records())
        inputs += record.message.type == "session_input" && record.message.id == session.idText();
    return inputs;
}

void tst_TerminalSession::newTabCreatesThenResizesAndRunsAShell_data()
{
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<QString>("colorfgbg");
    // The app's own native-panel choice stays with the app; a user's own reaches the shell.
    QTest::addColumn<QByteArray>("shellIntegration");
    QTest::addColumn<QString>("shellGets");
    QTest::newRow("dark, the app's shell integration")
        << Appearance::dark << "15;0" << QByteArray("wendlark-layer-shell;xdg-shell") << QString();
    QTest::newRow("light, the user's shell integration")
        << Appearance::light << "0;15" << QByteArray("xdg-shell") << QStringLiteral("xdg-shell");
}

void tst_TerminalSession::newTabCreatesThenResizesAndRunsAShell()
{
    QFETCH(Appearance, appearance);
    QFETCH(QString, colorfgbg);
    QFETCH(QByteArray, shellIntegration);
    QFETCH(QString, shellGets);
    qputenv("QT_WAYLAND_SHELL_INTEGRATION", shellIntegration);
    const auto restore = qScopeGuard([] { qunsetenv("QT_WAYLAND_SHELL_INTEGRATION"); });
    auto session = makeSession(std::nullopt, appearance);
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    QTRY_COMPARE(m_proxy->types().mid(0, 2), (QStringList{"create_session", "resize_session"}));
    const ClientMessage create = m_proxy->messages().at(0);
    QCOMPARE(create.id.value(), session->idText());
    QCOMPARE(create.env->value("COLORFGBG"), colorfgbg);
    QCOMPARE(create.env->value("TERM"), QStringLiteral("xterm-256color"));
    QCOMPARE(create.env->value("COLORTERM"), QStringLiteral("truecolor"));
    QCOMPARE(create.env->value("HOME"), m_dir->path());
    QCOMPARE(create.env->value("QT_WAYLAND_SHELL_INTEGRATION"), shellGets);
    const ClientMessage resize = m_proxy->messages().at(1);
    QCOMPARE(resize.id.value(), session->idText());
    QCOMPARE(resize.cols.value(), qint64(session->engine().columns()));
    QCOMPARE(resize.rows.value(), qint64(session->engine().rows()));
    QVERIFY(session->isAlive());
    QCOMPARE(session->status(), SessionStatus::idle);

    // The shell's prompt first, so the command's output stands on a line of its own.
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("$")), 10000);
    session->send(QStringLiteral("printf 'h''i\\n'\r"));
    QTRY_VERIFY2_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("hi")),
                              qPrintable(screenText(*session)), 10000);
    QVERIFY(m_proxy->types().contains(QStringLiteral("session_input")));
}

void tst_TerminalSession::startsWithoutAViewAtItsSize_data()
{
    QTest::addColumn<QSize>("given");
    QTest::addColumn<QSize>("started");
    QTest::newRow("as given") << QSize(120, 40) << QSize(120, 40);
    QTest::newRow("too narrow and low") << QSize(10, 3) << QSize(20, 5);
    QTest::newRow("too low") << QSize(90, 1) << QSize(90, 5);
}

// The tab's shell runs from its start, at the tab's own size, with no view anywhere; a view not
// yet laid out leaves that size alone.
void tst_TerminalSession::startsWithoutAViewAtItsSize()
{
    QFETCH(QSize, given);
    QFETCH(QSize, started);
    TerminalSession::Options options;
    options.gridSize = {given.width(), given.height()};
    options.endpoint = {m_proxySocket, nullptr};
    TerminalSession session(options);
    // Typed before the start: neither sent nor counted as typed.
    session.send(QStringLiteral("ls\r"));
    QVERIFY(!session.hasTyped());
    session.startProcessIfNeeded();
    QTRY_COMPARE(m_proxy->types().mid(0, 2), (QStringList{"create_session", "resize_session"}));
    const ClientMessage resize = m_proxy->messages().at(1);
    QCOMPARE(QSize(int(resize.cols.value()), int(resize.rows.value())), started);
    session.sendInput("echo $(stty size)-$((6*7))\r");
    const QString expected = QStringLiteral("%1 %2-42").arg(started.height()).arg(started.width());
    QTRY_VERIFY2_WITH_TIMEOUT(screenContains(session, expected), qPrintable(screenText(session)), 10000);
    QVERIFY(session.hasTyped());

    TerminalSessionView host(&session);
    host.resize(400, WendlarkTerminalView::minimumFitSize - 1);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(QSize(session.engine().columns(), session.engine().rows()), started);
    session.startProcessIfNeeded();
    // A second start would have gone ahead of this line, on whatever connection the tab now uses.
    session.sendInput("echo again$((6*7))\r");
    QTRY_VERIFY2_WITH_TIMEOUT(screenContains(session, QStringLiteral("again42")),
                              qPrintable(screenText(session)), 10000);
    QCOMPARE(m_proxy->types().count(QStringLiteral("create_session")), 1);
    QCOMPARE(m_proxy->connectionCount(), 1);
}

void tst_TerminalSession::adoptionOverAFreshConnectionSendsNothing()
{
    DaemonConnection other;
    QVERIFY(other.connect(m_daemonSocket));
    QVERIFY(other.send(ClientMessage::createSession(QStringLiteral("ADOPTED-1"),
                                                    {{"SHELL", "/bin/sh"},
                                                     {"HOME", m_dir->path()},
                                                     {"PS1", "$ "},
                                                     {"PATH", qEnvironmentVariable("PATH")}})));
    QTRY_VERIFY(other.list().value_or(QList<DaemonSessionInfo>{}).size() == 1);

    auto session = makeSession(QStringLiteral("ADOPTED-1"));
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    // The typed line follows whatever the attach sent; once its echo is back, all of that is in.
    session->send(QStringLiteral("echo ad$((1+1))opt\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenContains(*session, QStringLiteral("ad2opt")), 10000);
    // Nothing is created, and the size reaches the daemon only through the terminal's own size
    // reports after the attach.
    QVERIFY2(!m_proxy->types().contains("create_session"), qPrintable(m_proxy->types().join(',')));
    const TerminalEngine &engine = session->engine();
    const auto messages = m_proxy->messages();
    const qsizetype typed = m_proxy->types().indexOf(QStringLiteral("session_input"));
    QVERIFY(typed > 0);
    QCOMPARE(messages.at(typed).id.value(), QStringLiteral("ADOPTED-1"));
    const qsizetype sized = m_proxy->types().lastIndexOf(QStringLiteral("resize_session"), typed);
    QVERIFY(sized >= 0);
    QCOMPARE(messages.at(sized).cols.value(), qint64(engine.columns()));
    QCOMPARE(messages.at(sized).rows.value(), qint64(engine.rows()));
}

void tst_TerminalSession::handedOverClientResizesAndReceivesOutput()
{
    DaemonConnection other;
    QVERIFY(other.connect(m_daemonSocket));
    QVERIFY(other.send(ClientMessage::createSession(
        QStringLiteral("LISTED-1"),
        {{"SHELL", "/bin/sh"}, {"HOME", m_dir->path()}, {"PATH", qEnvironmentVariable("PATH")}})));
    QTRY_VERIFY(other.list().value_or(QList<DaemonSessionInfo>{}).size() == 1);

    auto *client = new DaemonClient;
    QVERIFY(!client->connect(m_proxySocket, false));
    const auto listing = client->requestSessionList();
    QVERIFY(!listing.error);
    QCOMPARE(listing.sessions.first().id, QStringLiteral("LISTED-1"));
    client->startReadLoopIfNeeded();

    auto session = makeSession(QStringLiteral("LISTED-1"));
    session->adoptConnectedClient(client);
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    QTRY_COMPARE(m_proxy->types().mid(0, 2), (QStringList{"list_sessions", "resize_session"}));
    QVERIFY(!m_proxy->types().contains("create_session"));
    QCOMPARE(m_proxy->connectionCount(), 1);
    QVERIFY(other.send(ClientMessage::input(QStringLiteral("LISTED-1"), "echo hand$((2*3))over\n")));
    QTRY_VERIFY_WITH_TIMEOUT(screenContains(*session, QStringLiteral("hand6over")), 10000);
}

void tst_TerminalSession::restartReusesTheIdAndIsNotKilledByItsPredecessor()
{
    auto session = makeSession();
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    // The restart goes back to the directory the daemon last reported; until one is reported
    // there is nowhere to go back to, and nothing to ask the daemon first.
    QTRY_VERIFY_WITH_TIMEOUT(session->currentDirectory().has_value(), 10000);
    session->send(QStringLiteral("exit 4\r"));
    QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::dead, 10000);
    QVERIFY(!session->isAlive());

    m_proxy->clear();
    session->restart();
    QTRY_COMPARE(session->status(), SessionStatus::idle);
    // Before going back to its directory, the tab asks whether a shell still runs under its id,
    // on its new connection, ahead of the create.
    QTRY_COMPARE(m_proxy->types().mid(0, 4),
                 (QStringList{"close_session", "list_sessions", "create_session", "resize_session"}));
    const auto records = m_proxy->records();
    QCOMPARE(records.at(2).message.id.value(), session->idText());
    QVERIFY(records.at(2).connection != records.at(0).connection);
    QCOMPARE(records.at(1).connection, records.at(2).connection);
    // Whatever the old incarnation still had to say must not mark the new one dead: once the
    // daemon has taken its close, the marker typed after it comes back through a live tab.
    QTRY_VERIFY_WITH_TIMEOUT(daemonLog().contains("closed on request"), 10000);
    QVERIFY(session->isAlive());
    session->send(QStringLiteral("echo again$((5+5))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenContains(*session, QStringLiteral("again10")), 10000);
    QVERIFY(session->isAlive());
    QVERIFY(session->status() != SessionStatus::dead);
}

void tst_TerminalSession::closedByAnotherClientShowsDeadAndItsRestartStaysAlive()
{
    auto session = makeSession();
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted() && session->daemonClient());
    session->send(QStringLiteral("echo shell=$$.\r"));
    const QRegularExpression pidLine(QStringLiteral("shell=(\\d+)\\."));
    QTRY_VERIFY_WITH_TIMEOUT(pidLine.match(screenText(*session)).hasMatch(), 10000);
    const pid_t oldShell = pidLine.match(screenText(*session)).captured(1).toInt();

    // Closed from elsewhere (another window of the app, a phone, a script): the tab must not look
    // alive while typing into it goes nowhere.
    DaemonConnection other;
    QVERIFY(other.connect(m_daemonSocket));
    QVERIFY(other.send(ClientMessage::close(session->idText())));
    QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::dead, 10000);
    QVERIFY(!session->isAlive());

    session->restart();
    QTRY_VERIFY(session->isAlive() && session->status() == SessionStatus::idle);
    // Once the old shell is gone, whatever its end made the daemon say has been said; the marker
    // typed after that comes back through a tab that is still alive.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(oldShell, 0) != 0, 10000);
    session->send(QStringLiteral("echo after$((5+5))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenContains(*session, QStringLiteral("after10")), 10000);
    QVERIFY(session->isAlive());
    QVERIFY(session->status() != SessionStatus::dead);
}

void tst_TerminalSession::closeSendsCloseAndQuitLeavesTheShell()
{
    auto closing = makeSession();
    auto quitting = makeSession();
    closing->startProcessIfNeeded();
    quitting->startProcessIfNeeded();
    QTRY_VERIFY(closing->processStarted() && quitting->processStarted());
    // Both shells have been made and sized, and have spoken: all the start sends is in.
    QTRY_COMPARE(m_proxy->types().count(QStringLiteral("resize_session")), 2);
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*closing).contains(QStringLiteral("$"))
                                 && screenLines(*quitting).contains(QStringLiteral("$")),
                             10000);
    m_proxy->clear();

    closing->terminate();
    QCOMPARE(closing->status(), SessionStatus::dead);
    quitting->disconnectFromDaemon();
    QTRY_COMPARE(m_proxy->types(), QStringList{"close_session"});
    QCOMPARE(m_proxy->messages().first().id.value(), closing->idText());

    DaemonConnection check;
    QVERIFY(check.connect(m_daemonSocket));
    QTRY_VERIFY(check.list().value_or(QList<DaemonSessionInfo>{}).size() == 1);
    const auto listed = check.list().value();
    QCOMPARE(listed.first().id, quitting->idText());
    QVERIFY(listed.first().alive);
}

void tst_TerminalSession::directoryRestoreIsQuotedAndDelayed()
{
    const QString dir = m_dir->file(QStringLiteral("it's a dir; echo hacked"));
    QVERIFY(QDir().mkpath(dir));
    auto session = makeSession();
    session->setRestoreDirectory(QStringLiteral("file://localhost") + dir);
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    // Taken once the daemon has said that no shell ran under the tab's id.
    QTRY_VERIFY(!session->restoreDirectory());
    QTRY_VERIFY_WITH_TIMEOUT(m_proxy->types().contains("session_input"), 3000);
    const QByteArray typed = m_proxy->messages().last().data.value();
    QCOMPARE(typed, ShellLine::directoryChangeLine(dir));
    session->send(QStringLiteral("pwd\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenContains(*session, dir), 10000);
    QVERIFY(!screenLines(*session).contains(QStringLiteral("hacked")));

    // A file address with a host and no path types nothing, and is consumed all the same.
    auto other = makeSession();
    other->setRestoreDirectory(QStringLiteral("file://somehost"));
    other->startProcessIfNeeded();
    QTRY_VERIFY(other->processStarted());
    QTRY_VERIFY(!other->restoreDirectory());
    // A restore still to come would go ahead of this line, as keys typed before it do.
    other->send(QStringLiteral("echo none$((6*7))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenContains(*other, QStringLiteral("none42")), 10000);
    QCOMPARE(inputsOf(*other), 1);
}

void tst_TerminalSession::keysTypedBeforeTheRestoreFollowIt()
{
    const QString dir = m_dir->file(QStringLiteral("back here"));
    QVERIFY(QDir().mkpath(dir));
    auto session = makeSession();
    session->setRestoreDirectory(dir);
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    // Typed at once, well inside the restore's delay: the shell is back in its directory first,
    // and the typed line arrives whole.
    session->send(QStringLiteral("echo \"[$PWD]\"\r"));
    QTRY_VERIFY2_WITH_TIMEOUT(screenContains(*session, "[" + dir + "]"),
                              qPrintable(screenText(*session)), 10000);
    QCOMPARE(m_proxy->types().count(QStringLiteral("session_input")), 2);
    QCOMPARE(m_proxy->messages().at(m_proxy->types().indexOf("session_input")).data.value(),
             ShellLine::directoryChangeLine(dir));
}

void tst_TerminalSession::titleAndDirectoryReports()
{
    QCOMPARE(ShellLine::normalizeDirectory("file://localhost/home/x/my%20project"),
             QStringLiteral("/home/x/my project"));
    QCOMPARE(ShellLine::normalizeDirectory("file://other.example/home/x"), QString());
    QCOMPARE(ShellLine::normalizeDirectory("/plain/path%20x"), QStringLiteral("/plain/path%20x"));
    QCOMPARE(ShellLine::normalizeDirectory("file://host"), QString());
    QVERIFY(ShellLine::directoryChangeLine("/tmp/a\nb").isEmpty());

    auto session = makeSession();
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    session->send(QStringLiteral("printf '\\033]7;file://localhost/tmp/project\\007'\r"));
    QTRY_COMPARE_WITH_TIMEOUT(session->currentDirectory().value_or(QString()),
                              QStringLiteral("/tmp/project"), 10000);
    QCOMPARE(session->title(), QStringLiteral("project"));
    session->send(QStringLiteral("printf '\\033]0;my title\\007'\r"));
    QTRY_COMPARE_WITH_TIMEOUT(session->title(), QStringLiteral("my title"), 10000);
    // An empty title changes nothing; the title sent after it is the marker that it was read.
    QStringList titles;
    QObject seen;
    connect(session.get(), &TerminalSession::titleChanged, &seen, [&] { titles << session->title(); });
    session->send(QStringLiteral("printf '\\033]0;\\007\\033]0;after\\007'\r"));
    QTRY_COMPARE_WITH_TIMEOUT(session->title(), QStringLiteral("after"), 10000);
    QCOMPARE(titles, QStringList{QStringLiteral("after")});
    session->setTitle(QStringLiteral("mine"));
    session->setIsCustomTitle(true);
    session->send(QStringLiteral("printf '\\033]0;theirs\\007\\033]7;file:///srv\\007'\r"));
    QTRY_COMPARE_WITH_TIMEOUT(session->currentDirectory().value_or(QString()), QStringLiteral("/srv"),
                              10000);
    QCOMPARE(session->title(), QStringLiteral("mine"));
}

// A shell that reports nothing itself (dash sends no OSC 7): the tab's directory is the one the
// daemon reads from the system. Once the shell reports its own, the daemon's reports give way.
void tst_TerminalSession::theDaemonReportsTheDirectoryUnlessTheShellDoes()
{
    auto session = makeSession();
    QSignalSpy changes(session.get(), &TerminalSession::currentDirectoryChanged);
    session->startProcessIfNeeded();
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("$")), 10000);
    session->send(QStringLiteral("cd /etc\r"));
    QTRY_COMPARE_WITH_TIMEOUT(session->currentDirectory().value_or(QString()), QStringLiteral("/etc"),
                              10000);
    QVERIFY(!changes.isEmpty());
    // The daemon's report names no title: the tab keeps the one it has.
    QCOMPARE(session->title(), QStringLiteral("Terminal 1"));

    session->send(QStringLiteral("printf '\\033]7;file://localhost/srv/reported\\007'\r"));
    QTRY_COMPARE_WITH_TIMEOUT(session->currentDirectory().value_or(QString()),
                              QStringLiteral("/srv/reported"), 10000);
    session->send(QStringLiteral("cd /usr; echo first$((1+1))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenContains(*session, QStringLiteral("first2")), 10000);
    // The daemon reports /usr after the output of the cd; the marker's output follows that report.
    session->send(QStringLiteral("echo second$((2+2))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenContains(*session, QStringLiteral("second4")), 10000);
    QCOMPARE(session->currentDirectory().value_or(QString()), QStringLiteral("/srv/reported"));
}

void tst_TerminalSession::restartReturnsToTheLastDirectory_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<bool>("removedAfterTheExit");
    QTest::newRow("still there") << "/etc" << false;
    QTest::newRow("removed since") << "gone" << true;
}

// The shell reports no directory of its own; the tab knows it from the daemon, and Restart starts
// the new shell there, or says why it cannot.
void tst_TerminalSession::restartReturnsToTheLastDirectory()
{
    QFETCH(QString, directory);
    QFETCH(bool, removedAfterTheExit);
    if (removedAfterTheExit) {
        directory = m_dir->file(directory);
        QVERIFY(QDir().mkpath(directory));
    }
    auto session = makeSession(std::nullopt, Appearance::dark, {200, 24}); // the tab's line in one row
    session->startProcessIfNeeded();
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("$")), 10000);
    session->send(QStringLiteral("cd %1\r").arg(directory));
    QTRY_COMPARE_WITH_TIMEOUT(session->currentDirectory().value_or(QString()), directory, 10000);
    session->send(QStringLiteral("exit\r"));
    QTRY_COMPARE_WITH_TIMEOUT(session->status(), SessionStatus::dead, 10000);
    if (removedAfterTheExit)
        QVERIFY(QDir().rmdir(directory));

    session->restart();
    QTRY_COMPARE(session->status(), SessionStatus::idle);
    session->send(QStringLiteral("echo \"[$(pwd)]\"\r"));
    const QString pwd = "[" + (removedAfterTheExit ? m_dir->path() : directory) + "]";
    QTRY_VERIFY2_WITH_TIMEOUT(screenContains(*session, pwd), qPrintable(screenText(*session)), 10000);
    if (removedAfterTheExit) {
        QVERIFY2(screenLines(*session).contains(ShellLine::restoreRefusal(directory)),
                 qPrintable(screenText(*session)));
        QTRY_COMPARE(session->currentDirectory(), std::optional<QString>(m_dir->path()));
    }
}

void tst_TerminalSession::aDirectoryItCannotReturnToIsSaidAndTheShellStaysHome_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("said");
    QTest::newRow("removed") << "removed"
                             << "no longer exists";
    QTest::newRow("a file now") << "a file"
                                << "is no longer a folder";
    QTest::newRow("control characters") << "line\nbreak"
                                        << "has control characters in its name";
}

// After the daemon died the tab's new shell would go back to its stored directory; one it cannot
// go to is not typed. The tab says so in a line of its own, above the shell's first output, and
// the shell stays in the home folder.
void tst_TerminalSession::aDirectoryItCannotReturnToIsSaidAndTheShellStaysHome()
{
    QFETCH(QString, directory);
    QFETCH(QString, said);
    directory = m_dir->file(directory);
    QFile file(m_dir->file(QStringLiteral("a file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString line = ShellLine::restoreRefusal(directory);
    QVERIFY2(line.contains(said), qPrintable(line));
    QVERIFY(!line.contains(QLatin1Char('\n')));

    auto session = makeSession(std::nullopt, Appearance::dark, {200, 24}); // the line in one row
    session->setRestoreDirectory(directory);
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("$")), 10000);
    QCOMPARE(screenLines(*session).first(), line);
    session->send(QStringLiteral("echo \"[$PWD]\"\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains("[" + m_dir->path() + "]"), 10000);
    // Only the line typed here reached the shell.
    QCOMPARE(inputsOf(*session), 1);
}

// In the light appearance white text on grey is drawn dark on light, bold white too; the cells
// and the output hook keep what the program sent, so the same text is white again in the dark
// appearance. Every chunk is counted, shown or not.
void tst_TerminalSession::outputIsCountedAndKeepsItsColoursAcrossAppearances()
{
    auto session = makeSession(std::nullopt, Appearance::light);
    QByteArray hooked;
    connect(session.get(), &TerminalSession::onOutput, this,
            [&](const QByteArray &chunk) { hooked += chunk; });
    session->startProcessIfNeeded();
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("$")), 10000);
    const qint64 before = session->outputCount();
    const auto rowStarting = [&](const QString &text) -> const TerminalRow * {
        for (int r = 0; r < session->engine().rows(); ++r) {
            if (session->engine().displayedRowText(r).startsWith(text))
                return session->engine().displayedRow(r);
        }
        return nullptr;
    };
    session->sendInput("printf '\\033[37mwhite\\033[48;5;8m \\033[1;37mbold\\033[0m\\n'\r");
    QTRY_VERIFY_WITH_TIMEOUT(rowStarting(QStringLiteral("white bold")), 10000);
    QVERIFY(session->outputCount() > before);
    QVERIFY(hooked.contains("\x1b[37mwhite\x1b[48;5;8m"));
    const TerminalRow *row = rowStarting(QStringLiteral("white bold"));
    QCOMPARE(row->cells[0].fg, TerminalColor::indexed(7));
    QCOMPARE(row->cells[5].bg, TerminalColor::indexed(8));
    QCOMPARE(row->cells[6].fg, TerminalColor::indexed(7));
    const auto qColor = [](TerminalRgb c) { return QColor(c.red, c.green, c.blue); };
    const auto drawnFg = [&](int column) {
        return qColor(session->engine().colors().resolveForeground(row->cells[size_t(column)]));
    };
    const auto drawnBg = [&](int column) {
        return qColor(session->engine().colors().resolveBackground(row->cells[size_t(column)]));
    };
    const TerminalPalette &light = TerminalPalette::light();
    QCOMPARE(drawnFg(0).rgb(), light.foreground.rgb());
    QCOMPARE(drawnBg(5), light.ansi[7]);
    QCOMPARE(drawnFg(6).rgb(), light.foreground.rgb());
    QVERIFY(row->cells[6].bold);

    session->applyAppearance(Appearance::dark);
    const TerminalPalette &dark = TerminalPalette::dark();
    QCOMPARE(drawnFg(0), dark.ansi[7]);
    QCOMPARE(drawnBg(5), dark.ansi[8]);
    QCOMPARE(drawnFg(6), dark.ansi[7]);
}

void tst_TerminalSession::aReaderScrolledBackStaysWhereTheyAre()
{
    auto session = makeSession();
    session->startProcessIfNeeded();
    TerminalEngine &engine = session->engine();
    const auto lines = [&](int from, int to) {
        session->sendInput(
            QStringLiteral(
                "i=%1; while [ $i -lt %2 ]; do echo line $i; i=$((i+1)); done; echo done-%2\r")
                .arg(from)
                .arg(to)
                .toUtf8());
        return QTest::qWaitFor(
            [&] { return screenLines(*session).contains(QStringLiteral("done-%1").arg(to)); }, 10000);
    };
    QVERIFY(lines(0, 100));
    QCOMPARE(engine.scrollPosition(), 1.0);

    engine.scrollLines(-20);
    QVERIFY(engine.scrollPosition() < 1.0);
    const QString top = engine.displayedRowText(0);
    // The reader looks elsewhere, so the end of the output is read off the output itself.
    QByteArray printed;
    connect(session.get(), &TerminalSession::onOutput, this,
            [&](const QByteArray &chunk) { printed += chunk; });
    session->sendInput(
        "i=100; while [ $i -lt 150 ]; do echo line $i; i=$((i+1)); done; echo done-$((149+1))\r");
    QTRY_VERIFY_WITH_TIMEOUT(printed.contains("done-150\r\n"), 10000);
    QCOMPARE(engine.displayedRowText(0), top);
    QVERIFY(engine.scrollPosition() < 1.0);

    // Back at the end, the reader follows the output again.
    engine.scrollToPosition(1.0);
    QVERIFY(lines(150, 152));
    QCOMPARE(engine.scrollPosition(), 1.0);
}

void tst_TerminalSession::retriesUntilTheLauncherStartedTheDaemon()
{
    const QString socket = m_dir->file(QStringLiteral("late.sock"));
    DaemonLauncher::Config config;
    config.socketPath = socket;
    config.bundledProgram = DaemonProcess::binaryPath();
    config.installedProgram = m_dir->file(QStringLiteral("none"));
    config.logPath = m_dir->file(QStringLiteral("late.log"));
    DaemonLauncher launcher(config);

    TerminalSession::Options options;
    options.font = TerminalSession::resolveFont(QStringLiteral("DejaVu Sans Mono"), 13);
    options.endpoint = {socket, &launcher};
    TerminalSession session(options);
    session.startProcessIfNeeded();
    QTRY_COMPARE(session.status(), SessionStatus::dead);
    // The launcher starts the daemon; the retry 0.8 s later attaches, and makes the tab's one shell.
    QTRY_COMPARE_WITH_TIMEOUT(session.status(), SessionStatus::idle, 8000);
    QVERIFY(session.isAlive() && session.processStarted());
    QTRY_VERIFY_WITH_TIMEOUT(listSessionsAt(socket).value_or(QList<DaemonSessionInfo>{}).size() == 1,
                             10000);
    QCOMPARE(listSessionsAt(socket)->first().id, session.idText());
    const pid_t daemon = launcher.processId();
    QVERIFY(daemon > 0);
    session.disconnectFromDaemon();
    ::kill(daemon, SIGKILL);
}

// The daemon outlived the connection: the tab goes back to the same shell by itself, its screen
// redrawn by the daemon, and types nothing into the program that runs there. With no daemon to be
// reached it shows dead, and Restart goes back to the same shell as soon as there is one again.
void tst_TerminalSession::aLostConnectionComesBackToTheShellAsItWas_data()
{
    QTest::addColumn<bool>("byRestart");
    QTest::newRow("by itself") << false;
    QTest::newRow("by Restart while it shows dead") << true;
}

void tst_TerminalSession::aLostConnectionComesBackToTheShellAsItWas()
{
    QFETCH(bool, byRestart);
    auto session = makeSession(std::nullopt, Appearance::dark, {200, 24});
    session->startProcessIfNeeded();
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("$")), 10000);
    session->send(QStringLiteral("cd /etc; echo mark$((6*7)); exec cat\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("mark42")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(session->currentDirectory(),
                              std::optional<QString>(QStringLiteral("/etc")), 10000);

    if (byRestart) {
        // Nothing listens at the tab's socket for a while.
        m_proxy.reset();
        QTRY_VERIFY(session->connectionLost());
        QCOMPARE(session->status(), SessionStatus::dead);
        m_proxy = std::make_unique<RecordingProxy>();
        QVERIFY(m_proxy->listen(m_proxySocket, m_daemonSocket));
        session->restart();
    } else {
        m_proxy->clear();
        m_proxy->cutConnections();
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        m_proxy->types().contains(QStringLiteral("create_session")) && session->isAlive(), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(screenLines(*session).contains(QStringLiteral("mark42")),
                              qPrintable(screenText(*session)), 10000);
    QVERIFY(session->status() != SessionStatus::dead);
    // A key goes after anything the tab meant to type first; cat shows what reached it.
    session->send(QStringLiteral("after$((1))\r"));
    QTRY_VERIFY_WITH_TIMEOUT(screenLines(*session).count(QStringLiteral("after$((1))")) == 2, 10000);
    for (const ClientMessage &message : m_proxy->messages())
        QVERIFY2(!message.data.value_or(QByteArray()).contains("cd -- "), message.data->constData());
    QCOMPARE(session->currentDirectory(), std::optional<QString>(QStringLiteral("/etc")));
    // The daemon has the one shell still.
    QCOMPARE(listSessionsAt(m_daemonSocket).value_or(QList<DaemonSessionInfo>{}).size(), 1);
}

void tst_TerminalSession::lostDaemonShowsDead()
{
    auto session = makeSession();
    session->startProcessIfNeeded();
    QTRY_VERIFY(session->processStarted());
    QTRY_VERIFY(session->daemonClient());
    m_daemon->stop();
    QTRY_COMPARE(session->status(), SessionStatus::dead);
    QVERIFY(session->connectionLost());
    QVERIFY(!session->daemonClient());
    QVERIFY(!session->daemonSessionID());
}

namespace {
QStringList g_sessionLog;
void recordSessionLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category
        && QLatin1String(context.category) == QLatin1String("com.wendlark.TerminalSession"))
        g_sessionLog << message;
}
} // namespace

// A tab that cannot reach its daemon says why in the log, once for all of its retries.
void tst_TerminalSession::unreachableDaemonIsLoggedOnceWithItsReason()
{
    g_sessionLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordSessionLog);
    TerminalSession::Options options;
    options.endpoint = {m_dir->file(QStringLiteral("nobody-listens.sock")), nullptr};
    TerminalSession session(options);
    int failed = 0;
    connect(&session.attachment(), &TabAttachment::attemptFailed, &session, [&] { ++failed; });
    session.startProcessIfNeeded();
    // The first attempt and three retries.
    QTRY_VERIFY_WITH_TIMEOUT(failed >= 4, 10000);
    qInstallMessageHandler(previous);
    QCOMPARE(session.status(), SessionStatus::dead);
    QVERIFY(!session.processStarted());
    QCOMPARE(g_sessionLog.size(), 1);
    QVERIFY2(g_sessionLog.first().contains(DaemonError::connectFailed(ENOENT).description()),
             qPrintable(g_sessionLog.first()));
}

QTEST_MAIN(tst_TerminalSession)
#include "tst_TerminalSession.moc"
