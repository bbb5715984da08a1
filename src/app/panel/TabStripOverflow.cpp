/*
 * Places and paints one edge marker of the tab strip; the marker is a child of the scroll area and
 * lies over its viewport. The strip's horizontal scroll bar drives it: follow runs on every value
 * or range change, and on each resize of the strip through the event filter. Each time, follow
 * moves the marker to its edge and shows it only when the bar can still scroll that way.
 */
#include "panel/TabStripOverflow.h"

#include "models/PreferencesStore.h"
#include "views/controls/ThemeChanges.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace wendlark {

TabStripOverflow::TabStripOverflow(QScrollArea &strip, const PreferencesStore &preferences, Side side)
    : QWidget(&strip)
    , m_strip(strip)
    , m_preferences(preferences)
    , m_side(side)
{
    setObjectName(side == Side::left ? QStringLiteral("tabStripOverflowLeft")
                                     : QStringLiteral("tabStripOverflowRight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QScrollBar *bar = strip.horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &TabStripOverflow::follow);
    connect(bar, &QScrollBar::rangeChanged, this, &TabStripOverflow::follow);
    // A resize of the strip moves the viewport's edges, so the marker is re-placed then as well.
    strip.installEventFilter(this);
    repaintOnThemeChange(preferences, this);
    follow();
}

bool TabStripOverflow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_strip && event->type() == QEvent::Resize)
        follow();
    return QWidget::eventFilter(watched, event);
}

void TabStripOverflow::follow()
{
    const QScrollBar *bar = m_strip.horizontalScrollBar();
    // The left marker shows while the bar is above its minimum, the right one while it is below
    // its maximum. With nothing to scroll, the minimum equals the maximum and both stay hidden.
    const bool beyond = m_side == Side::left ? bar->value() > bar->minimum()
                                             : bar->value() < bar->maximum();
    const QRect area = m_strip.viewport()->geometry();
    // QRect::right() is left + width - 1, hence the + 1. Example: a viewport at x 0 and 300 wide
    // puts the right marker at 300 - 22 = 278.
    setGeometry(m_side == Side::left ? area.left() : area.right() + 1 - markWidth, area.top(), markWidth,
                area.height());
    setVisible(beyond);
    // Raised on each call so that it stays above the viewport, its sibling under the same scroll
    // area.
    raise();
}

void TabStripOverflow::paintEvent(QPaintEvent *)
{
    const LarkTheme theme = m_preferences.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bar's own colour, from clear at the inner side to full at the edge: the tab fades out.
    QColor clear = theme.L2();
    clear.setAlphaF(0);
    const bool left = m_side == Side::left;
    // The gradient runs from the inner side (0) to the outer edge (1) and is already fully opaque
    // at 0.6, so the outer 40 percent, about 9 of the 22 pixels, hides the tab completely.
    QLinearGradient fade(left ? width() : 0, 0, left ? 0 : width(), 0);
    fade.setColorAt(0, clear);
    fade.setColorAt(0.6, theme.L2());
    fade.setColorAt(1, theme.L2());
    p.fillRect(rect(), fade);

    // The chevron's point sits 7 px in from the outer edge, with its arms 3.5 px further inward
    // and 5 px above and below the centre, so it points towards the hidden tabs.
    const qreal x = left ? 7 : width() - 7;
    const qreal tip = left ? -3.5 : 3.5;
    const qreal y = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(x - tip, y - 5);
    chevron.lineTo(x, y);
    chevron.lineTo(x - tip, y + 5);
    p.setPen(QPen(theme.fg(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(chevron);
}

} // namespace wendlark
