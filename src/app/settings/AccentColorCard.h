#pragma once

#include "settings/SettingsCard.h"

#include <QList>

namespace wendlark {

class AccentSwatchButton;
class CustomAccentSwatch;

// The accent colour card: the current accent, the preset swatches and the custom colour.
class AccentColorCard : public SettingsCard {
    Q_OBJECT

public:
    struct Preset {
        QString name;
        QString hex;
    };

    // In display order; the first is the default accent.
    static const QList<Preset> &accentPresets();
    // The preset the accent text selects (exact text, case included), or -1 for the custom swatch.
    static int selectedPreset(const QString &accentHex);
    // The text a chosen colour is stored as: "#rrggbb" in lower case, the default accent's text
    // for a colour that has none.
    static QString accentTextFor(const QColor &color);

    explicit AccentColorCard(PreferencesStore &preferences, QWidget *parent = nullptr);

    // The colour the colour well shows and sets.
    QColor accentColor() const;
    void setAccentColor(const QColor &color);

    QList<AccentSwatchButton *> presetSwatches() const { return m_presets; }
    CustomAccentSwatch *customSwatch() const { return m_custom; }

private:
    QList<AccentSwatchButton *> m_presets;
    CustomAccentSwatch *m_custom = nullptr;
};

} // namespace wendlark
