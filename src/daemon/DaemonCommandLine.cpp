/*
 * Turns the daemon's arguments into one DaemonCommandLine, scanning left to right and returning at
 * the first help, version or error. Only the socket option takes a value, and a later one replaces
 * an earlier. `usage`, `versionText` and `errorText` build the texts that main prints, each naming
 * the program by `programName`.
 */
#include "DaemonCommandLine.h"

#include <QFile>

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

// The version is the project's own, set once in CMake for every program.
static_assert(sizeof(WENDLARK_VERSION) > 1, "the project's VERSION must be set in CMake");

const QString programName = u"wendlarkd"_s;

DaemonCommandLine failure(const QString &error)
{
    DaemonCommandLine line;
    line.action = DaemonCommandLine::Action::error;
    line.error = error;
    return line;
}

} // namespace

DaemonCommandLine DaemonCommandLine::parse(const QStringList &arguments)
{
    DaemonCommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The scan stops at whatever decides first, so "--bogus --help" is an error while
        // "--socket x --help" is help.
        if (argument == "-h"_L1 || argument == "--help"_L1) {
            line.action = Action::help;
            return line;
        }
        if (argument == "-v"_L1 || argument == "--version"_L1) {
            line.action = Action::version;
            return line;
        }
        QString value;
        if (argument.startsWith("--socket="_L1)) {
            // section(u'=', 1) keeps everything after the first '=', so "--socket=a=b" gives the
            // path "a=b".
            value = argument.section(u'=', 1);
        } else if (argument == "-socket"_L1 || argument == "--socket"_L1) {
            if (i + 1 >= arguments.size())
                return failure(u"option '%1' needs a value"_s.arg(argument));
            value = arguments.at(++i);
        } else if (argument.startsWith(u'-') && argument != "-"_L1) {
            return failure(u"unknown option '%1'"_s.arg(argument));
        } else {
            return failure(u"unexpected argument '%1'"_s.arg(argument));
        }
        // Catches both "--socket=" and an empty separate value. The message names the option
        // without its "=".
        if (value.isEmpty())
            return failure(u"option '%1' needs a value"_s.arg(argument.section(u'=', 0, 0)));
        // Converted with the local file name encoding, since the path is handed to the system as
        // bytes.
        line.socketPath = QFile::encodeName(value);
    }
    return line;
}

QString DaemonCommandLine::usage()
{
    return u"Usage: %1 [--socket PATH]\n"
           u"Wendlark's terminal daemon: it runs the shells of Wendlark's tabs, so they go on\n"
           u"while the application is closed or restarted. The application starts it.\n"
           u"\n"
           u"  -socket, --socket PATH  listen on PATH (default: wendlark.sock in\n"
           u"                          $XDG_RUNTIME_DIR, else in /tmp/wendlark-<uid>)\n"
           u"  -h, --help              show this help and exit\n"
           u"  -v, --version           show the version and exit\n"_s.arg(programName);
}

QString DaemonCommandLine::versionText()
{
    return programName + u' ' + QStringLiteral(WENDLARK_VERSION) + u'\n';
}

QString DaemonCommandLine::errorText() const
{
    return u"%1: %2\nTry '%1 --help' for more information.\n"_s.arg(programName, error);
}

} // namespace wendlark
