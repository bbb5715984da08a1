/*
 * Draws round up and down scroll buttons at the bottom right of the terminal area and decides when
 * they show. An application-wide event filter tracks the pointer over the area and hands it, with
 * the size, the grid's right edge and the scrolled-up mark, to ScrollButtonsReveal, which fades
 * the buttons in or out. Engine signals update m_marks; when the marks change, the down button
 * blends toward its call-to-action or urgent colours. A left press and release on the same button
 * starts a ScrollBurst owned by the session.
 */
#include "views/terminal/ScrollButtons.h"

#include "models/TerminalSession.h"
#include "style/LarkType.h"
#include "style/TimingCurve.h"
#include "terminal/TerminalEngine.h"
#include "views/controls/LarkIcon.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace wendlark {

namespace {

// Room kept in the mask around each button so the shadow rings, reaching three points below, are
// not clipped.
constexpr qreal shadowMargin = 4;

ScrollBurst::Direction directionOf(ScrollButtons::Arrow arrow)
{
    return arrow == ScrollButtons::Arrow::up ? ScrollBurst::Direction::up : ScrollBurst::Direction::down;
}

} // namespace

ScrollButtons::ScrollButtons(TerminalSession &session, bool isDark, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_theme(isDark, std::nullopt)
{
    setObjectName(QStringLiteral("scrollButtons"));
    // A tab may be scrolled back already: the looks start from its marks.
    const TerminalEngine &engine = m_session.engine();
    // A tab may already be scrolled back when the buttons are built, so the marks are read from
    // the engine here, before any signal fires.
    m_marks.follow(engine.canScroll(), engine.scrollPosition(), m_session.outputCount());
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    // Each look starts at its target colours, unanimated; its animation runs 0 to 1 and drives a
    // blend set up in refreshLooks.
    for (Arrow arrow : {Arrow::up, Arrow::down}) {
        Look &l = look(arrow);
        l.fill = targetFill(arrow);
        l.icon = targetIcon(arrow);
        l.animation = new QVariantAnimation(this);
        l.animation->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
        l.animation->setStartValue(0.0);
        l.animation->setEndValue(1.0);
    }
    // Fades m_opacity between hidden and shown.
    m_reveal = new QVariantAnimation(this);
    m_reveal->setDuration(hoverMs);
    m_reveal->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
    connect(m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    // Clicks pass through from the start; updateReveal turns click handling on only while the
    // buttons are shown.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pointer over the text reaches the terminal, not these buttons: they follow it through
    // the events of the whole area.
    qApp->installEventFilter(this);
    // New output while scrolled back is content too: the unread mark follows it.
    connect(&engine, &TerminalEngine::contentChanged, this, &ScrollButtons::followTerminal);
    connect(&engine, &TerminalEngine::scrollPositionChanged, this, &ScrollButtons::followTerminal);
}

void ScrollButtons::setDark(bool dark)
{
    m_theme = LarkTheme(dark, std::nullopt);
    // A theme change snaps to the new colours with no blend.
    refreshLooks(0);
}

void ScrollButtons::followGrid(WendlarkTerminalView *view)
{
    m_grid = view;
    // Animates only when the buttons are on screen.
    updateReveal(isVisible());
}

qreal ScrollButtons::gridRight() const
{
    QWidget *area = parentWidget();
    // Falls back to this widget's width when there is no grid or the grid is not inside the parent
    // area.
    if (!m_grid || !area || !area->isAncestorOf(m_grid))
        return width();
    // The grid's left edge in area coordinates plus its columns times the cell width: a grid at x
    // 10 with 80 columns 8 wide ends at 650.
    return m_grid->mapTo(area, QPointF(0, 0)).x() + m_grid->engine().columns() * m_grid->cellWidth();
}

void ScrollButtons::updateReveal(bool animated)
{
    const bool shown = ScrollButtonsReveal::shown(m_pointer, size(), gridRight(), m_marks.isScrolledUp);
    // No change is a no-op, so a stream of mouse moves never restarts the fade.
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Hidden buttons let every click through to the text beneath them.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (!shown) {
        // A hidden button can neither stay pressed nor stay hovered.
        m_pressed.reset();
        setHovered(std::nullopt);
    }
    m_reveal->stop();
    if (!animated) {
        m_opacity = shown ? 1 : 0;
        update();
        return;
    }
    // Starting from the current opacity lets a fade reverse midway without a jump.
    m_reveal->setStartValue(m_opacity);
    m_reveal->setEndValue(shown ? 1.0 : 0.0);
    m_reveal->start();
}

bool ScrollButtons::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Cheap type test first; the filter never consumes an event, it always returns false.
    if (type != QEvent::MouseMove && type != QEvent::Enter && type != QEvent::Leave
        && type != QEvent::Resize)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    QWidget *area = parentWidget();
    // Only the parent area and its descendants move the pointer.
    if (!widget || !area || (widget != area && !area->isAncestorOf(widget)))
        return false;
    switch (type) {
    case QEvent::MouseMove:
        m_pointer = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition());
        break;
    case QEvent::Enter:
        if (auto *enter = dynamic_cast<QEnterEvent *>(event))
            m_pointer = mapFromGlobal(enter->globalPosition());
        break;
    case QEvent::Leave:
        // A child's leave only means the pointer moved on inside the area.
        if (widget == area)
            m_pointer.reset();
        break;
    default: // the grid's size, and with it its last column, may have changed
        // A resize matters only when it is the grid's.
        if (widget != m_grid)
            return false;
        break;
    }
    updateReveal(true);
    return false;
}

