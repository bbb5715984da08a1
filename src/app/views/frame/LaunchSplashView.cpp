/*
 * Runs the launch splash as a window driven by a clock. The constructor fills in a default clock
 * and logo, prepares an invisible first frame, and sets up a 16 ms ticker. present centres and
 * shows the window. The first showEvent shapes the window when needed and calls start, which
 * records the start time. Each tick asks SplashTimeline for the frame at the elapsed time and
 * repaints; the tick that gets a completed frame stops the ticker, hides the window and emits
 * finished. layout stacks the logo, name and card in the canvas.
 */
#include "views/frame/LaunchSplashView.h"

#include "platform/DesktopLook.h"
#include "platform/LayerShellWindow.h"
#include "style/LarkType.h"
#include "style/ReduceMotion.h"
#include "views/controls/BundleImages.h"

#include <QBitmap>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace wendlark {

QColor LaunchSplashView::splashBg()
{
    return QColor::fromRgbF(0.039f, 0.039f, 0.059f);
}
QColor LaunchSplashView::gridLine()
{
    return QColor::fromRgbF(1, 1, 1, 0.1f);
}
QColor LaunchSplashView::cardBorder()
{
    return QColor::fromRgbF(1, 1, 1, 0.1f);
}
QColor LaunchSplashView::brandPurple()
{
    return QColor::fromRgbF(0.259f, 0.169f, 0.925f);
}
QColor LaunchSplashView::brandPink()
{
    return QColor::fromRgbF(0.792f, 0.361f, 0.561f);
}
QColor LaunchSplashView::brandGreen()
{
    return QColor::fromRgbF(0.216f, 0.839f, 0.465f);
}

QFont LaunchSplashView::brandFont()
{
    // The product name uses the default font family; only its size and weight are set.
    QFont font;
    font.setPixelSize(LaunchSplashView::brandFontSize);
    font.setWeight(QFont::Medium);
    return font;
}

QFont LaunchSplashView::subtitleFont()
{
    QFont font(LarkType::monospaceFamily());
    font.setPixelSize(LaunchSplashView::subtitleFontSize);
    font.setWeight(QFont::Normal);
    return font;
}

LaunchSplashView::LaunchSplashView(Options options, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                          | Qt::NoDropShadowWindowHint)
    , m_options(std::move(options))
    , m_ticker(new QTimer(this))
{
    if (!m_options.clock) {
        // The elapsed timer is held in a shared_ptr so every copy of the std::function reads one
        // timer. That timer starts here, but the timeline only measures from start's reading.
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_options.clock = [timer] { return timer->elapsed(); };
    }
    if (m_options.logoPath.isEmpty())
        m_options.logoPath = BundleImages::logoSvg();
    // The subtitle's character count is computed once and passed to every frameAt call.
    m_subtitleCharacters = SplashTimeline::characterCount(m_options.subtitle);
    m_frame = SplashTimeline::frameAt(0, m_options.reduceMotion.value_or(false), m_subtitleCharacters);
    // Opacity is forced to 0 so paintEvent draws nothing until the first tick.
    m_frame.opacity = 0;

    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The size is fixed at 640 by 440, which lets the cached backdrop depend only on the pixel
    // ratio.
    setFixedSize(panelSize());

    // A precise 16 ms interval gives roughly 60 updates a second.
    m_ticker->setTimerType(Qt::PreciseTimer);
    m_ticker->setInterval(frameIntervalMs);
    connect(m_ticker, &QTimer::timeout, this, &LaunchSplashView::tick);
}

LaunchSplashView::LaunchSplashView(QWidget *parent) : LaunchSplashView(Options(), parent)
{
}

LaunchSplashView::~LaunchSplashView() = default;

void LaunchSplashView::present(const QRect &screenFrame)
{
    const QSize size = panelSize();
    // For example, a 1920 by 1080 screen at (0, 0) puts the splash at (640, 320).
    setGeometry(QRect(QPoint(screenFrame.x() + (screenFrame.width() - size.width()) / 2,
                             screenFrame.y() + (screenFrame.height() - size.height()) / 2),
                      size));
    // On layer-shell a layer surface that never takes the keyboard: as a toplevel the compositor
    // would focus it and take the keys typed into another window during the launch. Made after
    // the geometry is set, which the surface is placed by.
    winId();
    // The winId() call above creates the native window, so windowHandle() returns one here.
    LayerShellWindow::makeLayer(windowHandle());
    show();
}

