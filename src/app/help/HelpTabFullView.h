#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;

namespace wendlark {

class CommandLineHelpList;
class CommandLineHelpSearchBar;
class PreferencesStore;
class TabList;

// The command-line help as a content tab: a header with the number of matching commands, the
// search field and the whole list, which takes all the height there is. A click types the
// command into the active tab and leaves this tab selected. Its query is its own and starts
// afresh whenever the tab is shown anew.
class HelpTabFullView : public QWidget {
    Q_OBJECT

public:
    explicit HelpTabFullView(TabList &tabs, const PreferencesStore &preferences,
                             QWidget *parent = nullptr);

    CommandLineHelpSearchBar *searchBar() const { return m_searchBar; }
    CommandLineHelpList *list() const { return m_list; }
    QLabel *countLabel() const { return m_count; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildHeader();
    void applyTheme();
    void showCount();

    const PreferencesStore &m_preferences;
    CommandLineHelpSearchBar *m_searchBar = nullptr;
    CommandLineHelpList *m_list = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
};

} // namespace wendlark
