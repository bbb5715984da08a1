#pragma once

#include "views/frame/SplashTimeline.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;
class QTimer;

namespace wendlark {

// The short animated splash at launch: a dark rounded canvas with a faint grid and two colour
// glows, the logo, the product name, and a card under whose coloured rule a line is typed out
// behind a block cursor; then everything fades and finished() follows (the application delegate
// then brings the panel to the front and drops the splash). It is its own frameless translucent
// window, centred on a screen, that never takes the pointer or the keyboard, and nothing of the
// launch waits for it. What it shows at each moment comes from SplashTimeline::frameAt.
//
// The card's frosted glass is approximated: Qt blurs nothing behind a window, so the card is a
// translucent rounded fill with a light edge, and the canvas's drop shadow is a blurred image
// drawn once. Without a compositor the window is shaped to the canvas instead.
class LaunchSplashView : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentWidth = 600;
    static constexpr int contentHeight = 400;
    static constexpr int outerPad = 20;
    static constexpr int logoSize = 100;
    static constexpr int brandFontSize = 40;
    static constexpr int subtitleFontSize = 14;
    static constexpr qreal canvasRadius = 16;
    static constexpr qreal cardRadius = 12;
    static constexpr qreal subCursorWidth = 10;
    static constexpr qreal subCursorHeight = 18;
    static constexpr int frameIntervalMs = 16;

    // 640 by 440: the canvas and its margin, in which the shadow shows.
    static QSize panelSize() { return QSize(contentWidth + 2 * outerPad, contentHeight + 2 * outerPad); }

    // Fixed colours of the splash; it uses no theme and looks the same in both appearances.
    static QColor splashBg();
    static QColor gridLine();
    static QColor cardBorder();
    static QColor brandPurple();
    static QColor brandPink();
    static QColor brandGreen();

    struct Options {
        // Monotonic milliseconds; the timeline starts at its reading when first shown. By default
        // an elapsed timer.
        std::function<qint64()> clock;
        // By default read once from the environment when the timeline starts.
        std::optional<bool> reduceMotion;
        QString subtitle = SplashTimeline::subtitle();
        // An SVG; a path that does not load leaves the logo's place empty.
        QString logoPath;
        // Whether translucent pixels show the desktop beneath (a compositor runs); by default
        // asked of the desktop when the splash is shown. Where they would show black, the window
        // is cut to its rounded canvas instead, without the shadow around it.
        std::optional<bool> compositor;
    };

    explicit LaunchSplashView(QWidget *parent = nullptr);
    explicit LaunchSplashView(Options options, QWidget *parent = nullptr);
    ~LaunchSplashView() override;

    // Centres the splash on a screen's full frame (Qt global coordinates, not its available
    // part) and shows it without activating the application. Returns at once.
    void present(const QRect &screenFrame);
    void present(QScreen *screen);

    // What is drawn now.
    const SplashTimeline::Frame &frame() const { return m_frame; }
    bool isRunning() const;
    bool reducesMotion() const { return m_reduceMotion; }

signals:
    // Once, at the end of the timeline, after the splash has hidden itself.
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout {
        QRectF canvas;
        QRectF logo;
        QRectF brand;
        QRectF card;
        QRectF rule;
        QRectF subtitleRow;
    };

    static QFont brandFont();
    static QFont subtitleFont();

    void start();
    void tick();
    Layout layout() const;
    // The canvas's rounded shape, in whole pixels.
    QRegion canvasRegion() const;

    // LaunchSplashViewPaint.cpp
    void paintForeground(QPainter &painter, const Layout &layout);
    void paintCard(QPainter &painter, const Layout &layout) const;
    const QImage &backdrop(const Layout &layout, qreal dpr);
    const QImage &logoImage(qreal dpr);

    Options m_options;
    bool m_reduceMotion = false;
    std::optional<qint64> m_startMs;
    bool m_finished = false;
    SplashTimeline::Frame m_frame{};
    int m_subtitleCharacters = 0;
    QTimer *m_ticker = nullptr;
    QImage m_backdrop;
    QImage m_logo;
    bool m_logoLoaded = false;
};

} // namespace wendlark