void LaunchSplashView::present(QScreen *screen)
{
    // Without a screen, the splash is centred in a panel-sized frame at the origin, which places
    // it at (0, 0).
    present(screen ? screen->geometry() : QRect(QPoint(), panelSize()));
}

bool LaunchSplashView::isRunning() const
{
    // This is true from start until the completing tick stops the ticker.
    return m_ticker->isActive();
}

void LaunchSplashView::showEvent(QShowEvent *event)
{
    // The show event comes before the window is mapped, so no frame of black corners shows.
    if (!m_options.compositor.value_or(DesktopLook::compositorRunning()))
        setMask(canvasRegion());
    else
        clearMask();
    // The mask is set or cleared before the base show handling runs.
    QWidget::showEvent(event);
    // Only the first show starts the timeline, so showing the splash again does not restart it.
    if (!m_startMs)
        start();
}

void LaunchSplashView::start()
{
    // Reduce motion is settled here, at start. An explicit option wins over the environment.
    m_reduceMotion = m_options.reduceMotion.value_or(ReduceMotion::fromEnvironment());
    m_startMs = m_options.clock();
    m_ticker->start();
    // An immediate tick gives the first visible frame without waiting an interval.
    tick();
}

void LaunchSplashView::tick()
{
    if (!m_startMs || m_finished)
        return;
    // The elapsed time is clamped at 0, so a clock reading earlier than the start still asks for
    // the first frame.
    const qint64 elapsed = std::max<qint64>(0, m_options.clock() - *m_startMs);
    m_frame = SplashTimeline::frameAt(elapsed, m_reduceMotion, m_subtitleCharacters);
    update();
    if (!m_frame.completed)
        return;
    // Once finished is set, ticks that arrive later return early, so finished is emitted only
    // once.
    m_finished = true;
    m_ticker->stop();
    hide();
    emit finished();
}

QRegion LaunchSplashView::canvasRegion() const
{
    // A 1-bit mask: color0 marks what lies outside and color1 the rounded canvas. The region is
    // built from the set pixels.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(layout().canvas, canvasRadius, canvasRadius);
    painter.end();
    return QRegion(shape);
}

LaunchSplashView::Layout LaunchSplashView::layout() const
{
    Layout l;
    // The canvas is 600 by 400, inset 20 on every side of the window.
    l.canvas = QRectF(outerPad, outerPad, contentWidth, contentHeight);

    const qreal horizontalPad = 40;
    const qreal cardPad = 16;
    const qreal ruleHeight = 2;
    const qreal ruleGap = 16;
    // The row is as tall as the monospace line or the 18-pixel cursor, whichever is taller.
    const qreal rowHeight = std::max<qreal>(QFontMetricsF(subtitleFont()).height(), subCursorHeight);
    const qreal brandHeight = QFontMetricsF(brandFont()).height();
    // With an 18-pixel row the card is 16 + 2 + 16 + 18 + 16 = 68 pixels high.
    const qreal cardHeight = cardPad + ruleHeight + ruleGap + rowHeight + cardPad;
    // The stack is the logo, a gap of 6, the name, a gap of 24, then the card.
    const qreal total = logoSize + 6 + brandHeight + 24 + cardHeight;

    // The stack is centred vertically in the canvas. If it were taller than the canvas, it would
    // start above the canvas's top.
    qreal y = l.canvas.top() + (l.canvas.height() - total) / 2;
    l.logo = QRectF(l.canvas.center().x() - logoSize / 2.0, y, logoSize, logoSize);
    y += logoSize + 6;
    l.brand = QRectF(l.canvas.left(), y, l.canvas.width(), brandHeight);
    y += brandHeight + 24;
    // The card is inset 40 on each side: 600 − 80 = 520 pixels wide.
    l.card = QRectF(l.canvas.left() + horizontalPad, y, l.canvas.width() - 2 * horizontalPad,
                    cardHeight);
    const QRectF content = l.card.adjusted(cardPad, cardPad, -cardPad, -cardPad);
    l.rule = QRectF(content.left(), content.top(), content.width(), ruleHeight);
    l.subtitleRow = QRectF(content.left(), l.rule.bottom() + ruleGap, content.width(), rowHeight);
    return l;
}

} // namespace wendlark
