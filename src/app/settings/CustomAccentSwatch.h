#pragma once

#include "settings/TransparentColorWell.h"

#include <QWidget>

namespace wendlark {

class PreferencesStore;

// The last swatch: the accent itself, marked by a dashed edge, selected whenever no preset is.
// Clicks go to the invisible colour well lying over it.
class CustomAccentSwatch : public QWidget {
    Q_OBJECT

public:
    CustomAccentSwatch(PreferencesStore &preferences, TransparentColorWell::Binding color,
                       QWidget *parent = nullptr);

    bool isSelected() const;
    QColor color() const;
    TransparentColorWell *well() const { return m_well; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followAccent();

    PreferencesStore &m_preferences;
    TransparentColorWell *m_well;
};

} // namespace wendlark
