/*
 * Asks once on a GNOME Wayland session whether to add the hot key to GNOME's custom shortcuts. The
 * constructor watches the panel store and calls offerIfDue each time the panel expands. offerIfDue
 * opens a sheet over the panel content, and answer stores the choice. The open sheet is held in a
 * guarded pointer, so no second sheet opens while it exists, and a later expansion can ask again
 * once it is gone.
 */
#include "settings/GnomeShortcutOffer.h"

#include "base/HotKey.h"
#include "models/PreferencesStore.h"
#include "platform/GnomeShortcut.h"
#include "state/LarkState.h"
#include "views/controls/LarkSheet.h"

#include <QWidget>

namespace wendlark {

GnomeShortcutOffer::GnomeShortcutOffer(LarkState &state, QWidget *panel)
    : QObject(panel)
    , m_state(state)
    , m_panel(panel)
{
    connect(&state.panel(), &PanelStore::isExpandedChanged, this, [this] {
        if (m_state.panel().isExpanded())
            offerIfDue();
    });
}

// The conditions are checked left to right and stop at the first false one. The GNOME probes run
// only when no answer is stored and WAYLAND_DISPLAY is set.
bool GnomeShortcutOffer::isDue(const PreferencesStore &preferences)
{
    // A GNOME session on X11 lets the hot key be grabbed as anywhere else.
    return !preferences.gnomeShortcutOfferAnswered() && qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        && GnomeShortcut::isGnome() && GnomeShortcut::isAvailable() && !GnomeShortcut::isAdded();
}

LarkSheet *GnomeShortcutOffer::offerIfDue()
{
    if (m_sheet || !isDue(m_state.preferences()))
        return nullptr;
    const QString chord = HotKey::label(m_state.preferences().hotKey());
    LarkSheet::Content content;
    content.title = QStringLiteral("Open Wendlark with %1?").arg(chord);
    content.message = QStringLiteral(
                          "GNOME lets no application take a key for itself. Wendlark can add %1 to "
                          "GNOME's keyboard shortcuts, running \"wendlark --toggle\"; your other "
                          "shortcuts stay as they are. You can remove it in the settings.")
                          .arg(chord);
    // No cancel button: a sheet dropped unanswered reports none of these, and is asked again.
    content.buttons = {{QStringLiteral("Not Now"), LarkSheet::Role::plain},
                       {QStringLiteral("Add Shortcut"), LarkSheet::Role::plain}};
    content.defaultButton = add;
    m_sheet = LarkSheet::open(m_panel, content, m_state.preferences().theme());
    if (m_sheet)
        connect(m_sheet, &LarkSheet::answered, this, [this](int index) { answer(index); });
    return m_sheet;
}

void GnomeShortcutOffer::answer(int index)
{
    // Any index other than the two buttons stores nothing, so the offer stays due.
    if (index != notNow && index != add)
        return;
    if (index == add)
        GnomeShortcut::add(m_state.preferences().hotKey());
    // Both answers are stored. isDue then returns false, and the question is not asked again.
    m_state.preferences().setGnomeShortcutOfferAnswered(true);
}

} // namespace wendlark
