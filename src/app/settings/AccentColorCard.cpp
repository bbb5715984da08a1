/*
 * Builds the accent colour settings card and the static helpers that map between stored accent
 * text and the swatches. The constructor lays out a header row, holding a dot painted in the
 * theme's accent and a label, above a row with one button per preset followed by the custom
 * swatch. Each preset button writes its own hex to the preferences store when clicked. The custom
 * swatch's colour well reads and writes through accentColor and setAccentColor, which use the same
 * store. So every control here follows the store's accent text and keeps no colour state of its
 * own.
 */
#include "settings/AccentColorCard.h"

#include "settings/AccentSwatchButton.h"
#include "settings/CustomAccentSwatch.h"
#include "models/PreferencesStore.h"
#include "style/HexColor.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "settings/SettingsDot.h"
#include "views/controls/ThemeLabel.h"
#include "views/controls/SymbolLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace wendlark {

const QList<AccentColorCard::Preset> &AccentColorCard::accentPresets()
{
    // Built once on the first call and shared by every later call. accentTextFor falls back to the
    // first entry's text, so the default accent has to stay first.
    static const QList<Preset> presets = {
        {QStringLiteral("Phosphor green"), LarkTheme::defaultAccentHex()},
        {QStringLiteral("Amber"), QStringLiteral("#f0b429")},
        {QStringLiteral("Ice"), QStringLiteral("#6ec1ff")},
        {QStringLiteral("Magenta"), QStringLiteral("#e05a9b")},
    };
    return presets;
}

int AccentColorCard::selectedPreset(const QString &accentHex)
{
    const QList<Preset> &presets = accentPresets();
    // Compares whole strings exactly. "#F0B429" does not match the Amber preset's "#f0b429", so
    // the result is -1 and the custom swatch counts as selected.
    for (int i = 0; i < presets.size(); ++i) {
        if (presets[i].hex == accentHex)
            return i;
    }
    return -1;
}

QString AccentColorCard::accentTextFor(const QColor &color)
{
    const QString text = hexString(color);
    // An empty result from hexString falls back to the first preset's text, so this never hands
    // empty accent text to the store.
    return text.isEmpty() ? accentPresets().first().hex : text;
}

AccentColorCard::AccentColorCard(PreferencesStore &preferences, QWidget *parent)
    : SettingsCard(preferences, parent)
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(rowPadding, rowPadding, rowPadding, rowPadding);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // 14 across in a 16-wide frame, so it lines up with the other rows' symbols.
    auto *dot = new SettingsDot(preferences, 14, &LarkTheme::accent, body);
    dot->setFixedSize(SymbolLabel::columnWidth, SymbolLabel::columnWidth);
    header->addWidget(dot);
    header->addWidget(new ThemeLabel(preferences, QStringLiteral("Accent Color"), LarkType::formValue(),
                                     &LarkTheme::fg, body));
    header->addStretch(1);
    column->addLayout(header);

    auto *swatches = new QHBoxLayout;
    swatches->setSpacing(4);
    for (const Preset &preset : accentPresets()) {
        // Each button is parented to body and also kept in m_presets for presetSwatches(). A click
        // writes its hex to the store directly, not through this card.
        auto *swatch = new AccentSwatchButton(preferences, preset.hex, preset.name, body);
        m_presets.append(swatch);
        swatches->addWidget(swatch);
    }
    // The well gets its colour only through these two lambdas, which capture this card and so read
    // and write the preferences store.
    TransparentColorWell::Binding binding;
    binding.get = [this] { return accentColor(); };
    binding.set = [this](const QColor &color) { setAccentColor(color); };
    m_custom = new CustomAccentSwatch(preferences, std::move(binding), body);
    swatches->addWidget(m_custom);
    swatches->addStretch(1);
    column->addLayout(swatches);

    contentLayout()->addWidget(body);
}

QColor AccentColorCard::accentColor() const
{
    // Stored text that does not parse shows the theme's default accent rather than an invalid
    // colour.
    return colorFromHex(m_preferences.accentHex()).value_or(LarkTheme::defaultAccent());
}

void AccentColorCard::setAccentColor(const QColor &color)
{
    // Stored as text, so the store's change signal drives every swatch's selection. When the
    // resulting text equals a preset's exactly, that preset's button becomes selected instead of
    // the custom swatch.
    m_preferences.setAccentHex(accentTextFor(color));
}

} // namespace wendlark
