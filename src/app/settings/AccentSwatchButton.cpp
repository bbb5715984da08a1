/*
 * Draws and drives one preset accent button, and provides the painting routine that the custom
 * swatch shares. A click only writes the button's hex to the preferences store. The store's
 * accentHexChanged then calls followAccent, which sets the checked state and repaints, so
 * selection always comes from comparing the stored text with this button's text. paintSwatch
 * layers an optional two-ring selection mark, the filled swatch and its edge, all centred in the
 * slot.
 */
#include "settings/AccentSwatchButton.h"

#include "models/PreferencesStore.h"
#include "style/HexColor.h"
#include "style/LarkRadius.h"
#include "style/LarkTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace wendlark {

namespace {

// A rounded rectangle of `size` centred in `slot`, stroked inside its border at `width`.
void strokeInside(QPainter &p, const QRectF &slot, QSizeF size, qreal radius, const QPen &pen)
{
    // A pen straddles its path, so shrinking the rectangle by half the width on each side keeps
    // the whole stroke inside `size`. For example, a 40 by 24 box with a 1.5 pen is drawn on a
    // 38.5 by 22.5 path.
    const qreal w = pen.widthF();
    QRectF r(QPointF(), size);
    r.moveCenter(slot.center());
    r.adjust(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The radius shrinks by the same half width, so the stroke's outer edge keeps the requested
    // corner radius.
    p.drawRoundedRect(r, radius - w / 2, radius - w / 2);
}

} // namespace

AccentSwatchButton::AccentSwatchButton(PreferencesStore &preferences, const QString &hex,
                                       const QString &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_preferences(preferences)
    , m_hex(hex)
    // Not reachable with the fixed presets; a text that does not parse still shows a green.
    , m_color(colorFromHex(hex).value_or(QColor(Qt::green)))
{
    // Gives each preset a distinct object name, such as "accentSwatch:#f0b429".
    setObjectName(QStringLiteral("accentSwatch:") + hex);
    setFixedSize(slotWidth, slotHeight);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Accent: ") + name);
    // Checked while selected, so screen readers say which swatch holds the ring.
    setCheckable(true);
    // The click only writes the store. nextCheckState is empty, so the checked state changes later
    // in followAccent, once the store signals.
    connect(this, &QAbstractButton::clicked, this, [this] { m_preferences.setAccentHex(m_hex); });
    connect(&preferences, &PreferencesStore::accentHexChanged, this, &AccentSwatchButton::followAccent);
    // Painting reads theme colours, so an appearance change needs a repaint even when the accent
    // is unchanged.
    connect(&preferences, &PreferencesStore::appearanceChanged, this, qOverload<>(&QWidget::update));
    // Sets the starting checked state before any store signal arrives.
    followAccent();
}

bool AccentSwatchButton::isSelected() const
{
    return m_preferences.accentHex() == m_hex;
}

void AccentSwatchButton::followAccent()
{
    setChecked(isSelected());
    update();
}

void AccentSwatchButton::paintSwatch(QPainter &p, const QRectF &slot, const QColor &color, bool selected,
                                     Edge edge, const LarkTheme &theme)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The outer 1.5 ring in the swatch colour lies 0 to 1.5 in from the slot edge. The inner
    // 2-wide ring in aboutBg lies 1.5 to 3.5 in. The 34 by 18 swatch starts 3 in and covers the
    // inner ring's last half unit, leaving a visible gap 1.5 wide.
    if (selected) {
        strokeInside(p, slot, QSizeF(40, 24), LarkRadius::sm, QPen(color, 1.5));
        strokeInside(p, slot, QSizeF(37, 21), LarkRadius::xs, QPen(theme.aboutBg(), 2));
    }
    QRectF swatch(QPointF(), QSizeF(34, 18));
    swatch.moveCenter(slot.center());
    QPainterPath shape;
    shape.addRoundedRect(swatch, LarkRadius::xs, LarkRadius::xs);
    // The fill has no pen. The edge below is stroked afterwards, so it sits on top of the fill.
    p.fillPath(shape, color);
    if (edge == Edge::hairline) {
        strokeInside(p, slot, swatch.size(), LarkRadius::xs, QPen(theme.stroke3(), 0.5));
    } else if (edge == Edge::dashed) {
        QPen dashes(theme.fgMute(), 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Qt counts dashes in line widths.
        dashes.setDashPattern({2.5 / 1.2, 2 / 1.2});
        dashes.setMiterLimit(10);
        strokeInside(p, slot, swatch.size(), LarkRadius::xs, dashes);
    }
    // Restores the caller's painter state, since the custom swatch also calls this with its own
    // painter.
    p.restore();
}

void AccentSwatchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool selected = isSelected();
    // A selected preset drops its hairline, because the ring marks it instead.
    paintSwatch(p, QRectF(rect()), m_color, selected, selected ? Edge::none : Edge::hairline,
                m_preferences.theme());
}

} // namespace wendlark
