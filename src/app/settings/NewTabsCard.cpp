/*
 * Builds one row with a symbol, a wrapped label and a toggle bound both ways to the store's
 * new-tabs-in-active-directory setting. The toggle writes the store, and the store's change signal
 * sets the toggle back, so a change made elsewhere shows here. The toggle also takes the new theme
 * on each theme change.
 */
#include "settings/NewTabsCard.h"

#include "models/PreferencesStore.h"
#include "style/LarkType.h"
#include "views/controls/LarkToggle.h"
#include "views/controls/ThemeChanges.h"
#include "views/controls/ThemeLabel.h"
#include "views/controls/SymbolLabel.h"

#include <QHBoxLayout>

namespace wendlark {

NewTabsCard::NewTabsCard(PreferencesStore &preferences, QWidget *parent)
    : SettingsCard(preferences, parent)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    layout->setSpacing(8);
    layout->addWidget(new SymbolLabel(preferences, QStringLiteral("folder"), LarkType::body(),
                                      &LarkTheme::fgMute, row));
    // Wrapped: on one line the text would widen the popover's column past its fixed width.
    auto *label = new ThemeLabel(preferences, QStringLiteral("New Tabs Open in the Current Directory"),
                                 LarkType::formValue(), &LarkTheme::fg, row);
    label->setWordWrap(true);
    // Stretch 1 gives the label all spare width, which keeps the toggle at the right edge.
    layout->addWidget(label, 1);
    m_toggle = new LarkToggle(preferences.theme(), row);
    m_toggle->setObjectName(QStringLiteral("newTabsInActiveDirectoryToggle"));
    layout->addWidget(m_toggle);
    contentLayout()->addWidget(row);

    // The initial state is set before the write-back connection exists, so showing the stored
    // value never writes it back to the store.
    m_toggle->setOn(preferences.newTabsInActiveDirectory());
    connect(m_toggle, &LarkToggle::toggled, &preferences,
            &PreferencesStore::setNewTabsInActiveDirectory);
    // The toggle is the context object, so the connection ends when the toggle is destroyed.
    connect(&preferences, &PreferencesStore::newTabsInActiveDirectoryChanged, m_toggle,
            [this, &preferences] { m_toggle->setOn(preferences.newTabsInActiveDirectory()); });
    onThemeChange(preferences, m_toggle,
                  [this, &preferences] { m_toggle->setTheme(preferences.theme()); });
}

} // namespace wendlark
