// WendlarkTerminalView: frames and painting.
#include "views/terminal/WendlarkTerminalView.h"

#include "models/TerminalPalette.h"

#include <QPaintEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <utility>

namespace wendlark {

namespace {
constexpr int kFrameMs = 16;
// While output floods in, about 30 frames a second: a flood is read by its last lines anyway.
constexpr int kFloodFrameMs = 30;
// Frames in a row that output arrived too soon for before it counts as a flood.
constexpr int kFramesBeforeFlood = 2;
// A frame the program draws in synchronized output (mode 2026) is shown when it ends, or after
// this long at the most, should the program never end it.
constexpr int kSynchronizedMaxMs = 200;
} // namespace

QRectF WendlarkTerminalView::rowRect(int row) const
{
    return QRectF(0, row * cellHeight(), width(), cellHeight());
}

// At most one frame per 16 ms (30 ms during a flood), and painting never takes more than a fifth
// of the time: when frames get expensive (a full screen of text scrolling), they come less often.
void WendlarkTerminalView::scheduleFrame()
{
    if (m_engine->isSynchronizedOutput()) {
        if (!m_frameHeld) {
            m_frameHeld = true;
            m_frameTimer.start(kSynchronizedMaxMs);
        }
        return;
    }
    if (std::exchange(m_frameHeld, false))
        m_frameTimer.stop();
    if (m_frameTimer.isActive())
        return;
    qint64 interval = std::max<qint64>(kFrameMs, 4 * m_lastPaintMs);
    const qint64 elapsed = m_sinceFrame.elapsed();
    if (elapsed >= interval) {
        m_waitedFrames = 0;
        showDamage(true); // the first change after a quiet spell is shown at once (typing echo)
        return;
    }
    if (++m_waitedFrames > kFramesBeforeFlood)
        interval = std::max<qint64>(interval, kFloodFrameMs);
    m_frameTimer.start(int(interval - elapsed));
}

// Turns the engine's damage into repaint requests; Qt merges posted ones into the next paint.
void WendlarkTerminalView::showDamage(bool now)
{
    m_sinceFrame.restart();
    const TerminalGrid &grid = m_engine->grid();
    const int rows = m_engine->rows();
    const auto show = [this, now](const QRegion &region) {
        if (now)
            repaint(region);
        else
            update(region);
    };
    if (grid.allDamaged() || m_engine->scrollOffset() != 0 || !m_selection.isEmpty()) {
        show(rect());
    } else {
        QRegion region;
        for (int r = 0; r < rows; ++r) {
            if (grid.rowDamaged(r))
                region += rowRect(r).toAlignedRect();
        }
        if (m_paintedCursorRow >= 0 && m_paintedCursorRow < rows)
            region += rowRect(m_paintedCursorRow).toAlignedRect();
        const int cursorRow = m_engine->cursorRow() + m_engine->scrollOffset();
        if (cursorRow >= 0 && cursorRow < rows)
            region += rowRect(cursorRow).toAlignedRect();
        if (!region.isEmpty())
            show(region);
    }
    m_engine->clearDamage();
}

void WendlarkTerminalView::paintEvent(QPaintEvent *event)
{
    QElapsedTimer cost;
    cost.start();
    paintTerminal(event->rect());
    m_lastPaintMs = cost.elapsed();
}

void WendlarkTerminalView::paintTerminal(const QRect &clip)
{
    QPainter painter(this);
    const TerminalColorTable &colors = m_engine->colors();
    const QColor selection = TerminalPalette::forAppearance(colors.appearance()).selection;
    const bool reverse = m_engine->isReverseVideo();
    const int columns = m_engine->columns();
    const int rows = m_engine->rows();
    const qreal ch = cellHeight();
    const int first = std::max(0, int(clip.top() / ch));
    const int last = std::min(rows - 1, int(clip.bottom() / ch));

    for (int r = first; r <= last; ++r) {
        const qreal y = r * ch;
        m_painter.paintRow(painter, m_engine->displayedRow(r), y, columns, colors, reverse,
                           m_engine->cellExtras());
        const auto [from, to] = m_selection.columnsOn(m_engine->displayedLine(r), columns);
        if (from < to)
            painter.fillRect(QRectF(from * cellWidth(), y, (to - from) * cellWidth(), ch), selection);
    }

    // The margin right of and below the grid.
    const QColor background = QColor::fromRgb(
        qRgbOf(reverse ? colors.foreground() : colors.background()));
    const qreal gridWidth = columns * cellWidth();
    const qreal gridHeight = rows * ch;
    if (gridWidth < width())
        painter.fillRect(QRectF(gridWidth, 0, width() - gridWidth, height()), background);
    if (gridHeight < height())
        painter.fillRect(QRectF(0, gridHeight, width(), height() - gridHeight), background);

    const int cursorRow = m_engine->cursorRow() + m_engine->scrollOffset();
    m_paintedCursorRow = -1;
    if (m_engine->isCursorVisible() && cursorRow >= 0 && cursorRow < rows && cursorRow >= first
        && cursorRow <= last) {
        const bool focused = !m_cursorFollowsFocus || hasFocus();
        m_painter.paintCursor(painter, m_engine->displayedRow(cursorRow), m_engine->cursorColumn(),
                              cursorRow * ch, columns, colors, reverse, focused,
                              m_engine->cursorShape());
    }
    if (m_engine->isCursorVisible() && cursorRow >= 0 && cursorRow < rows)
        m_paintedCursorRow = cursorRow;

    if (!m_preedit.isEmpty() && cursorRow >= 0 && cursorRow < rows) {
        // Composed text is drawn over the cells from the cursor on, underlined, as plain text.
        const QFontMetricsF metrics(font());
        const QRectF rect(m_engine->cursorColumn() * cellWidth(), cursorRow * ch,
                          metrics.horizontalAdvance(m_preedit), ch);
        painter.fillRect(rect, background);
        painter.setFont(font());
        painter.setPen(QColor::fromRgb(qRgbOf(colors.foreground())));
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_preedit);
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1),
                         QColor::fromRgb(qRgbOf(colors.foreground())));
    }
}

} // namespace wendlark