// Down sits in the bottom-right corner inside the padding; up sits a button and a gap above it.
QRectF ScrollButtons::buttonRect(Arrow arrow, QSizeF size)
{
    const qreal x = size.width() - padding - buttonSize;
    const qreal downTop = size.height() - padding - buttonSize;
    const qreal top = arrow == Arrow::down ? downTop : downTop - spacing - buttonSize;
    return {x, top, buttonSize, buttonSize};
}

// Only the down button becomes a call to action, while scrolled back; it turns urgent when unread
// output arrives too.
bool ScrollButtons::isCallToAction(Arrow arrow) const
{
    return arrow == Arrow::down && m_marks.isScrolledUp;
}

bool ScrollButtons::isUrgent(Arrow arrow) const
{
    return isCallToAction(arrow) && m_marks.hasUnreadContent;
}

QColor ScrollButtons::targetFill(Arrow arrow) const
{
    const bool hovered = m_hovered == arrow;
    if (isUrgent(arrow))
        return hovered ? m_theme.scrollCTABgUrgentHover() : m_theme.scrollCTABgUrgent();
    if (isCallToAction(arrow))
        return hovered ? m_theme.scrollCTABgHover() : m_theme.scrollCTABg();
    return hovered ? m_theme.arrowBgHover() : m_theme.arrowBg();
}

QColor ScrollButtons::targetIcon(Arrow arrow) const
{
    return isCallToAction(arrow) ? m_theme.ctaFg() : m_theme.iconFg();
}

void ScrollButtons::refreshLooks(int durationMs)
{
    for (Arrow arrow : {Arrow::up, Arrow::down}) {
        Look &l = look(arrow);
        const QColor fill = targetFill(arrow);
        const QColor icon = targetIcon(arrow);
        l.animation->stop();
        // Drops the previous blend's valueChanged connection so it cannot keep writing colours.
        l.animation->disconnect(this);
        // A zero duration, or targets already reached, snaps at once.
        if (durationMs <= 0 || (fill == l.fill && icon == l.icon)) {
            l.fill = fill;
            l.icon = icon;
            continue;
        }
        // Blends from the colours shown now, which may be partway through an earlier blend.
        const QColor fromFill = l.fill;
        const QColor fromIcon = l.icon;
        // Linear per channel, alpha included: t 0.5 between two fills gives their midpoint.
        auto mix = [](const QColor &a, const QColor &b, qreal t) {
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                    float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                    float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                    float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
        };
        connect(l.animation, &QVariantAnimation::valueChanged, this,
                [this, &l, fromFill, fill, fromIcon, icon, mix](const QVariant &value) {
            const qreal t = value.toReal();
            l.fill = mix(fromFill, fill, t);
            l.icon = mix(fromIcon, icon, t);
            update();
        });
        l.animation->setDuration(durationMs);
        l.animation->start();
    }
    update();
}

