#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace wendlark {

class LarkSheet;
class LarkState;
class PreferencesStore;

// On a GNOME Wayland session no application may take a key for itself: the hot key works only as
// a shortcut of GNOME's own that runs `wendlark --toggle`. The first time the panel opens there,
// with no such shortcut yet, the user is asked once whether to add it. "Add" appends it to GNOME's
// list of custom shortcuts; "Not Now" is remembered and never asked again; a question the panel
// drops unanswered (it collapsed, or Escape) is asked again the next time it opens. The settings'
// row adds or removes the shortcut at any time after.
class GnomeShortcutOffer : public QObject {
    Q_OBJECT

public:
    // The answers, as the sheet's buttons stand from left to right.
    static constexpr int notNow = 0;
    static constexpr int add = 1;

    // Asks over `panel` (the panel's content) each time the panel opens while the offer is due.
    GnomeShortcutOffer(LarkState &state, QWidget *panel);

    // Whether this session should be asked: GNOME on Wayland, GNOME's schema at hand, no
    // shortcut of ours in its list, and no answer stored.
    static bool isDue(const PreferencesStore &preferences);
    // Asks now when due and not already asking; the question, else null.
    LarkSheet *offerIfDue();

private:
    void answer(int index);

    LarkState &m_state;
    QWidget *m_panel;
    QPointer<LarkSheet> m_sheet;
};

} // namespace wendlark
