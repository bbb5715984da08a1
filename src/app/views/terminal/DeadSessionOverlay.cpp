/*
 * Draws the overlay for a tab whose session has ended: a scrim, a terminal icon, the words
 * "Session ended", and a Restart button, stacked in the middle of the overlay. stack() works out
 * all three rectangles from the current size. resizeEvent places the button in its rectangle, and
 * paintEvent draws the icon and title in theirs, so both always agree. The button takes its paint
 * opacity from the parent overlay, so it fades along with it. Clicking the button runs the
 * onRestart callback, and setDark pushes a new theme to both widgets.
 */
#include "views/terminal/DeadSessionOverlay.h"

#include "style/LarkRadius.h"
#include "style/LarkType.h"
#include "style/TimingCurve.h"
#include "views/terminal/TerminalOverlay.h"
#include "views/controls/LarkIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

namespace wendlark {

namespace {

// Gaps, in pixels, between the icon, the title and the button, and the button's padding around its
// label.
constexpr qreal stackSpacing = 16;
constexpr qreal buttonPadH = 16;
constexpr qreal buttonPadV = 8;

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Each channel, alpha included, is blended on its own: t = 0 gives a and t = 1 gives b. Black
    // and white at t = 0.5 give a mid grey.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

qreal parentOpacity(const QWidget *w)
{
    // Full opacity is used unless the parent is a TerminalOverlay, so the button can also be
    // painted on its own.
    auto *overlay = qobject_cast<const TerminalOverlay *>(w->parentWidget());
    return overlay ? overlay->opacity() : 1.0;
}

} // namespace

RestartButton::RestartButton(const LarkTheme &theme, QWidget *parent)
    : QAbstractButton(parent)
    , m_theme(theme)
    , m_hover(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("restartButton"));
    setText(QStringLiteral("Restart"));
    setCursor(Qt::PointingHandCursor);
    // NoFocus keeps the button from taking keyboard focus when it is clicked.
    setFocusPolicy(Qt::NoFocus);
    m_hover->setDuration(hoverMs);
    m_hover->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
    // Every animation step stores the blend amount and repaints. paintEvent reads that amount to
    // pick the fill colour.
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverMix = v.toReal();
        update();
    });
}

void RestartButton::setTheme(const LarkTheme &theme)
{
    m_theme = theme;
    update();
}

QSize RestartButton::sizeHint() const
{
    const QFontMetricsF metrics(LarkType::body());
    // The label width plus padding on both sides. With a 50 px label and a 17 px line height, the
    // size hint is 82 by 33.
    return QSizeF(metrics.horizontalAdvance(text()) + 2 * buttonPadH, metrics.height() + 2 * buttonPadV)
        .toSize();
}

void RestartButton::setHovered(bool hovered)
{
    // Repeated enter or leave events change nothing and do not restart the fade.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // The fade starts from the current blend amount, so leaving halfway through a fade-in reverses
    // smoothly instead of jumping.
    m_hover->stop();
    m_hover->setStartValue(m_hoverMix);
    m_hover->setEndValue(hovered ? 1.0 : 0.0);
    m_hover->start();
}

void RestartButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void RestartButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void RestartButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(parentOpacity(this));
    painter.setPen(Qt::NoPen);
    // The fill is hoverBg at rest and moves toward pressedBg as the hover blend approaches 1.
    painter.setBrush(mix(m_theme.hoverBg(), m_theme.pressedBg(), m_hoverMix));
    painter.drawRoundedRect(QRectF(rect()), LarkRadius::md, LarkRadius::md);
    painter.setFont(LarkType::body());
    painter.setPen(m_theme.fg());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

DeadSessionOverlay::DeadSessionOverlay(bool isDark, std::function<void()> onRestart, QWidget *parent)
    : TerminalOverlay(parent)
    , m_theme(isDark, std::nullopt)
    , m_button(new RestartButton(m_theme, this))
{
    setObjectName(QStringLiteral("deadSessionOverlay"));
    // The callback is moved into the lambda. An empty callback makes a click do nothing.
    connect(m_button, &QAbstractButton::clicked, this, [onRestart = std::move(onRestart)] {
        if (onRestart)
            onRestart();
    });
}

void DeadSessionOverlay::setDark(bool dark)
{
    // The button keeps its own copy of the theme, so it has to be handed the new one.
    m_theme = LarkTheme(dark, std::nullopt);
    m_button->setTheme(m_theme);
    update();
}

DeadSessionOverlay::Stack DeadSessionOverlay::stack() const
{
    const qreal symbol = LarkIcon::glyphSize(LarkType::heroL());
    const qreal title = QFontMetricsF(LarkType::formValueEmph()).height();
    const QSizeF button = m_button->sizeHint();
    const qreal total = symbol + stackSpacing + title + stackSpacing + button.height();
    const qreal cx = width() / 2.0;
    // Centres the whole stack vertically. When the overlay is shorter than the stack, y goes
    // negative and the stack overflows the top and bottom edges by equal amounts.
    qreal y = (height() - total) / 2;
    Stack s;
    s.symbol = QRectF(cx - symbol / 2, y, symbol, symbol);
    y += symbol + stackSpacing;
    // The title spans the full width so that centred alignment places the text in the middle.
    s.title = QRectF(0, y, width(), title);
    y += title + stackSpacing;
    s.button = QRectF(cx - button.width() / 2, y, button.width(), button.height());
    return s;
}

void DeadSessionOverlay::resizeEvent(QResizeEvent *event)
{
    TerminalOverlay::resizeEvent(event);
    // The button's geometry is set only here. paintEvent computes the same stack again to place
    // the icon and title.
    m_button->setGeometry(stack().button.toRect());
}

void DeadSessionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    // The scrim is filled first, under the icon and the text, and is faded by the overlay's
    // opacity.
    painter.fillRect(rect(), m_theme.scrim());
    const Stack s = stack();
    LarkIcon::paint(painter, s.symbol, QStringLiteral("terminal"), m_theme.iconFgMute());
    painter.setFont(LarkType::formValueEmph());
    painter.setPen(m_theme.fg());
    painter.drawText(s.title, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Session ended"));
    // The button paints itself with the overlay's opacity; repaint it as the fade moves.
    m_button->update();
}

} // namespace wendlark
