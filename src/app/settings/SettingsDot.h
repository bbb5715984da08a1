#pragma once

#include "views/controls/ThemeColor.h"

#include <QWidget>

namespace wendlark {

class PreferencesStore;

// A filled circle in a theme colour, the status dots of the cards.
class SettingsDot : public QWidget {
    Q_OBJECT

public:
    SettingsDot(PreferencesStore &preferences, qreal diameter, ThemeColor tone,
                QWidget *parent = nullptr);

    void setColor(ThemeColor tone);
    ThemeColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PreferencesStore &m_preferences;
    qreal m_diameter;
    ThemeColor m_color;
};

} // namespace wendlark
