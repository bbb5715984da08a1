#pragma once

#include "views/tabs/HelpTabRow.h"
#include "views/tabs/NotesTabRow.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace wendlark {

class LarkState;
class SidebarRowFrame;
class SidebarTabRow;

// The sidebar's list of tabs: the notes row while the notes tab is open, the help row while the
// help tab is selected, then one row per session in the state's order, keyed by session id so a
// row keeps its hover and pulse across changes. It paints the rows' shadows behind them.
class SidebarTabList : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 4;
    static constexpr int margin = 8;

    explicit SidebarTabList(LarkState &state, QWidget *parent = nullptr);

    NotesTabRow *notesRow() const { return m_notesRow; }
    HelpTabRow *helpRow() const { return m_helpRow; }
    SidebarTabRow *row(const QUuid &sessionID) const { return m_rows.value(sessionID); }
    // The rows from top to bottom, as laid out.
    QList<SidebarRowFrame *> rowsInOrder() const;
    // The row of what the content area shows.
    SidebarRowFrame *selectedRow() const;

signals:
    // The rows or the selected one changed.
    void rowsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void refreshActive();
    void applyAppearance();
    void watch(SidebarRowFrame *row);

    LarkState &m_state;
    QVBoxLayout *m_layout;
    QPointer<NotesTabRow> m_notesRow;
    QPointer<HelpTabRow> m_helpRow;
    QHash<QUuid, SidebarTabRow *> m_rows;
};

} // namespace wendlark