void ScrollButtons::followTerminal()
{
    const TerminalEngine &engine = m_session.engine();
    // follow reports whether the marks changed.
    const auto change = m_marks.follow(engine.canScroll(), engine.scrollPosition(),
                                       m_session.outputCount());
    // The grid's last column moves with a new font, which the engine reports as new content.
    updateReveal(true);
    // Colours are reblended only when the marks changed.
    if (change != ScrollButtonsMarks::Change::none)
        refreshLooks(ctaMs);
}

ScrollBurst *ScrollButtons::smoothScroll(Arrow arrow)
{
    // The burst belongs to the session, so it runs on even if these buttons go away.
    return ScrollBurst::start(m_session, directionOf(arrow));
}

std::optional<ScrollButtons::Arrow> ScrollButtons::arrowAt(QPointF pos) const
{
    for (Arrow arrow : {Arrow::up, Arrow::down}) {
        if (buttonRect(arrow).contains(pos))
            return arrow;
    }
    return std::nullopt;
}

void ScrollButtons::setHovered(std::optional<Arrow> arrow)
{
    if (arrow == m_hovered)
        return;
    m_hovered = arrow;
    refreshLooks(hoverMs);
}

void ScrollButtons::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Clicks anywhere else go through to the terminal beneath.
    QRegion region;
    // The mask covers only the two buttons and their shadows.
    for (Arrow arrow : {Arrow::up, Arrow::down}) {
        region += buttonRect(arrow)
                      .adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin)
                      .toAlignedRect();
    }
    setMask(region);
    // A new size can move the buttons under or away from the pointer.
    updateReveal(isVisible());
}

void ScrollButtons::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(arrowAt(event->position()));
}

void ScrollButtons::mousePressEvent(QMouseEvent *event)
{
    if (!m_shown) {
        // Ignored so the press goes on to the widgets beneath.
        event->ignore();
        return;
    }
    // Only a left press records a button.
    m_pressed = event->button() == Qt::LeftButton ? arrowAt(event->position()) : std::nullopt;
    event->accept();
}

void ScrollButtons::mouseReleaseEvent(QMouseEvent *event)
{
    const auto pressed = m_pressed;
    m_pressed.reset();
    // Scrolls only when released over the button that was pressed, so dragging off cancels the
    // click.
    if (pressed && event->button() == Qt::LeftButton && arrowAt(event->position()) == pressed)
        smoothScroll(*pressed);
    event->accept();
}

void ScrollButtons::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(std::nullopt);
}

void ScrollButtons::paintEvent(QPaintEvent *)
{
    // Nothing to paint when fully faded out.
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    paintButton(painter, Arrow::up);
    paintButton(painter, Arrow::down);
}

void ScrollButtons::paintButton(QPainter &painter, Arrow arrow)
{
    const QRectF r = buttonRect(arrow);
    // Index 0 holds the up button's look, 1 the down button's.
    const Look &l = m_looks[arrow == Arrow::up ? 0 : 1];
    const bool cta = isCallToAction(arrow);

    // A soft shadow, one point down: a few widening rings of falling opacity.
    const qreal shadowAlpha = cta ? 0.2 : 0.14;
    painter.setPen(Qt::NoPen);
    // Three discs, each widened by a point and drawn at a third of the alpha, overlap so the
    // shadow is darkest next to the button and fades outward.
    for (int i = 3; i >= 1; --i) {
        QColor shadow(0, 0, 0);
        shadow.setAlphaF(float(shadowAlpha / 3));
        painter.setBrush(shadow);
        painter.drawEllipse(r.translated(0, 1).adjusted(-i, -i, i, i).adjusted(1, 1, -1, -1));
    }
    painter.setBrush(l.fill);
    painter.drawEllipse(r);
    // A call to action also gets a thin border just inside its fill.
    if (cta) {
        painter.setPen(QPen(m_theme.ctaBorder(), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(r.adjusted(0.25, 0.25, -0.25, -0.25));
    }
    const qreal glyph = LarkIcon::glyphSize(LarkType::microStrong());
    // The chevron glyph is centred in the button.
    const QRectF icon(r.center().x() - glyph / 2, r.center().y() - glyph / 2, glyph, glyph);
    LarkIcon::paint(painter, icon,
                    arrow == Arrow::up ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                    l.icon);
}

} // namespace wendlark
