#pragma once

#include "base/LarkStateTypes.h"

#include <QColor>
#include <QString>

#include <optional>

namespace wendlark {

// `color` with its opacity set to `alpha` (0..1), whatever it had.
QColor withAlpha(QColor color, float alpha);

// Every named colour of the interface, worked out from the appearance and an optional custom
// accent. A plain value of two words: views build one and read members while they paint. Only
// accent(), accentReadable(), accentTint() and focusBorder() follow the accent; every other member
// depends on the appearance alone. The ns* members are the colours handed to the terminal view and
// the note editor.
class LarkTheme {
public:
    LarkTheme(bool isDark, std::optional<QColor> accent);
    LarkTheme(Appearance appearance, std::optional<QColor> accent);

    bool isDark() const { return m_isDark; }

    // The dark surfaces, shared by all themes.
    static QColor darkL0();
    static QColor darkL1();
    static QColor darkL2();
    static QColor darkL3();

    // The fixed green; not the fallback of accent() in the light appearance. The text is the
    // accent setting's default and the first preset; the colour is read from it.
    static QString defaultAccentHex();
    static QColor defaultAccent();

    QColor nsTermBg() const;
    QColor nsTermFg() const;
    QColor nsTermSelectionBg() const;
    QColor L0() const;
    QColor L1() const;
    QColor L2() const;
    QColor L3() const;
    QColor stroke0() const;
    QColor stroke1() const;
    QColor stroke2() const;
    QColor stroke3() const;
    QColor mapStroke() const;
    QColor fg() const;
    QColor fgMid() const;
    QColor fgMute() const;
    QColor innerHighlight() const;
    QColor accent() const;
    // The accent kept readable on the panel: brightness at least 0.62 when dark, at most 0.4 when
    // light; hue, saturation and opacity unchanged.
    QColor accentReadable() const;
    QColor termBg() const;
    QColor groupBg() const;
    QColor danger() const;
    QColor hoverBg() const;
    QColor pressedBg() const;
    QColor glassBg() const;
    QColor glassBgHover() const;
    QColor arrowBg() const;
    QColor arrowBgHover() const;
    QColor iconFg() const;
    QColor iconFgMute() const;
    QColor scrim() const;
    QColor ctaBg() const;
    QColor ctaBgHover() const;
    QColor scrollCTABg() const;
    QColor scrollCTABgHover() const;
    QColor scrollCTABgUrgent() const;
    QColor scrollCTABgUrgentHover() const;
    QColor ctaFg() const;
    QColor pillBg() const;
    QColor pillBorder() const;
    QColor dotIdle() const;
    QColor dotLive() const;
    QColor dotAttn() const;
    QColor dotDead() const;
    QColor accentTint() const;
    QColor ctaBorder() const;
    QColor focusBorder() const;
    QColor aboutBg() const;
    QColor noteHeaderBg() const;
    QColor aboutLinkedInBg() const;
    QColor aboutLinkBlue() const;
    QColor aboutLinkBlueHover() const;
    QColor nsNoteBg() const;
    QColor nsNoteFg() const;
    QColor nsNoteGutterBg() const;
    QColor nsNoteGutterFg() const;
    QColor nsNoteGutterSeparator() const;

private:
    // HSB brightness clamped into [lower, upper]: raised to lower when at or below it, then lowered
    // to upper when above it. An invalid colour comes back unchanged.
    static QColor clampLightness(const QColor &color, float lower, float upper);

    bool m_isDark;
    std::optional<QColor> m_accent;
};

} // namespace wendlark
