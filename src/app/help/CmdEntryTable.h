#pragma once

#include "help/CmdEntry.h"

#include <QList>
#include <QString>
#include <QStringView>

// The command-line help table: a Markdown table shipped inside the application, read once per
// process, and the search over it that both help views share.
namespace wendlark::CmdEntryTable {

// The shipped table's resource path, looked up as the bundle does: by name, type and subfolder.
QString resourcePath(const QString &name, const QString &type, const QString &subfolder);
QString bundledTablePath();

// The entries of a table's text, in file order. A line is a row when, trimmed of spaces and tabs,
// it starts with "|" and holds neither "---" nor "Command"; it gives an entry when at least three
// of its cells are not empty (command, arguments, description; further cells are ignored).
QList<CmdEntry> parse(QStringView text);

// The entries of the table file at `path`; empty when it is missing, unreadable or not UTF-8.
QList<CmdEntry> load(const QString &path);

// The entries whose command or description holds `query`, ignoring case; all of them for an
// empty query. The arguments are never searched, and a query is not trimmed.
QList<CmdEntry> filter(const QList<CmdEntry> &entries, const QString &query);

// The shipped table, loaded on first use and kept for the life of the process, so the entries'
// ids never change while it runs.
const QList<CmdEntry> &allCmds();

} // namespace wendlark::CmdEntryTable
