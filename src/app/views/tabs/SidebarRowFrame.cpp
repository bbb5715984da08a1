/*
 * Lays out and paints one fixed-height sidebar row: a leading symbol, a title cut to fit and a
 * trailing close mark, over a rounded background. Subclasses answer looksActive, tracksHover,
 * titleText and paintLeading. After their state changes they call settleLook to show the new look
 * at once, or refreshLook to fade into it; both emit lookChanged. Hover also goes through
 * refreshLook, and a left press and release inside the row emit closeClicked over the close mark
 * or bodyClicked elsewhere.
 */
#include "views/tabs/SidebarRowFrame.h"

#include "style/LarkRadius.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "style/TimingCurve.h"
#include "views/controls/LarkIcon.h"
#include "views/tabs/TabRules.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace wendlark {

namespace {

QColor transparentOf(const QColor &color)
{
    QColor c = color;
    c.setAlphaF(0);
    return c;
}

// Fading from clear keeps the colour of what it fades to, never passing through black.
QColor interpolated(const QColor &from, const QColor &to, qreal t)
{
    // Example: fading from clear to an opaque colour, the start takes that colour's red, green and
    // blue at alpha 0, so halfway is the same colour at alpha 0.5. Fading to clear works the same
    // way, from the start's colour.
    const QColor a = from.alpha() == 0 ? transparentOf(to).toRgb() : from.toRgb();
    const QColor b = to.alpha() == 0 ? transparentOf(a).toRgb() : to.toRgb();
    auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

QPainterPath rowShape(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, LarkRadius::md, LarkRadius::md);
    return path;
}

} // namespace

SidebarRowFrame::SidebarRowFrame(QWidget *parent)
    : QWidget(parent)
    , m_backgroundFade(new QVariantAnimation(this))
    , m_closeFade(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
    const QEasingCurve easeOut = TimingCurve::easingCurve(TimingCurve::Curve::easeOut);
    m_backgroundFade->setDuration(fadeMs);
    m_backgroundFade->setEasingCurve(easeOut);
    // Runs 0 to 1 as the mix factor for paintedBackground; the colours themselves are kept in
    // m_fadeFrom and m_fadeTo.
    m_backgroundFade->setStartValue(0.0);
    m_backgroundFade->setEndValue(1.0);
    m_closeFade->setDuration(closeMarkFadeMs);
    m_closeFade->setEasingCurve(easeOut);
    connect(m_backgroundFade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // This fade's value is the mark's opacity itself; refreshLook sets both ends each time.
    connect(m_closeFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_closeOpacity = value.toReal();
        update();
    });
}

void SidebarRowFrame::setDark(bool dark)
{
    if (m_isDark == dark)
        return;
    m_isDark = dark;
    // The fade's colours belong to the old appearance, so the fade is dropped and the new colour
    // shows at once.
    m_backgroundFade->stop();
    update();
    emit lookChanged();
}

QRectF SidebarRowFrame::leadingRect() const
{
    return {qreal(padding), (height() - leadingSize) / 2.0, qreal(leadingSize), qreal(leadingSize)};
}

QRectF SidebarRowFrame::closeMarkPlace() const
{
    return {qreal(width() - padding - closeMarkSize), (height() - closeMarkSize) / 2.0,
            qreal(closeMarkSize), qreal(closeMarkSize)};
}

QRectF SidebarRowFrame::closeMarkRect() const
{
    return closeMarkPresent() ? closeMarkPlace() : QRectF();
}

QRect SidebarRowFrame::titleRect() const
{
    const int left = padding + leadingSize + spacing;
    int right = width() - padding;
    // Uses the close mark's target presence, so the title widens or narrows at once while the mark
    // itself is still fading.
    if (closeMarkPresent())
        right -= closeMarkSize + spacing;
    // Clamped at zero, so a row narrower than its fixed parts gets an empty title area rather than
    // a negative width.
    return {left, 0, std::max(0, right - left), height()};
}

const QFont &SidebarRowFrame::titleFont() const
{
    return titleIsEmphasized() ? LarkType::bodyEmph() : LarkType::body();
}

QColor SidebarRowFrame::contentColor() const
{
    const LarkTheme theme(m_isDark, std::nullopt);
    return looksActive() ? theme.fg() : theme.fgMid();
}

QColor SidebarRowFrame::titleColor() const
{
    return contentColor();
}

QString SidebarRowFrame::displayedTitle() const
{
    return TabRules::truncatedToWidth(titleText(), titleFont(), titleRect().width());
}

QColor SidebarRowFrame::background() const
{
    const LarkTheme theme(m_isDark, std::nullopt);
    // Selection wins over hover, and hover counts only for rows that track it.
    if (looksActive())
        return theme.L3();
    if (m_isHovered && tracksHover())
        return theme.L1();
    return Qt::transparent;
}

bool SidebarRowFrame::castsShadow() const
{
    return m_isDark && looksActive();
}

