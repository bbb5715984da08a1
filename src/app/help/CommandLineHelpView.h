#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace wendlark {

class CommandLineHelpList;
class CommandLineHelpSearchBar;
class HelpResizeHandle;
class LarkState;

// The row that opens and closes the sidebar's command-line help: an info symbol, its title and a
// chevron that points up while the panel is open.
class CommandLineHelpTrigger : public QAbstractButton {
    Q_OBJECT

public:
    explicit CommandLineHelpTrigger(LarkState *state, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<LarkState> m_state;
};

// The compact command-line help: a search field, the list of commands (a click types one into
// the active tab and closes the panel), "Open as Tab" and a grip that sets the list's height.
// With `showsTrigger` it sits under its own trigger row, open while LarkState::showCommandHelp is
// set; without, it is the top bar's popover content and always shows its panel. Query, height and
// hover belong to this one view and start afresh with it.
class CommandLineHelpView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 180;

    CommandLineHelpView(LarkState *state, bool showsTrigger = true, QWidget *parent = nullptr);

    CommandLineHelpTrigger *trigger() const { return m_trigger; }
    QWidget *panel() const { return m_panel; }
    CommandLineHelpSearchBar *searchBar() const { return m_searchBar; }
    CommandLineHelpList *list() const { return m_list; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QAbstractButton *openAsTabButton() const { return m_openAsTab; }
    HelpResizeHandle *resizeHandle() const { return m_handle; }
    qreal helpPanelHeight() const { return m_helpPanelHeight; }
    // The panel's shadow: black at 0.4 in the dark appearance, none in the light one.
    QColor shadowColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildPanel();
    void setHelpPanelHeight(qreal height);
    void followState();

    QPointer<LarkState> m_state;
    const bool m_showsTrigger;
    CommandLineHelpTrigger *m_trigger = nullptr;
    QWidget *m_triggerDivider = nullptr;
    QWidget *m_panel = nullptr;
    CommandLineHelpSearchBar *m_searchBar = nullptr;
    CommandLineHelpList *m_list = nullptr;
    QScrollArea *m_scroll = nullptr;
    QAbstractButton *m_openAsTab = nullptr;
    HelpResizeHandle *m_handle = nullptr;
    qreal m_helpPanelHeight;
};

} // namespace wendlark
