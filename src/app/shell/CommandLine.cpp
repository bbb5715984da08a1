#include "shell/CommandLine.h"

#include "services/AppVersion.h"

#include <array>

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

const QString programName = u"wendlark"_s;

// Qt's own options that take a value (as the next argument, or after "="), without their dash.
constexpr std::array qtOptionsWithValue{
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle", "display", "geometry", "name", "title", "session", "style",
    "stylesheet", "qmljsdebugger",
};
// Qt's own options that take none.
constexpr std::array qtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <size_t N>
bool listed(const std::array<const char *, N> &names, const QString &name)
{
    for (const char *known : names) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}

CommandLine failure(const QString &error)
{
    CommandLine line;
    line.action = CommandLine::Action::error;
    line.error = error;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == "-h"_L1 || argument == "--help"_L1)
            return {Action::help, {}, {}, {}};
        if (argument == "-v"_L1 || argument == "--version"_L1)
            return {Action::version, {}, {}, {}};
        if (argument == "--toggle"_L1) {
            line.action = Action::toggle;
            continue;
        }
        if (!argument.startsWith(u'-') || argument == "-"_L1 || argument == "--"_L1) {
            const QString operand = argument == "--"_L1 ? arguments.value(i + 1) : argument;
            if (operand.isEmpty())
                continue;
            return failure(u"unexpected argument '%1'"_s.arg(operand));
        }
        // Qt reads its options with one dash or two, and a value after "=" or as the next word.
        QString name = argument.mid(argument.startsWith("--"_L1) ? 2 : 1);
        const bool valueAttached = name.contains(u'=');
        name = name.section(u'=', 0, 0);
        if (listed(qtFlags, name) && !valueAttached)
            continue;
        if (!listed(qtOptionsWithValue, name))
            return failure(u"unknown option '%1'"_s.arg(argument));
        if (!valueAttached && i + 1 >= arguments.size())
            return failure(u"option '%1' needs a value"_s.arg(argument));
        const QString value = valueAttached ? argument.section(u'=', 1) : arguments.at(++i);
        if (name == "platform"_L1)
            line.platform = value;
        else if (name == "display"_L1)
            line.display = value;
    }
    return line;
}

QString CommandLine::usage()
{
    return u"Usage: %1 [OPTION]\n"
           u"A terminal panel that waits at the edge of the screen, with an icon in the tray.\n"
           u"A start while it already runs on this display opens the running one's panel.\n"
           u"\n"
           u"  --toggle         Show the running instance's panel, or hide it when it shows; starts "
           u"Wendlark when none runs\n"
           u"  -h, --help       show this help and exit\n"
           u"  -v, --version    show the version and exit\n"
           u"\n"
           u"Qt's own options (-platform, -display, -style, ...) are passed on to Qt.\n"_s
        .arg(programName);
}

QString CommandLine::versionText()
{
    return programName + u' ' + AppVersion::current() + u'\n';
}

QString CommandLine::errorText() const
{
    return u"%1: %2\nTry '%1 --help' for more information.\n"_s.arg(programName, error);
}

} // namespace wendlark
