#pragma once

#include "settings/SettingsCard.h"

#include <QStringList>

namespace wendlark {

class LarkState;
class LarkToggle;
class SettingsRow;

// Where the panel opens and how large it may grow: "Open On" (the monitor with the pointer, or a
// monitor by name; each click moves to the next choice) and the full-size switch. Both show the
// preferences store and write to it alone.
class PanelPlacementCard : public SettingsCard {
    Q_OBJECT

public:
    explicit PanelPlacementCard(LarkState &state, QWidget *parent = nullptr);

    // What "Open On" shows for a stored choice: the monitor's name, or the pointer's monitor.
    static QString openOnText(const QString &screenName);
    // The choice after `current` among the pointer's monitor (empty) and `screenNames`; a chosen
    // monitor that is not connected is followed by the pointer's.
    static QString nextOpenOn(const QString &current, const QStringList &screenNames);

    SettingsRow *openOnRow() const { return m_openOn; }
    LarkToggle *fillsScreenToggle() const { return m_fillsScreen; }

private:
    void showChoices();
    QStringList screenNames() const;

    LarkState &m_state;
    SettingsRow *m_openOn;
    LarkToggle *m_fillsScreen;
};

} // namespace wendlark
