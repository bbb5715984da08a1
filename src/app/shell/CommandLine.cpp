/*
 * Sorts the arguments in one pass from the left. Help and version return at once, and so does the
 * first word that is not understood. The tool's own options are collected into ControlValues, and
 * Qt's options are copied into qtArguments together with their values. A "--" read after --new-tab
 * ends the pass and keeps the rest as the command. After the loop, a relative --cwd is made
 * absolute, and controlMistake then checks the collected values together, now that every option is
 * known. Any complaint becomes an error CommandLine through failure.
 */
#include "shell/CommandLine.h"

#include "models/ShellLine.h"
#include "models/TerminalSession.h"
#include "services/AppVersion.h"

#include <QDir>
#include <QUuid>

#include <array>

namespace wendlark {

namespace {

using namespace Qt::StringLiterals;

// Put in for each %1 of the usage, version and error texts.
const QString programName = u"wendlark"_s;

// Qt's own options that take a value (as the next argument, or after "="), without their dash.
constexpr std::array qtOptionsWithValue{
    "platform",        "platformpluginpath",
    "platformtheme",   "plugin",
    "qwindowgeometry", "qwindowicon",
    "qwindowtitle",    "display",
    "geometry",        "name",
    "title",           "session",
    "style",           "stylesheet",
    "qmljsdebugger",
};
// Qt's own options that take none.
constexpr std::array qtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// An exact, case-sensitive match against each name in turn, so "-Style" is not Qt's "style".
template<size_t N>
bool listed(const std::array<const char *, N> &names, const QString &name)
{
    for (const char *known : names) {
        if (name == QLatin1String(known))
            return true;
    }
    return false;
}

// Sets only the action and the message; every other field keeps its default.
CommandLine failure(const QString &error)
{
    CommandLine line;
    line.action = CommandLine::Action::error;
    line.error = error;
    return line;
}

} // namespace

namespace {

using Kind = ControlRequest::Kind;

// Matched against the whole argument, so "--select-tab=3" is found only through its part before
// "=" (see parse).
constexpr std::array<std::pair<const char *, Kind>, 6> controlOptions{{
    {"--show", Kind::show},
    {"--hide", Kind::hide},
    {"--toggle", Kind::toggle},
    {"--new-tab", Kind::newTab},
    {"--select-tab", Kind::selectTab},
    {"--list-tabs", Kind::listTabs},
}};

// The options of ours that take a value, as the next word or after "=".
constexpr std::array ownOptionsWithValue{"--select-tab", "--cwd", "--title"};

std::optional<Kind> controlKind(const QString &name)
{
    for (const auto &[option, kind] : controlOptions) {
        if (name == QLatin1String(option))
            return kind;
    }
    return std::nullopt;
}

bool hasControlBytes(const QString &text)
{
    return !ShellLine::shellQuoted(text).has_value();
}

// A number from 1 without a sign, or anything QUuid reads. For example "2" names a tab, while "0",
// "-1" and "+2" do not: toInt accepts "+2", so the plus sign is refused on its own.
bool namesATab(const QString &tab)
{
    bool number = false;
    const int index = tab.toInt(&number);
    return (number && index >= 1 && !tab.startsWith(u'+')) || !QUuid::fromString(tab).isNull();
}

// The values read, checked once every option is known.
struct ControlValues {
    // The control option as written, kept so a second, different one can be named in the conflict
    // message.
    std::optional<QString> kindOption;
    std::optional<QString> directory;
    std::optional<QString> title;
    // Set only by a "--" that follows --new-tab; it is an empty list when nothing follows, which
    // controlMistake refuses.
    std::optional<QStringList> command;
    bool json = false;
};

// Why the control options read do not make one request; empty when they do.
QString controlMistake(const ControlValues &values, const ControlRequest &request)
{
    // Without any control option, request.kind still holds its default, so it means nothing here;
    // hence the kindOption test.
    const bool newTab = values.kindOption && request.kind == Kind::newTab;
    // Values given with no control option at all; a stray --json is the one reported first.
    if (!values.kindOption && (values.directory || values.title || values.command || values.json))
        return values.json ? u"'--json' goes with '--list-tabs'"_s
                           : u"'--cwd', '--title' and a command go with '--new-tab'"_s;
    if (!newTab && (values.directory || values.title || values.command))
        return u"'--cwd', '--title' and a command go with '--new-tab'"_s;
    if (values.json && request.kind != Kind::listTabs)
        return u"'--json' goes with '--list-tabs'"_s;
    // For example "--select-tab 0" is refused here, with "0" quoted in the message.
    if (request.kind == Kind::selectTab && !namesATab(request.tab))
        return u"'--select-tab' needs a tab number from 1 or a tab id, not '%1'"_s.arg(request.tab);
    if (values.command && values.command->isEmpty())
        return u"'--' needs a command after it"_s;
    if (values.command) {
        for (qsizetype i = 0; i < values.command->size(); ++i) {
            // The message counts arguments from 1 after "--".
            if (hasControlBytes(values.command->at(i)))
                return u"argument %1 of the command has control characters in it"_s.arg(i + 1);
        }
    }
    if (values.title && (values.title->isEmpty() || hasControlBytes(*values.title)))
        return u"the title must be a line of text"_s;
    // An empty --cwd is never resolved by parse, so it is caught here, before the directory check.
    if (values.directory && values.directory->isEmpty())
        return u"'--cwd' needs a directory"_s;
    // Checks the resolved, absolute path, not the text as given; an empty answer ends the checks
    // with no mistake.
    if (values.directory)
        return ControlRequest::directoryRefusal(request.directory);
    return {};
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    CommandLine line;
    ControlValues control;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Answers at once, even after control options; an earlier unknown option has already
        // failed. "--bogus --help" is an error, while "--help --bogus" shows the help.
        if (argument == "-h"_L1 || argument == "--help"_L1)
            return {Action::help, {}, {}, {}, {}, {}};
        if (argument == "-v"_L1 || argument == "--version"_L1)
            return {Action::version, {}, {}, {}, {}, {}};
        // Before --new-tab is read, "--" falls to the operand check below: "-- ls" fails as
        // "unexpected argument 'ls'".
        if (argument == "--"_L1 && control.kindOption && line.request.kind == Kind::newTab) {
            control.command = arguments.mid(i + 1);
            break;
        }
        // The part before any "="; for example "--cwd=/tmp" gives "--cwd".
        const QString ownName = argument.section(u'=', 0, 0);
        if (listed(ownOptionsWithValue, ownName) || controlKind(argument) || argument == "--json"_L1) {
            const bool takesValue = listed(ownOptionsWithValue, ownName);
            const bool valueAttached = argument.contains(u'=');
            if (!takesValue && valueAttached)
                return failure(u"unknown option '%1'"_s.arg(argument));
            if (takesValue && !valueAttached && i + 1 >= arguments.size())
                return failure(u"option '%1' needs a value"_s.arg(argument));
            // A value taken from the next word moves i past it, so "--title -x" names the tab "-x"
            // and "-x" is never read as an option.
            const QString value = !takesValue   ? QString()
                                : valueAttached ? argument.section(u'=', 1)
                                                : arguments.at(++i);
            if (const std::optional<Kind> kind = controlKind(ownName)) {
                // Repeating the same option is allowed, and a later --select-tab value replaces
                // the earlier one; "--show --hide" fails.
                if (control.kindOption && *control.kindOption != ownName)
                    return failure(
                        u"'%1' and '%2' cannot be asked at once"_s.arg(*control.kindOption, ownName));
                control.kindOption = ownName;
                line.request.kind = *kind;
                if (*kind == Kind::selectTab)
                    line.request.tab = value;
            } else if (ownName == "--cwd"_L1) {
                control.directory = value;
            } else if (ownName == "--title"_L1) {
                control.title = value;
            } else {
                control.json = true;
            }
            continue;
        }
        // Bare words and "-" are refused. A lone "--" looks at the next word instead: it is
        // skipped when nothing follows, and refused otherwise.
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
        // A flag written with "=" is not in the valued list either, so "-sync=1" fails as an
        // unknown option.
        if (listed(qtFlags, name) && !valueAttached) {
            line.qtArguments.append(argument);
            continue;
        }
        if (!listed(qtOptionsWithValue, name))
            return failure(u"unknown option '%1'"_s.arg(argument));
        if (!valueAttached && i + 1 >= arguments.size())
            return failure(u"option '%1' needs a value"_s.arg(argument));
        const QString value = valueAttached ? argument.section(u'=', 1) : arguments.at(++i);
        // Kept in the form given, with a separate value word appended after it.
        line.qtArguments.append(argument);
        if (!valueAttached)
            line.qtArguments.append(value);
        if (name == "platform"_L1)
            line.platform = value;
        else if (name == "display"_L1)
            line.display = value;
    }
    // A relative directory is taken from workingDirectory or the process's own; for example "../x"
    // from "/srv/a" becomes "/srv/x".
    if (control.directory && !control.directory->isEmpty()) {
        const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
        line.request.directory = QDir::cleanPath(base.absoluteFilePath(*control.directory));
    }
    // Filled in even without a control option, so controlMistake can see what was given.
    line.request.title = control.title.value_or(QString());
    line.request.command = control.command.value_or(QStringList());
    line.request.json = control.json;
    if (const QString mistake = controlMistake(control, line.request); !mistake.isEmpty())
        return failure(mistake);
    // Without a control option the action stays run, and only the Qt options matter.
    if (control.kindOption)
        line.action = Action::control;
    return line;
}

QString CommandLine::usage()
{
    return u"Usage: %1 [OPTION]\n"
           u"  or:  %1 --new-tab [--cwd DIR] [--title TEXT] [-- COMMAND [ARGUMENT...]]\n"
           u"A terminal panel that waits at the edge of the screen, with an icon in the tray.\n"
           u"A start while it already runs on this display opens the running one's panel.\n"
           u"\n"
           u"The options below ask the running instance and end. When none runs, they start\n"
           u"Wendlark apart (its own session, output to its log) and ask it; --hide starts none.\n"
           u"  --show           open the panel\n"
           u"  --hide           close the panel\n"
           u"  --toggle         open the panel, or close it when it is open\n"
           u"  --new-tab        open a tab and show it, in the active tab's directory or in DIR\n"
           u"                   (--cwd), named TEXT (--title); COMMAND and its arguments, each\n"
           u"                   quoted, are typed into its shell, which stays when they end\n"
           u"  --select-tab N|ID  show the tab numbered N from 1, or the tab with that id\n"
           u"  --list-tabs      print the tabs, one a line: id, title, directory, status,\n"
           u"                   program (separated by tabs); with --json, a JSON array\n"
           u"  -h, --help       show this help and exit\n"
           u"  -v, --version    show the version and exit\n"
           u"\n"
           u"Qt's own options (-platform, -display, -style, ...) are passed on to Qt.\n"
           u"Exit status: 0 when done, 1 when Wendlark refused, did not answer or could not\n"
           u"start, 2 when the command line was not understood.\n"_s.arg(programName);
}

QString CommandLine::versionText()
{
    return programName + u' ' + AppVersion::current() + u'\n';
}

// Both %1 take the program name; error holds the one-line reason.
QString CommandLine::errorText() const
{
    return u"%1: %2\nTry '%1 --help' for more information.\n"_s.arg(programName, error);
}

} // namespace wendlark
