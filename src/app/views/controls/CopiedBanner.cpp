/*
 * Runs the copy confirmation: copy() puts text on the clipboard and calls setRaised(true), and a
 * single-shot timer later calls setRaised(false). Each change runs m_transition from the current
 * m_presence towards 1 or 0. The widget is shown before a rise and hidden only when a fall
 * completes. paintEvent reads m_presence for the opacity of everything it draws and, when sliding,
 * for how far the band sits below its resting place.
 */
#include "views/controls/CopiedBanner.h"

#include "state/LarkState.h"
#include "style/LarkType.h"
#include "style/TimingCurve.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/ThemeChanges.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

constexpr int hairlineHeight = 1;
constexpr qreal hairlineThickness = 0.5;
const QString checkSymbol = QStringLiteral("checkmark.circle.fill");

} // namespace

CopiedBanner::CopiedBanner(LarkState &state, const QString &message, const QFont &checkFont, int gap,
                           QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_message(message)
    , m_checkFont(checkFont)
    , m_gap(gap)
    , m_transition(new QVariantAnimation(this))
{
    // The height is fixed once from sizeHint, so the layout keeps the full banner height while it
    // is shown and the slide plays out inside that space.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleName(message);
    m_transition->setDuration(transitionMs);
    m_transition->setEasingCurve(TimingCurve::easingCurve(TimingCurve::Curve::easeOut));
    // Each animation step stores the new presence and repaints; paintEvent is the only reader.
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_presence = value.toReal();
        update();
    });
    // A rise that runs to its end leaves m_raised true, so only a completed lowering hides the
    // widget.
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        if (!m_raised)
            hide();
    });
    repaintOnThemeChange(state.preferences(), this);
    hide();
}

void CopiedBanner::copy(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    setRaised(true);
    // Tied to this banner: a lowering that falls due after the popover closed finds nothing.
    QTimer::singleShot(shownMs, this, [this] { setRaised(false); });
}

void CopiedBanner::setRaised(bool raised)
{
    // A repeated raise, such as a second copy while the banner is up, returns here: the transition
    // does not restart and raisedChanged is not emitted again, though that copy's own timer still
    // fires later.
    if (raised == m_raised)
        return;
    m_raised = raised;
    // Reduced motion is read at every change, so a toggled setting takes effect on the next
    // transition, which then only fades.
    m_slides = !(m_state.panel().reduceMotion());
    m_transition->stop();
    // Starting from the current presence lets a reversal continue from where it stands, e.g. a
    // lowering at 0.4 runs 0.4 to 0 over the full 150 ms.
    m_transition->setStartValue(m_presence);
    m_transition->setEndValue(raised ? 1.0 : 0.0);
    // The widget is shown before the animation starts, so the first frame is visible.
    if (raised)
        show();
    m_transition->start();
    emit raisedChanged(raised);
}

int CopiedBanner::bandHeight() const
{
    const qreal text = QFontMetricsF(LarkType::labelEmph()).height();
    const qreal check = LarkIcon::glyphSize(m_checkFont);
    // The taller of text and check, rounded up, plus padding on both sides: text 17.2 and check 16
    // give 18 + 16 = 34.
    return int(std::ceil(std::max(text, check))) + 2 * bandPadding;
}

QSize CopiedBanner::sizeHint() const
{
    // Width 0 with an expanding policy leaves the width to the layout; the height is hairline, gap
    // and band, e.g. 1 + 4 + 34 = 39.
    return {0, hairlineHeight + m_gap + bandHeight()};
}

void CopiedBanner::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_state.preferences().theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_presence);
    p.fillRect(QRectF(hairlineInset, 0, width() - 2 * hairlineInset, hairlineThickness),
               theme.stroke1());

    const int band = bandHeight();
    // At presence 0 the band lies a whole band height below its place, outside the widget, so it
    // is clipped; at 0.5 with band 34 it sits 17 px low.
    const qreal rise = m_slides ? (1 - m_presence) * band : 0;
    const QRectF bandRect(0, hairlineHeight + m_gap + rise, width(), band);
    // The fixed green, not the user's accent: the banner means "done" whatever the accent.
    p.fillRect(bandRect, LarkTheme::defaultAccent());

    const QFont &font = LarkType::labelEmph();
    const QFontMetricsF metrics(font);
    const qreal check = LarkIcon::glyphSize(m_checkFont);
    const qreal textWidth = metrics.horizontalAdvance(m_message);
    const qreal rowWidth = check + bandSpacing + textWidth;
    // The check and message are centred as one row; a row wider than the band overflows both sides
    // equally.
    const qreal left = bandRect.left() + (bandRect.width() - rowWidth) / 2;
    const qreal middle = bandRect.center().y();
    LarkIcon::paint(p, QRectF(left, middle - check / 2, check, check), checkSymbol, Qt::white);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(left + check + bandSpacing, bandRect.top(), textWidth + 1, band),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_message);
}

} // namespace wendlark
