/*
 * Works out each interface colour from the dark flag and an optional custom accent. Most members
 * choose between a dark literal and a light literal; a few ignore the appearance. The fixed dark
 * surfaces and the default accent are function statics, built on their first call and shared by
 * every theme. The accent-based members chain: accentReadable() clamps the brightness of accent(),
 * and accentTint() and focusBorder() pass one of the two through withAlpha().
 */
#include "style/LarkTheme.h"

#include "style/HexColor.h"

#include <utility>

namespace wendlark {

namespace {

// Components are 0..1 floats passed to fromRgbF; alpha defaults to fully opaque.
QColor rgb(float r, float g, float b, float alpha = 1.0f)
{
    return QColor::fromRgbF(r, g, b, alpha);
}

// One value for all three components, so the result has no saturation; alpha defaults to opaque.
QColor grey(float white, float alpha = 1.0f)
{
    return QColor::fromRgbF(white, white, white, alpha);
}

QColor white(float alpha)
{
    return grey(1.0f, alpha);
}

QColor black(float alpha)
{
    return grey(0.0f, alpha);
}

// Linux desktops name no standard alert red; this is the common one.
QColor systemRed(float alpha)
{
    return withAlpha(QColor(255, 59, 48), alpha);
}

// Literals go through colorFromHex, so they follow its rules. A literal it rejects stops debug
// builds at the Q_ASSERT; other builds get a default-constructed, invalid QColor.
QColor hex(const char *literal)
{
    const std::optional<QColor> color = colorFromHex(QString::fromLatin1(literal));
    Q_ASSERT(color);
    return color.value_or(QColor());
}

} // namespace

// The colour is taken by value, so the caller's colour is unchanged; only the opacity is replaced
// and the components are kept.
QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

LarkTheme::LarkTheme(bool isDark, std::optional<QColor> accent)
    : m_isDark(isDark)
    , m_accent(std::move(accent))
{
}

// Delegates to the bool constructor: any appearance other than Appearance::dark gives the light
// colours.
LarkTheme::LarkTheme(Appearance appearance, std::optional<QColor> accent)
    : LarkTheme(appearance == Appearance::dark, std::move(accent))
{
}

// A function-local static is initialised once, on the first call, even with several threads; later
// calls return the same colour.
QColor LarkTheme::darkL0()
{
    static const QColor color = rgb(0.114f, 0.118f, 0.141f);
    return color;
}

QColor LarkTheme::darkL1()
{
    static const QColor color = rgb(0.082f, 0.09f, 0.125f);
    return color;
}

QColor LarkTheme::darkL2()
{
    static const QColor color = rgb(0.114f, 0.125f, 0.188f);
    return color;
}

QColor LarkTheme::darkL3()
{
    static const QColor color = rgb(0.149f, 0.165f, 0.239f);
    return color;
}

QString LarkTheme::defaultAccentHex()
{
    return QStringLiteral("#35d07f");
}

QColor LarkTheme::defaultAccent()
{
    // The colour comes from the text, so changing defaultAccentHex() changes both. The optional is
    // dereferenced without a check, so that text must stay parseable.
    static const QColor color = *colorFromHex(defaultAccentHex());
    return color;
}

QColor LarkTheme::clampLightness(const QColor &color, float lower, float upper)
{
    // toRgb() converts colours in other models to RGB first, so getHsvF reads RGB-based values. An
    // invalid colour is returned as it was.
    const QColor srgb = color.toRgb();
    if (!srgb.isValid())
        return color;
    float hue = 0, saturation = 0, brightness = 0, alpha = 0;
    srgb.getHsvF(&hue, &saturation, &brightness, &alpha);
    // The lower bound is applied before the upper bound, so if lower were above upper the result
    // would be upper. Example with bounds 0.62..1.0: brightness 0.5 becomes 0.62, and 0.8 stays as
    // it is.
    if (brightness <= lower)
        brightness = lower;
    if (brightness > upper)
        brightness = upper;
    // A grey has no hue (-1), which fromHsvF() takes as achromatic.
    return QColor::fromHsvF(hue, saturation, brightness, alpha).toRgb();
}

QColor LarkTheme::nsTermBg() const
{
    // Gives the same two colours as termBg(), and the dark one has the same components as
    // darkL0(). Each is written out separately, so changing one leaves the others as they are.
    return m_isDark ? rgb(0.114f, 0.118f, 0.141f) : rgb(0.961f, 0.961f, 0.957f);
}

QColor LarkTheme::nsTermFg() const
{
    return m_isDark ? rgb(0.91f, 0.91f, 0.918f) : rgb(0.282f, 0.282f, 0.298f);
}

QColor LarkTheme::nsTermSelectionBg() const
{
    return m_isDark ? rgb(0.55f, 0.8f, 1.0f, 0.38f) : rgb(0.68f, 0.86f, 1.0f, 0.65f);
}

QColor LarkTheme::L0() const
{
    // Dark surfaces are opaque shared statics. The light ones are translucent greys, black or
    // white, so what shows depends on what is painted beneath them.
    return m_isDark ? darkL0() : grey(0.965f, 0.98f);
}

QColor LarkTheme::L1() const
{
    return m_isDark ? darkL1() : black(0.025f);
}

QColor LarkTheme::L2() const
{
    return m_isDark ? darkL2() : white(0.62f);
}

QColor LarkTheme::L3() const
{
    return m_isDark ? darkL3() : white(0.95f);
}

QColor LarkTheme::stroke0() const
{
    return m_isDark ? white(0.14f) : black(0.14f);
}

QColor LarkTheme::stroke1() const
{
    return m_isDark ? white(0.06f) : black(0.06f);
}

QColor LarkTheme::stroke2() const
{
    return m_isDark ? white(0.1f) : black(0.08f);
}

QColor LarkTheme::stroke3() const
{
    return m_isDark ? white(0.14f) : black(0.12f);
}

QColor LarkTheme::mapStroke() const
{
    return m_isDark ? white(0.3f) : black(0.38f);
}

QColor LarkTheme::fg() const
{
    return m_isDark ? rgb(0.922f, 0.933f, 0.961f, 0.92f) : black(0.88f);
}

QColor LarkTheme::fgMid() const
{
    return m_isDark ? rgb(0.922f, 0.933f, 0.961f, 0.66f) : black(0.62f);
}

QColor LarkTheme::fgMute() const
{
    return m_isDark ? rgb(0.784f, 0.804f, 0.863f, 0.45f) : black(0.42f);
}

QColor LarkTheme::innerHighlight() const
{
    return m_isDark ? white(0.06f) : white(0.9f);
}

QColor LarkTheme::accent() const
{
    // A custom accent is used in both appearances. Without one, dark uses defaultAccent() and
    // light uses a separate fixed colour.
    if (m_accent)
        return *m_accent;
    return m_isDark ? defaultAccent() : rgb(0.11f, 0.44f, 0.23f);
}

QColor LarkTheme::accentReadable() const
{
    // Example: a custom accent with brightness 0.3 becomes 0.62 when dark. One with brightness 0.9
    // becomes 0.4 when light. The open ends (upper 1.0 when dark, lower 0.0 when light) leave the
    // other direction unchanged.
    return m_isDark ? clampLightness(accent(), 0.62f, 1.0f) : clampLightness(accent(), 0.0f, 0.4f);
}

QColor LarkTheme::termBg() const
{
    return m_isDark ? rgb(0.114f, 0.118f, 0.141f) : rgb(0.961f, 0.961f, 0.957f);
}

QColor LarkTheme::groupBg() const
{
    return m_isDark ? black(0.15f) : black(0.04f);
}

QColor LarkTheme::danger() const
{
    return m_isDark ? rgb(0.957f, 0.627f, 0.627f) : systemRed(0.8f);
}

QColor LarkTheme::hoverBg() const
{
    return m_isDark ? white(0.08f) : black(0.06f);
}

QColor LarkTheme::pressedBg() const
{
    return m_isDark ? white(0.14f) : black(0.1f);
}

QColor LarkTheme::glassBg() const
{
    return m_isDark ? black(0.55f) : white(0.75f);
}

QColor LarkTheme::glassBgHover() const
{
    return m_isDark ? black(0.75f) : white(0.92f);
}

QColor LarkTheme::arrowBg() const
{
    return m_isDark ? grey(0.2f) : grey(0.96f);
}

QColor LarkTheme::arrowBgHover() const
{
    return m_isDark ? grey(0.28f) : grey(0.9f);
}

QColor LarkTheme::iconFg() const
{
    return m_isDark ? white(0.7f) : black(0.6f);
}

QColor LarkTheme::iconFgMute() const
{
    return m_isDark ? white(0.45f) : black(0.45f);
}

QColor LarkTheme::scrim() const
{
    return m_isDark ? black(0.7f) : white(0.8f);
}

QColor LarkTheme::ctaBg() const
{
    return m_isDark ? rgb(0.674f, 0.859f, 0.914f, 0.22f) : rgb(0.674f, 0.859f, 0.914f);
}

QColor LarkTheme::ctaBgHover() const
{
    return m_isDark ? rgb(0.674f, 0.859f, 0.914f, 0.32f) : rgb(0.612f, 0.82f, 0.886f);
}

QColor LarkTheme::scrollCTABg() const
{
    return m_isDark ? rgb(0.28f, 0.55f, 0.68f) : rgb(0.674f, 0.859f, 0.914f);
}

QColor LarkTheme::scrollCTABgHover() const
{
    return m_isDark ? rgb(0.25f, 0.62f, 0.76f) : rgb(0.612f, 0.82f, 0.886f);
}

QColor LarkTheme::scrollCTABgUrgent() const
{
    return m_isDark ? rgb(0.18f, 0.65f, 0.84f) : rgb(0.52f, 0.79f, 0.91f);
}

QColor LarkTheme::scrollCTABgUrgentHover() const
{
    return m_isDark ? rgb(0.16f, 0.72f, 0.92f) : rgb(0.48f, 0.76f, 0.88f);
}

QColor LarkTheme::ctaFg() const
{
    return m_isDark ? rgb(0.674f, 0.859f, 0.914f) : rgb(0.1f, 0.3f, 0.4f);
}

QColor LarkTheme::pillBg() const
{
    // The same in both appearances: a nearly opaque black pill with a faint white border.
    return black(0.96f);
}

QColor LarkTheme::pillBorder() const
{
    return white(0.1f);
}

QColor LarkTheme::dotIdle() const
{
    return m_isDark ? grey(1.0f, 0.22f) : grey(0.0f, 0.18f);
}

// The status dots other than dotIdle() keep one colour in both appearances.
QColor LarkTheme::dotLive() const
{
    return rgb(0.21f, 0.82f, 0.5f);
}

QColor LarkTheme::dotAttn() const
{
    return rgb(0.95f, 0.71f, 0.18f);
}

QColor LarkTheme::dotDead() const
{
    return rgb(0.973f, 0.443f, 0.443f, 0.6f);
}

QColor LarkTheme::accentTint() const
{
    // Follows the raw accent, not accentReadable(), so a custom accent shows its own brightness
    // here at 0.12 opacity.
    return withAlpha(accent(), 0.12f);
}

QColor LarkTheme::ctaBorder() const
{
    // Built from ctaFg(), so it changes with the appearance; only the opacity is fixed.
    return withAlpha(ctaFg(), 0.2f);
}

QColor LarkTheme::focusBorder() const
{
    // Built from accentReadable(), so it follows both the custom accent and the brightness clamp
    // of the current appearance.
    return withAlpha(accentReadable(), 0.55f);
}

QColor LarkTheme::aboutBg() const
{
    // Uses the shared darkL3() static when dark, so it changes with that surface.
    return m_isDark ? darkL3() : grey(0.96f);
}

QColor LarkTheme::noteHeaderBg() const
{
    return m_isDark ? rgb(0.082f, 0.09f, 0.125f) : grey(0.941f);
}

QColor LarkTheme::aboutLinkedInBg() const
{
    // The hex literals are parsed again on every call; unlike defaultAccent() they are not cached.
    return hex("#2563EB");
}

QColor LarkTheme::aboutLinkBlue() const
{
    return m_isDark ? hex("#60A5FA") : hex("#2563EB");
}

QColor LarkTheme::aboutLinkBlueHover() const
{
    return m_isDark ? hex("#93C5FD") : hex("#1D4ED8");
}

QColor LarkTheme::nsNoteBg() const
{
    return m_isDark ? rgb(0.082f, 0.09f, 0.125f) : grey(0.941f);
}

QColor LarkTheme::nsNoteFg() const
{
    return m_isDark ? rgb(0.922f, 0.933f, 0.961f, 0.92f) : grey(0.078f, 0.88f);
}

QColor LarkTheme::nsNoteGutterBg() const
{
    return m_isDark ? rgb(0.039f, 0.047f, 0.078f) : grey(0.84f);
}

QColor LarkTheme::nsNoteGutterFg() const
{
    return m_isDark ? rgb(0.784f, 0.804f, 0.863f, 0.7f) : grey(0.3f, 0.75f);
}

QColor LarkTheme::nsNoteGutterSeparator() const
{
    return m_isDark ? white(0.08f) : black(0.08f);
}

} // namespace wendlark
