/*
 * Builds one CommandLineHelpRow per entry and shows or hides the rows to match a query. The
 * constructor stacks the rows in table order and passes each row's click on as entryClicked with
 * that row's entry. setQuery runs CmdEntryTable::filter and matches its result to rows by entry
 * id, so ids must differ between entries.
 */
#include "help/CommandLineHelpList.h"

#include "help/CmdEntryTable.h"
#include "help/CommandLineHelpRow.h"
#include "models/PreferencesStore.h"
#include "state/TabList.h"
#include "views/controls/ThemeChanges.h"

#include <QSet>
#include <QVBoxLayout>

namespace wendlark {

CommandLineHelpList::CommandLineHelpList(TabList &tabs, const PreferencesStore &preferences,
                                         const QList<CmdEntry> &entries, QWidget *parent)
    : QWidget(parent)
    , m_entries(entries)
{
    setObjectName(QStringLiteral("commandLineHelpList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const CmdEntry &entry : entries) {
        auto *row = new CommandLineHelpRow(tabs, preferences, entry, this);
        connect(row, &CommandLineHelpRow::clicked, this,
                [this, row](bool typed) { emit entryClicked(row->entry(), typed); });
        column->addWidget(row);
        m_rows.append(row);
    }
    // The stretch takes the spare height, so the rows stay packed at the top.
    column->addStretch(1);
    repaintOnThemeChange(preferences, this);
}

void CommandLineHelpList::setQuery(const QString &query)
{
    m_query = query;
    // Matching by id rather than by position keeps it working as filter drops entries.
    QSet<QUuid> shown;
    for (const CmdEntry &entry : CmdEntryTable::filter(m_entries, query))
        shown.insert(entry.id);
    for (CommandLineHelpRow *row : std::as_const(m_rows))
        row->setVisible(shown.contains(row->entry().id));
}

QList<CmdEntry> CommandLineHelpList::shownEntries() const
{
    return CmdEntryTable::filter(m_entries, m_query);
}

QList<CommandLineHelpRow *> CommandLineHelpList::shownRows() const
{
    QList<CommandLineHelpRow *> rows;
    for (CommandLineHelpRow *row : m_rows) {
        // isHidden rather than isVisible, so a row counts as shown even while the list itself is
        // off screen.
        if (!row->isHidden())
            rows.append(row);
    }
    return rows;
}

} // namespace wendlark