void SidebarRowFrame::paintShadow(QPainter &painter, const QRectF &rowRect)
{
    // Three widening rings of falling strength stand in for a blur of radius 3; black at 0.18
    // where they all overlap.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF shifted = rowRect.translated(0, 1);
    const qreal strengths[] = {0.09, 0.06, 0.03};
    // The spreads are 0.5, 1.5 and 2.5 pt around the row moved 1 pt down, the widest ring
    // faintest. Each corner radius grows by its spread so the rings stay concentric.
    for (int i = 0; i < 3; ++i) {
        const qreal spread = i + 0.5;
        const QRectF r = shifted.adjusted(-spread, -spread, spread, spread);
        QColor c(0, 0, 0);
        c.setAlphaF(float(strengths[i]));
        painter.setBrush(c);
        const qreal radius = LarkRadius::md + spread;
        painter.drawRoundedRect(r, radius, radius);
    }
    painter.restore();
}

QSize SidebarRowFrame::sizeHint() const
{
    return {164, rowHeight};
}

QSize SidebarRowFrame::minimumSizeHint() const
{
    return {padding * 2 + leadingSize, rowHeight};
}

QColor SidebarRowFrame::paintedBackground() const
{
    if (m_backgroundFade->state() != QAbstractAnimation::Running)
        return background();
    return interpolated(m_fadeFrom, m_fadeTo, m_backgroundFade->currentValue().toReal());
}

void SidebarRowFrame::settleLook()
{
    m_backgroundFade->stop();
    m_closeFade->stop();
    m_closeShown = closeMarkPresent();
    m_closeOpacity = m_closeShown ? 1 : 0;
    update();
    emit lookChanged();
}

void SidebarRowFrame::refreshLook()
{
    const QColor target = background();
    const QColor now = paintedBackground();
    // While fading, it restarts only if the target moved; when idle, it fades only if the painted
    // colour differs. Starting from the colour painted now lets a hover that ends halfway turn
    // back from the half-blended colour.
    if (m_backgroundFade->state() == QAbstractAnimation::Running ? target != m_fadeTo : now != target) {
        m_backgroundFade->stop();
        m_fadeFrom = now;
        m_fadeTo = target;
        m_backgroundFade->start();
    }
    const bool show = closeMarkPresent();
    // m_closeShown records the target, so the fade restarts only when presence flips, and it
    // starts from whatever opacity the mark has reached.
    if (show != m_closeShown) {
        m_closeShown = show;
        m_closeFade->stop();
        m_closeFade->setStartValue(m_closeOpacity);
        m_closeFade->setEndValue(show ? 1.0 : 0.0);
        m_closeFade->start();
    }
    update();
    emit lookChanged();
}

void SidebarRowFrame::paintEvent(QPaintEvent *)
{
    const LarkTheme theme(m_isDark, std::nullopt);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QPainterPath shape = rowShape(box);

    p.fillPath(shape, paintedBackground());

    if (looksActive()) {
        // Inset by half the 0.5 pt stroke, with the radius reduced to match, so the border lies
        // inside the fill's curve.
        const QRectF inner = box.adjusted(0.25, 0.25, -0.25, -0.25);
        p.setPen(QPen(theme.stroke3(), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner, LarkRadius::md - 0.25, LarkRadius::md - 0.25);
        if (hasTopHighlight()) {
            // A second stroke over the border, running from the highlight colour at the top edge
            // to clear at the vertical middle.
            QLinearGradient gradient(box.topLeft(), QPointF(box.left(), box.center().y()));
            gradient.setColorAt(0, theme.innerHighlight());
            gradient.setColorAt(1, transparentOf(theme.innerHighlight()));
            p.setPen(QPen(QBrush(gradient), 0.5));
            p.drawRoundedRect(inner, LarkRadius::md - 0.25, LarkRadius::md - 0.25);
        }
    }

    paintLeading(p, leadingRect());

    p.setFont(titleFont());
    p.setPen(titleColor());
    p.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, displayedTitle());

    // Still painted while it fades out after the mark stops being present.
    if (m_closeOpacity > 0)
        paintCloseMark(p);
}

void SidebarRowFrame::paintCloseMark(QPainter &painter) const
{
    const LarkTheme theme(m_isDark, std::nullopt);
    const QRectF place = closeMarkPlace();
    painter.save();
    painter.setOpacity(m_closeOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.hoverBg());
    painter.drawEllipse(place);
    const qreal side = LarkIcon::glyphSize(LarkType::pip());
    QRectF glyph(0, 0, side, side);
    glyph.moveCenter(place.center());
    LarkIcon::paint(painter, glyph, QStringLiteral("xmark"), theme.iconFgMute());
    painter.restore();
}

void SidebarRowFrame::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isHovered = true;
    refreshLook();
}

void SidebarRowFrame::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_isHovered = false;
    refreshLook();
}

void SidebarRowFrame::mousePressEvent(QMouseEvent *event)
{
    // Every press is accepted, but only a left one arms the release.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SidebarRowFrame::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = std::exchange(m_pressed, false);
    // A release acts only after a left press and only inside the row, so dragging out before
    // letting go cancels.
    if (!wasPressed || event->button() != Qt::LeftButton
        || !rect().contains(event->position().toPoint()))
        return;
    // Tests the mark's place only while the mark is present; otherwise a click there counts as the
    // body.
    if (closeMarkPresent() && closeMarkPlace().contains(event->position()))
        emit closeClicked();
    else
        emit bodyClicked();
}

} // namespace wendlark
