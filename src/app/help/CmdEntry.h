#pragma once

#include <QString>
#include <QUuid>

namespace wendlark {

// One row of the command-line help table. The id only tells rows apart for the life of the
// process; it is made with the entry and never stored.
struct CmdEntry {
    QUuid id;
    QString cmd;
    QString args;
    QString desc;

    static CmdEntry make(const QString &cmd, const QString &args, const QString &desc);

    // What the row shows: the command, and its arguments after one space when it has any.
    QString commandText() const;
    // What a click types: the shown text without control characters, so a table row can never
    // press Return, Tab or an escape sequence in the user's shell.
    QString typedText() const;
};

} // namespace wendlark
