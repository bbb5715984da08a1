#pragma once

#include "style/TrayGlyphTone.h"

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>

class QSystemTrayIcon;

namespace wendlark {

// Keeps the tray item's glyph in the tone that stands out on the tray (TrayGlyphTone): at once,
// and again whenever the application's palette or the desktop's theme changes.
class StatusItemIcon : public QObject {
    Q_OBJECT

public:
    // The colour a tray announces for its icons; by default asked of the desktop.
    using TrayForeground = std::function<std::optional<QColor>()>;

    // Lives as long as `item`, whose child it becomes.
    explicit StatusItemIcon(QSystemTrayIcon *item, TrayForeground trayForeground = {});

    TrayGlyphTone::Tone tone() const { return m_tone; }
    // Looks at the tray and the theme again and redraws the glyph when its tone changed.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(TrayGlyphTone::Tone tone);

    QSystemTrayIcon *m_item;
    TrayForeground m_trayForeground;
    TrayGlyphTone::Tone m_tone = TrayGlyphTone::Tone::light;
    bool m_applied = false;
};

} // namespace wendlark
