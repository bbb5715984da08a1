// The command line: what it asks for, read without a display, and the real program answering
// --help and --version where there is no display at all.

#include "services/AppVersion.h"
#include "shell/CommandLine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using namespace wendlark;
using Action = CommandLine::Action;

// Registering ControlRequest as a meta-type is what lets it serve as a column in
// controlRequests_data and be fetched back with QFETCH in controlRequests.
Q_DECLARE_METATYPE(wendlark::ControlRequest)

class tst_CommandLine : public QObject {
    Q_OBJECT

    static QProcessEnvironment withoutADisplay()
    {
        // Starts from the test's own environment, so PATH and everything else the child programs
        // need stays, and then strips only what could hand Qt a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing QT_QPA_PLATFORM along with both display variables leaves the child no X11, no
        // Wayland and no forced platform such as offscreen; a program that made its GUI
        // application object here would abort, so a clean answer shows that it did not.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

private slots:
    // Each row gives the words after the program name, the Action that parse must choose, and the
    // exact error text. The rows fix which word decides: the first deciding word wins, so "-x
    // --help" is an error on -x while "--help -x" is help.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("error");

        // An empty QString, so that a successful parse is also checked to leave no error text
        // behind.
        const QString none;
        QTest::newRow("nothing runs the application") << QStringList{} << Action::run << none;
        QTest::newRow("--help") << QStringList{"--help"} << Action::help << none;
        QTest::newRow("-h") << QStringList{"-h"} << Action::help << none;
        QTest::newRow("--version") << QStringList{"--version"} << Action::version << none;
        QTest::newRow("-v") << QStringList{"-v"} << Action::version << none;
        QTest::newRow("Qt's options are Qt's")
            << QStringList{"-platform", "xcb", "-style=fusion", "--display", ":3", "-reverse"}
            << Action::run << none;
        // -qwindowtitle takes a value, so the "-h" after it is eaten as the title and never read
        // as our help option; the action stays run.
        QTest::newRow("a Qt option's value is no option of ours")
            << QStringList{"-qwindowtitle", "-h"} << Action::run << none;
        QTest::newRow("version after Qt's options")
            << QStringList{"-platform", "offscreen", "--version"} << Action::version << none;
        QTest::newRow("an unknown option")
            << QStringList{"--frobnicate"} << Action::error << "unknown option '--frobnicate'";
        QTest::newRow("an unknown option before help decides")
            << QStringList{"-x", "--help"} << Action::error << "unknown option '-x'";
        QTest::newRow("help before an unknown option decides")
            << QStringList{"--help", "-x"} << Action::help << none;
        QTest::newRow("a file") << QStringList{"notes.txt"} << Action::error
                                << "unexpected argument 'notes.txt'";
        QTest::newRow("an operand after --")
            << QStringList{"--", "--help"} << Action::error << "unexpected argument '--help'";
        // A Qt option that needs a value, standing last with nothing after it, is an error rather
        // than being skipped.
        QTest::newRow("a Qt option without its value")
            << QStringList{"-platform"} << Action::error << "option '-platform' needs a value";
        // -reverse is a flag, so "-reverse=yes" is not recognised as Qt's at all and is reported
        // as unknown.
        QTest::newRow("a Qt flag given a value")
            << QStringList{"-reverse=yes"} << Action::error << "unknown option '-reverse=yes'";
        QTest::newRow("--toggle") << QStringList{"--toggle"} << Action::control << none;
        QTest::newRow("--toggle with Qt's options")
            << QStringList{"-platform", "xcb", "--toggle", "-reverse"} << Action::control << none;
        // Help outranks a control request even when the control option came first.
        QTest::newRow("help after --toggle decides")
            << QStringList{"--toggle", "--help"} << Action::help << none;
        QTest::newRow("an unknown option after --toggle")
            << QStringList{"--toggle", "--frobnicate"} << Action::error
            << "unknown option '--frobnicate'";
        QTest::newRow("--toggle given a value")
            << QStringList{"--toggle=yes"} << Action::error << "unknown option '--toggle=yes'";
        QTest::newRow("--show") << QStringList{"--show"} << Action::control << none;
        QTest::newRow("--hide") << QStringList{"--hide"} << Action::control << none;
        // Repeating the same request folds into one; two different requests (next row) conflict,
        // and the message names both in the order they were given.
        QTest::newRow("--show twice is one request")
            << QStringList{"--show", "--show"} << Action::control << none;
        QTest::newRow("two requests at once") << QStringList{"--show", "--hide"} << Action::error
                                              << "'--show' and '--hide' cannot be asked at once";
        QTest::newRow("--new-tab with all its parts")
            << QStringList{"--new-tab", "--cwd", "/usr", "--title=build", "--", "make", "-j", "4"}
            << Action::control << none;
        // After "--" every word belongs to the command, even "--help" and a second "--".
        QTest::newRow("--new-tab's command may look like options")
            << QStringList{"--new-tab", "--", "ls", "--help", "--"} << Action::control << none;
        QTest::newRow("a command needs --new-tab")
            << QStringList{"--show", "--", "ls"} << Action::error << "unexpected argument 'ls'";
        QTest::newRow("-- with nothing after it")
            << QStringList{"--new-tab", "--"} << Action::error << "'--' needs a command after it";
        QTest::newRow("--cwd alone") << QStringList{"--cwd", "/usr"} << Action::error
                                     << "'--cwd', '--title' and a command go with '--new-tab'";
        QTest::newRow("--title with --show") << QStringList{"--show", "--title", "x"} << Action::error
                                             << "'--cwd', '--title' and a command go with '--new-tab'";
        QTest::newRow("--cwd without its directory")
            << QStringList{"--new-tab", "--cwd"} << Action::error << "option '--cwd' needs a value";
        // An empty "--cwd=" gets its own message, distinct from the "needs a value" given when the
        // word after --cwd is missing altogether.
        QTest::newRow("--cwd empty")
            << QStringList{"--new-tab", "--cwd="} << Action::error << "'--cwd' needs a directory";
        // The directory is checked on the file system while parsing, so these rows depend on the
        // test machine: this path must be absent, and /etc/passwd must exist as a file.
        QTest::newRow("--cwd that does not exist")
            << QStringList{"--new-tab", "--cwd", "/nonexistent-wendlark"} << Action::error
            << "no such directory: /nonexistent-wendlark";
        QTest::newRow("--cwd that is a file") << QStringList{"--new-tab", "--cwd", "/etc/passwd"}
                                              << Action::error << "not a directory: /etc/passwd";
        QTest::newRow("--cwd with a line break")
            << QStringList{"--new-tab", "--cwd", "/tmp/a\nb"} << Action::error
            << "the directory name has control characters in it";
        // Command arguments are counted from 1 with the program word as argument 1: here "printf"
        // is 1 and the escape sequence is 2.
        QTest::newRow("an argument with an escape")
            << QStringList{"--new-tab", "--", "printf", "\x1b]0;x\x07"} << Action::error
            << "argument 2 of the command has control characters in it";
        // In echo, a, "b\nrm -rf ~" the line break sits in the third word, so the message says
        // argument 3.
        QTest::newRow("an argument with a line break")
            << QStringList{"--new-tab", "--", "echo", "a", "b\nrm -rf ~"} << Action::error
            << "argument 3 of the command has control characters in it";
        // A title with a tab gets its own wording, not the "control characters" message used for
        // directories and command words.
        QTest::newRow("a title with a tab") << QStringList{"--new-tab", "--title", "a\tb"}
                                            << Action::error << "the title must be a line of text";
        QTest::newRow("--select-tab by number")
            << QStringList{"--select-tab", "2"} << Action::control << none;
        QTest::newRow("--select-tab by id")
            << QStringList{"--select-tab=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"} << Action::control
            << none;
        // Tab numbers start at 1, so 0 is refused; a word such as "last" is refused with the same
        // message, quoting the rejected value.
        QTest::newRow("--select-tab 0")
            << QStringList{"--select-tab", "0"} << Action::error
            << "'--select-tab' needs a tab number from 1 or a tab id, not '0'";
        QTest::newRow("--select-tab a word")
            << QStringList{"--select-tab", "last"} << Action::error
            << "'--select-tab' needs a tab number from 1 or a tab id, not 'last'";
        QTest::newRow("--select-tab without a value")
            << QStringList{"--select-tab"} << Action::error << "option '--select-tab' needs a value";
        QTest::newRow("--list-tabs --json")
            << QStringList{"--list-tabs", "--json"} << Action::control << none;
        QTest::newRow("--json alone")
            << QStringList{"--json"} << Action::error << "'--json' goes with '--list-tabs'";
        // --json is accepted only alongside --list-tabs; row 321 shows that the order of the two
        // does not matter.
        QTest::newRow("--json with --new-tab")
            << QStringList{"--new-tab", "--json"} << Action::error << "'--json' goes with '--list-tabs'";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, error);
        // Both the action and the error are compared, so the right action with the wrong message
        // still fails the row.
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.error, error);
    }

    // What a control option hands the running instance: the directory made absolute from where
    // the start ran, the title, and the command word for word.
    void controlRequests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ControlRequest>("request");

        // The expected request for row 307: "share/../share" resolved against the base "/usr" that
        // controlRequests passes gives "/usr/share", and the command words arrive unchanged,
        // quotes included.
        ControlRequest tab;
        tab.kind = ControlRequest::Kind::newTab;
        tab.directory = QStringLiteral("/usr/share");
        tab.title = QStringLiteral("docs");
        tab.command = QStringList{"sh", "-c", "pwd; echo 'it''s'"};
        QTest::newRow("a relative --cwd")
            << QStringList{"--new-tab", "--cwd", "share/../share",   "--title", "docs", "--",
                           "sh",        "-c",    "pwd; echo 'it''s'"}
            << tab;
        // Only the kind is set. Although controlRequests passes "/usr" as a base, parse must not
        // fill in a directory, title or command that the user never gave.
        ControlRequest bare;
        bare.kind = ControlRequest::Kind::newTab;
        QTest::newRow("a bare new tab") << QStringList{"--new-tab"} << bare;
        ControlRequest select;
        select.kind = ControlRequest::Kind::selectTab;
        // The tab is kept as the text "3" and is not converted to a number.
        select.tab = QStringLiteral("3");
        QTest::newRow("--select-tab=3") << QStringList{"--select-tab=3"} << select;
        ControlRequest listing;
        listing.kind = ControlRequest::Kind::listTabs;
        listing.json = true;
        QTest::newRow("--json before --list-tabs") << QStringList{"--json", "--list-tabs"} << listing;
    }

    void controlRequests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ControlRequest, request);
        // The second argument is the directory that relative --cwd values resolve against. Fixing
        // it at /usr keeps the expected results independent of where the test runs.
        const CommandLine line = CommandLine::parse(arguments, QStringLiteral("/usr"));
        QCOMPARE(line.action, Action::control);
        QCOMPARE(line.request, request);
        // The running instance reads what the start sent as it was meant.
        QCOMPARE(ControlRequest::decode(line.request.encode()), std::optional(request));
    }

    // The command as its shell gets it: one line, each argument one word that the shell takes as
    // it stands, whatever quotes, spaces or expansions it holds.
    void commandIsTypedAsOneQuotedLine_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("line");

        // Each word is wrapped in single quotes, the words are joined by spaces, and the line ends
        // in a newline, so the shell expands nothing.
        QTest::newRow("plain words") << QStringList{"ls", "-l"} << QByteArray("'ls' '-l'\n");
        QTest::newRow("spaces and expansions stay in their word")
            << QStringList{"echo", "$HOME `id` ; rm *"} << QByteArray("'echo' '$HOME `id` ; rm *'\n");
        // A single quote inside a word becomes '\'' (close the quote, an escaped quote, reopen):
        // "it's" turns into 'it'\''s'.
        QTest::newRow("single quotes")
            << QStringList{"echo", "it's"} << QByteArray("'echo' 'it'\\''s'\n");
        QTest::newRow("an empty argument") << QStringList{"printf", ""} << QByteArray("'printf' ''\n");
        // A control character anywhere, whether a line break here or DEL in the next row, yields
        // an empty QByteArray for the whole command instead of a partial line.
        QTest::newRow("a line break refuses the whole command")
            << QStringList{"echo", "a\nb"} << QByteArray();
        QTest::newRow("DEL refuses it too") << QStringList{"echo", QString(QChar(0x7f))} << QByteArray();
    }

    void commandIsTypedAsOneQuotedLine()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, line);
        QCOMPARE(ControlRequest::typedLine(command), line);
    }

    // Qt's -platform and -display, which decide how the application meets the session, in each
    // form Qt reads them.
    void readsQtsPlatformAndDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");

        // With no platform or display given, both fields stay empty QStrings.
        QTest::newRow("none") << QStringList{"--toggle"} << QString() << QString();
        QTest::newRow("values as the next words")
            << QStringList{"-platform", "offscreen", "-display", ":4"} << "offscreen"
            << ":4";
        QTest::newRow("values after =, with two dashes")
            << QStringList{"--platform=xcb:nograb", "--display=:4.0"} << "xcb:nograb"
            << ":4.0";
        // "-platform" is taken as the value of -qwindowtitle, so no platform is read; the parse is
        // not an error either.
        QTest::newRow("another option's value is not the platform")
            << QStringList{"-qwindowtitle", "-platform"} << QString() << QString();
    }

    void readsQtsPlatformAndDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(QString, display);
        const CommandLine line = CommandLine::parse(arguments);
        // The row must parse without error, so the fields checked below come from a parse that
        // succeeded.
        QCOMPARE_NE(line.action, Action::error);
        QCOMPARE(line.platform, platform);
        QCOMPARE(line.display, display);
    }

    // Each of the three programs as any program on the system: --help and --version answer on
    // the standard output with 0, an option it does not know is one line (and a pointer to the
    // help) on the error output with 2. No display of any kind is there.
    void everyProgramAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fragment");
        // Which channel the fragment must appear on; readMore test code requires the other channel
        // to be empty.
        QTest::addColumn<QProcess::ProcessChannel>("stream");

        const QString app = QStringLiteral(APP_PATH);
        const QString daemon = QStringLiteral(DAEMON_PATH);
        const QString relay = QStringLiteral(RELAY_PATH);
        // The expected version text comes from AppVersion, so these rows follow whatever version
        // the build carries.
        const QString version = AppVersion::current();
        constexpr auto out = QProcess::StandardOutput;
        constexpr auto err = QProcess::StandardError;

        QTest::newRow("wendlark --version")
            << app << QStringList{"--version"} << 0 << "wendlark " + version + "\n"
            << out;
        QTest::newRow("wendlark --help names --toggle")
            << app << QStringList{"--help"} << 0
            << "--toggle         open the panel, or close it when it is open\n"
            << out;
        QTest::newRow("wendlark --help names --new-tab")
            << app << QStringList{"--help"} << 0
            << "or:  wendlark --new-tab [--cwd DIR] [--title TEXT] [-- COMMAND [ARGUMENT...]]\n"
            << out;
        // Bad control input is refused before anything looks for a display or an instance.
        QTest::newRow("wendlark --new-tab --cwd missing")
            << app << QStringList{"--new-tab", "--cwd", "/nonexistent-wendlark"} << 2
            << "wendlark: no such directory: /nonexistent-wendlark\n"
            << err;
        // "\x03" is the only control byte, in the second command word, so it is reported as
        // argument 2.
        QTest::newRow("wendlark --new-tab with a control byte")
            << app << QStringList{"--new-tab", "--", "echo", "\x03"} << 2
            << "wendlark: argument 2 of the command has control characters in it\n"
            << err;
        QTest::newRow("wendlark --select-tab 0")
            << app << QStringList{"--select-tab", "0"} << 2
            << "wendlark: '--select-tab' needs a tab number from 1 or a tab id, not '0'\n"
            << err;
        QTest::newRow("wendlark --show --toggle")
            << app << QStringList{"--show", "--toggle"} << 2
            << "wendlark: '--show' and '--toggle' cannot be asked at once\n"
            << err;
        QTest::newRow("wendlark --json")
            << app << QStringList{"--json"} << 2 << "wendlark: '--json' goes with '--list-tabs'\n"
            << err;
        QTest::newRow("wendlark --bogus")
            << app << QStringList{"--bogus"} << 2 << "wendlark: unknown option '--bogus'\n"
            << err;
        QTest::newRow("wendlarkd --version")
            << daemon << QStringList{"--version"} << 0 << "wendlarkd " + version + "\n"
            << out;
        QTest::newRow("wendlarkd -v")
            << daemon << QStringList{"-v"} << 0 << "wendlarkd " + version + "\n"
            << out;
        QTest::newRow("wendlarkd --help")
            << daemon << QStringList{"--help"} << 0 << "Usage: wendlarkd [--socket PATH]\n"
            << out;
        // --help still answers with 0 when it follows a socket path that does not exist.
        QTest::newRow("wendlarkd --help after a socket")
            << daemon << QStringList{"-socket", "/nonexistent/s.sock", "--help"} << 0
            << "  -socket, --socket PATH" << out;
        QTest::newRow("wendlarkd --bogus")
            << daemon << QStringList{"--bogus"} << 2 << "wendlarkd: unknown option '--bogus'\n"
            << err;
        QTest::newRow("wendlarkd -socket without its path")
            << daemon << QStringList{"-socket"} << 2 << "wendlarkd: option '-socket' needs a value\n"
            << err;
        // Unlike the application's "--cwd=", the daemon gives an empty "--socket=" the same
        // message as a missing value.
        QTest::newRow("wendlarkd --socket= empty")
            << daemon << QStringList{"--socket="} << 2 << "wendlarkd: option '--socket' needs a value\n"
            << err;
        QTest::newRow("wendlarkd with an operand")
            << daemon << QStringList{"extra"} << 2 << "wendlarkd: unexpected argument 'extra'\n"
            << err;
        QTest::newRow("wendlark-relay --version")
            << relay << QStringList{"--version"} << 0 << "wendlark-relay " + version + "\n"
            << out;
        QTest::newRow("wendlark-relay --help") << relay << QStringList{"--help"} << 0
                                               << "  -v, --version           show the version" << out;
        // The relay words its refusal differently, with a colon and no quotes around the option.
        QTest::newRow("wendlark-relay --bogus")
            << relay << QStringList{"--bogus"} << 2 << "wendlark-relay: unknown option: --bogus\n"
            << err;
    }

    void everyProgramAnswersWithoutADisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, fragment);
        QFETCH(QProcess::ProcessChannel, stream);

        QProcess process;
        process.setProcessEnvironment(withoutADisplay());
        process.start(program, arguments);
        // waitForFinished returns false if the program fails to start or is still running after 30
        // seconds.
        QVERIFY(process.waitForFinished(30000));
        // NormalExit rules out a crash or an abort, which is how a missing display would end the
        // program.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
        // Binds a reference to the channel the row names; the other reference below must stay
        // empty.
        const QString &said = stream == QProcess::StandardOutput ? output : errorOutput;
        const QString &other = stream == QProcess::StandardOutput ? errorOutput : output;
        // Help output is longer than the fragment, so stdout is checked with contains; errors are
        // checked more strictly below.
        QVERIFY2(said.contains(fragment), qPrintable(said));
        QVERIFY2(other.isEmpty(), qPrintable(other));
        // An error is its line and at most a pointer to the help.
        if (stream == QProcess::StandardError) {
            QVERIFY2(said.startsWith(fragment), qPrintable(said));
            // At most two newline characters: the error line itself and an optional "Try '"
            // pointer.
            QVERIFY2(said.count(u'\n') <= 2, qPrintable(said));
            // section(u'\n', 1) is everything after the first newline, which must be empty or the
            // help pointer.
            QVERIFY2(said.section(u'\n', 1).isEmpty()
                         || said.section(u'\n', 1).startsWith(QLatin1String("Try '")),
                     qPrintable(said));
        }
        QCOMPARE(process.exitCode(), status);
    }

    // A Wayland session without XWayland: one line that says why, and no start.
    void aWaylandSessionWithoutXWaylandIsOneLine()
    {
        QProcessEnvironment environment = withoutADisplay();
        // A Wayland name with no DISPLAY: the program must see that XWayland is missing and refuse
        // before it starts.
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-test"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(APP_PATH), {});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The whole error output is compared exactly, so it is a single line with nothing else on
        // stderr.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
                 QStringLiteral("wendlark: this Wayland session has no XWayland (DISPLAY is not "
                                "set), and Wendlark needs X11 where the compositor offers no "
                                "layer-shell\n"));
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        // Only a nonzero exit is required here, not a particular code.
        QCOMPARE_NE(program.exitCode(), 0);
    }

    // The real program, with no display of any kind and no platform named: were it to make its
    // application object, Qt would abort it.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        // Unlike the fragment test, both streams are compared here in full.
        QTest::addColumn<QString>("errorOutput");

        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << "wendlark " + AppVersion::current() + "\n"
                                   << QString();
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "wendlark " + AppVersion::current() + "\n"
                            << QString();
        // What the program prints for --help must equal CommandLine::usage() exactly, tying the
        // printed help to that function.
        QTest::newRow("--help") << QStringList{"--help"} << 0 << CommandLine::usage() << QString();
        // The full refusal: the error line, then the pointer to the help, on stderr, with exit
        // code 2.
        QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << 2 << QString()
                                           << "wendlark: unknown option '--frobnicate'\n"
                                              "Try 'wendlark --help' for more information.\n";
    }

    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errorOutput);

        QProcess program;
        program.setProcessEnvironment(withoutADisplay());
        program.start(QStringLiteral(APP_PATH), arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Comparing both streams in full means a stray line on either one fails the row.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), errorOutput);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), output);
        QCOMPARE(program.exitCode(), status);
    }

    // The help names every option that the command line takes.
    void theHelpNamesTheOptions()
    {
        const QString usage = CommandLine::usage();
        QVERIFY(usage.startsWith(QStringLiteral("Usage: wendlark ")));
        // Each of these, given alone, must be recognised and decide something other than run,
        // whether help, version or a control request.
        for (const char *option : {"-h", "--help", "-v", "--version", "--toggle", "--show", "--hide",
                                   "--new-tab", "--list-tabs"}) {
            QVERIFY2(usage.contains(QLatin1String(option)), option);
            QCOMPARE_NE(CommandLine::parse({option}).action, Action::run);
        }
        // These only qualify other options (rows above show that --cwd, --select-tab and --json
        // alone are errors), so only their presence in the help is checked.
        for (const char *option : {"--cwd", "--title", "--select-tab", "--json"})
            QVERIFY2(usage.contains(QLatin1String(option)), option);
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication, so the test runner itself needs no display, just
// like the children it starts.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
