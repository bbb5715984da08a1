/*
 * A label whose text colour is read from the current theme through a member pointer. applyTheme
 * writes that colour into the palette's WindowText role. It runs once at construction, again after
 * setColor, and again on each theme change.
 */
#include "views/controls/ThemeLabel.h"

#include "models/PreferencesStore.h"
#include "views/controls/ThemeChanges.h"

namespace wendlark {

ThemeLabel::ThemeLabel(PreferencesStore &preferences, const QString &text, const QFont &font,
                       ThemeColor color, QWidget *parent)
    : QLabel(parent)
    , m_preferences(preferences)
    , m_color(color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    // Inside a button a label would otherwise draw in the button-text colour, not the theme's.
    setForegroundRole(QPalette::WindowText);
    // The signals fire only on later changes, so the initial colour has to be applied here.
    applyTheme();
    onThemeChange(preferences, this, [this] { applyTheme(); });
}

void ThemeLabel::setColor(ThemeColor color)
{
    m_color = color;
    applyTheme();
}

void ThemeLabel::applyTheme()
{
    // With a null colour pointer the palette is left as it is.
    if (!m_color)
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, (m_preferences.theme().*m_color)());
    setPalette(p);
}

} // namespace wendlark
