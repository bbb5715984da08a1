#pragma once

#include "help/CmdEntry.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace wendlark {

class CommandLineHelpRow;
class PreferencesStore;
class TabList;

// The rows of the command-line help, one per entry in table order, of which a query shows those
// that match. Every row is built once; a query only shows and hides them.
class CommandLineHelpList : public QWidget {
    Q_OBJECT

public:
    CommandLineHelpList(TabList &tabs, const PreferencesStore &preferences,
                        const QList<CmdEntry> &entries, QWidget *parent = nullptr);

    void setQuery(const QString &query);
    QString query() const { return m_query; }
    // The entries the current query lets through, in table order.
    QList<CmdEntry> shownEntries() const;
    QList<CommandLineHelpRow *> shownRows() const;

signals:
    // After a row typed its command.
    void entryClicked(const wendlark::CmdEntry &entry, bool typed);

private:
    QList<CmdEntry> m_entries;
    QList<CommandLineHelpRow *> m_rows;
    QString m_query;
};

} // namespace wendlark
