#pragma once

#include <QWidget>

class QAbstractButton;

namespace wendlark {

class PreferencesStore;
class TabList;

// What the expanded panel shows while no session is active: a terminal symbol, "No Terminal
// Sessions", a hint and a "New Session" button that creates (and so activates) a session.
class EmptySessionsView : public QWidget {
    Q_OBJECT

public:
    EmptySessionsView(TabList &tabs, const PreferencesStore &preferences, QWidget *parent = nullptr);

    QAbstractButton *newSessionButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();
    int columnHeight() const;

    TabList &m_tabs;
    const PreferencesStore &m_preferences;
    QAbstractButton *m_button;
};

} // namespace wendlark
