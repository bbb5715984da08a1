#pragma once

#include "shell/ControlRequest.h"

#include <QString>
#include <QStringList>

namespace wendlark {

// What the command line asks of the application, worked out from the arguments alone, before
// anything needs a display: `--help` and `--version` answer and end at once, as any program's
// do; the control options (`--show`, `--toggle`, `--new-tab`, ...) are a request for the running
// instance; Qt's own options (-platform, -display, -style, ...) are left for Qt; anything else is
// an error that ends the start with a message.
struct CommandLine {
    // `control`: `request` goes to the running instance; with none running, one is started apart
    // from this start (for any request but a hide), which hands it the request and ends.
    enum class Action { run, control, help, version, error };

    // Exit statuses: 0 for an answer, 2 for a command line that was not understood (as the shell's
    // own tools use them).
    static constexpr int answeredStatus = 0;
    static constexpr int misusedStatus = 2;

    Action action = Action::run;
    // For an error: what was wrong, one line without the program's name.
    QString error;
    // The values of Qt's -platform and -display options; empty when not given.
    QString platform;
    QString display;
    // Qt's options as given (each with its value), for an application started for a request.
    QStringList qtArguments;
    // For `control`: checked, its directory made absolute.
    ControlRequest request;

    // `arguments` without the program itself. The first option that decides (help, version, or
    // one not understood) wins, as the options are read from the left; a control option decides
    // nothing until the end, where its values are checked. A relative `--cwd` is taken from
    // `workingDirectory` (the process's own when empty).
    static CommandLine parse(const QStringList &arguments, const QString &workingDirectory = {});

    // The help text, ending in a line feed.
    static QString usage();
    // "wendlark <version>" and a line feed.
    static QString versionText();
    // The error and a pointer to the help, each on a line of its own.
    QString errorText() const;
};

} // namespace wendlark
