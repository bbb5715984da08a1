/*
 * Paints a twelve-spoke busy spinner over "Starting terminal…" on the terminal background,
 * advanced by a timer that runs only while the overlay is shown.
 */
#include "views/terminal/LoadingSessionOverlay.h"

#include "style/LarkType.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace wendlark {

namespace {
// Diameter 25.6; spokes run from a quarter to a half of it out from the centre.
constexpr qreal spinnerSize = 32 * 0.8;
constexpr qreal stackSpacing = 14;
} // namespace

LoadingSessionOverlay::LoadingSessionOverlay(bool isDark, QWidget *parent)
    : TerminalOverlay(parent)
    , m_theme(isDark, std::nullopt)
{
    setObjectName(QStringLiteral("loadingSessionOverlay"));
    m_spin.setInterval(spinnerStepMs);
    // Each tick moves the leading spoke one place, wrapping from 11 back to 0.
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spinnerSteps;
        update();
    });
}

QString LoadingSessionOverlay::text()
{
    return QStringLiteral("Starting terminal\u2026");
}

void LoadingSessionOverlay::setDark(bool dark)
{
    m_theme = LarkTheme(dark, std::nullopt);
    update();
}

void LoadingSessionOverlay::showEvent(QShowEvent *event)
{
    TerminalOverlay::showEvent(event);
    m_spin.start();
}

void LoadingSessionOverlay::hideEvent(QHideEvent *event)
{
    TerminalOverlay::hideEvent(event);
    m_spin.stop();
}

void LoadingSessionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.fillRect(rect(), m_theme.termBg());

    const QFont &font = LarkType::body();
    const QFontMetricsF metrics(font);
    // Spinner, gap and one line of text form a stack centred vertically.
    const qreal stack = spinnerSize + stackSpacing + metrics.height();
    const qreal top = (height() - stack) / 2;
    const QPointF centre(width() / 2.0, top + spinnerSize / 2);

    // Spokes that fade behind the leading one, as a desktop's busy indicator does.
    const QColor tint = m_theme.fgMute();
    const qreal inner = spinnerSize * 0.25;
    const qreal outer = spinnerSize * 0.5;
    QPen pen(tint, spinnerSize * 0.09, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < spinnerSteps; ++i) {
        // Age is how many steps a spoke trails the leading one: with m_step 3, spoke 2 has age 1
        // and spoke 4 has age 11.
        const int age = (m_step - i + spinnerSteps) % spinnerSteps;
        QColor c = tint;
        // Alpha falls linearly with age, from the full tint down to a quarter of it at age 11.
        c.setAlphaF(float(tint.alphaF() * (1.0 - 0.75 * age / (spinnerSteps - 1))));
        pen.setColor(c);
        painter.setPen(pen);
        // Spoke 0 points straight up; indices run clockwise.
        const qreal angle = 2 * M_PI * i / spinnerSteps - M_PI / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + dir * inner, centre + dir * outer);
    }

    painter.setFont(font);
    painter.setPen(tint);
    const QRectF textRect(0, top + spinnerSize + stackSpacing, width(), metrics.height());
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text());
}

} // namespace wendlark
