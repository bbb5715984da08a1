#pragma once

#include "views/controls/ThemeColor.h"

#include <QLabel>

namespace wendlark {

class PreferencesStore;

// A plain-text label in one of the type scale's fonts and a theme colour that follows the
// appearance and the accent. Outside text stays plain: it is never read as rich text.
class ThemeLabel : public QLabel {
    Q_OBJECT

public:
    ThemeLabel(PreferencesStore &preferences, const QString &text, const QFont &font, ThemeColor color,
               QWidget *parent = nullptr);

    void setColor(ThemeColor color);

private:
    void applyTheme();

    PreferencesStore &m_preferences;
    ThemeColor m_color;
};

} // namespace wendlark
