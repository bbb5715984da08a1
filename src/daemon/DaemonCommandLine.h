#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wendlark {

// What wendlarkd is told on its command line: the socket to listen on (the application names its
// own with -socket, the Unix form --socket works too), or a question answered at once. Parsing
// never exits: main() prints what comes back.
struct DaemonCommandLine {
    enum class Action { run, help, version, error };

    static constexpr int answeredStatus = 0;
    static constexpr int misusedStatus = 2;

    Action action = Action::run;
    // The socket named on the command line; empty for the user's own.
    QByteArray socketPath;
    // For an error: what was wrong, one line without the program's name.
    QString error;

    // `arguments` without the program itself. The first option that decides (help, version, or
    // one not understood) wins.
    static DaemonCommandLine parse(const QStringList &arguments);

    static QString usage();
    // "wendlarkd <version>" and a line feed.
    static QString versionText();
    // The error and a pointer to the help, each on a line of its own.
    QString errorText() const;
};

} // namespace wendlark
