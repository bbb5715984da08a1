/*
 * A button with no look of its own that lays other widgets out in one horizontal row and takes
 * every click on them. Parts added with addToRow let the mouse pass through to the button, its
 * size hints are the row's, and it paints nothing, so only the parts are seen; makeCopyIconButton
 * builds one holding a single copy symbol.
 */
#include "settings/SettingsPlainButton.h"

#include "settings/SettingsParts.h"
#include "settings/SystemFont.h"
#include "style/LarkType.h"

#include <QHBoxLayout>

namespace wendlark {

SettingsPlainButton::SettingsPlainButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
}

void SettingsPlainButton::addToRow(QWidget *part, int stretch)
{
    // Without this the part would take the press itself and the button would never emit clicked.
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->addWidget(part, stretch);
}

QSize SettingsPlainButton::sizeHint() const
{
    // No margins or spacing are added, so the button is exactly as large as its parts.
    return m_row->sizeHint();
}

QSize SettingsPlainButton::minimumSizeHint() const
{
    return m_row->minimumSize();
}

// Draws nothing: the button looks like its parts alone.
void SettingsPlainButton::paintEvent(QPaintEvent *)
{
}

SettingsPlainButton *makeCopyIconButton(PreferencesStore &preferences, QWidget *parent)
{
    auto *button = new SettingsPlainButton(parent);
    button->setObjectName(QStringLiteral("copyButton"));
    button->setAccessibleName(QStringLiteral("Copy"));
    // The symbol's column is sized by symbolWidth for the caption font, not the 16-wide default.
    button->addToRow(new SettingsSymbol(preferences, QStringLiteral("square.on.square"),
                                        LarkType::captionEmph(), &LarkTheme::fgMute, button,
                                        symbolWidth(LarkType::captionEmph())));
    return button;
}

} // namespace wendlark
