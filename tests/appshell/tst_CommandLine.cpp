// The command line: what it asks for, read without a display, and the real program answering
// --help and --version where there is no display at all.

#include "services/AppVersion.h"
#include "shell/CommandLine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using namespace wendlark;
using Action = CommandLine::Action;

class tst_CommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("error");

        const QString none;
        QTest::newRow("nothing runs the application") << QStringList{} << Action::run << none;
        QTest::newRow("--help") << QStringList{"--help"} << Action::help << none;
        QTest::newRow("-h") << QStringList{"-h"} << Action::help << none;
        QTest::newRow("--version") << QStringList{"--version"} << Action::version << none;
        QTest::newRow("-v") << QStringList{"-v"} << Action::version << none;
        QTest::newRow("Qt's options are Qt's")
            << QStringList{"-platform", "xcb", "-style=fusion", "--display", ":3", "-reverse"}
            << Action::run << none;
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
        QTest::newRow("an operand after --") << QStringList{"--", "--help"} << Action::error
                                             << "unexpected argument '--help'";
        QTest::newRow("a Qt option without its value")
            << QStringList{"-platform"} << Action::error << "option '-platform' needs a value";
        QTest::newRow("a Qt flag given a value")
            << QStringList{"-reverse=yes"} << Action::error << "unknown option '-reverse=yes'";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, error);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.error, error);
    }

    // The real program, with no display of any kind and no platform named: were it to make its
    // application object, Qt would abort it.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errorOutput");

        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << "wendlark " + AppVersion::current() + "\n" << QString();
        QTest::newRow("-v") << QStringList{"-v"} << 0
                            << "wendlark " + AppVersion::current() + "\n" << QString();
        QTest::newRow("--help") << QStringList{"--help"} << 0 << CommandLine::usage() << QString();
        QTest::newRow("an unknown option")
            << QStringList{"--frobnicate"} << 2 << QString()
            << "wendlark: unknown option '--frobnicate'\n"
               "Try 'wendlark --help' for more information.\n";
    }

    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errorOutput);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(APP_PATH), arguments);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), errorOutput);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), output);
        QCOMPARE(program.exitCode(), status);
    }

    // The help names every option that the command line takes.
    void theHelpNamesTheOptions()
    {
        const QString usage = CommandLine::usage();
        QVERIFY(usage.startsWith(QStringLiteral("Usage: wendlark ")));
        for (const char *option : {"-h", "--help", "-v", "--version"}) {
            QVERIFY2(usage.contains(QLatin1String(option)), option);
            QCOMPARE_NE(CommandLine::parse({option}).action, Action::run);
        }
    }
};

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
