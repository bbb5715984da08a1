/*
 * Implements the terminal widget's plumbing around one TerminalEngine: program output comes in
 * through receiveOutput or feed, and typed text, pastes and reports leave as programInput. Engine
 * signals are relayed to a repaint timer, to this widget's signals, or to the optional process
 * delegate. receiveOutput rewrites each chunk for the current appearance and announces the
 * unrewritten chunk before feeding the engine. It then restores the pinned scroll position that
 * onScrollReport keeps in step with the engine. Resizes and font changes recompute the grid from
 * the painter's cell size, and search marks its match by selecting it, which clearSearch and copy
 * rely on.
 */
#include "WendlarkTerminalView.h"

#include "OutputRewrite.h"
#include "TerminalPalette.h"
#include "TerminalProcessDelegate.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace wendlark {

namespace {
constexpr int kInitialColumns = 80;
constexpr int kInitialRows = 24;
} // namespace

// The engine starts at 80 by 24 before the widget has any size; the first resize event refits it
// through fitGridToSize.
WendlarkTerminalView::WendlarkTerminalView(QWidget *parent)
    : QWidget(parent), m_engine(kInitialColumns, kInitialRows)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    // Until the owner gives its font: the system's fixed-width font, sized in pixels.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(13);
    setFont(fixed);
    // The painter measures the cell size from its own font, so it must match the widget's;
    // changeEvent repeats this on every later font change.
    m_painter.setFont(font());
    applyTerminalPalette(TerminalPalette::dark());

    // Single-shot: each timeout runs flushFrame once. m_sinceFrame is started here so elapsed time
    // is valid from the very first frame.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &WendlarkTerminalView::flushFrame);
    m_sinceFrame.start();

    connect(&m_engine, &TerminalEngine::bytesForProgram, this, &WendlarkTerminalView::programInput);
    // Content changes only schedule a frame rather than repainting at once, so many small feeds
    // share one paint.
    connect(&m_engine, &TerminalEngine::contentChanged, this, &WendlarkTerminalView::scheduleFrame);
    connect(&m_engine, &TerminalEngine::scrollPositionChanged, this, &WendlarkTerminalView::onScrollReport);
    // Switching screens drops the selection, whose points refer to the other screen's contents.
    connect(&m_engine, &TerminalEngine::alternateScreenChanged, this, [this] { clearSelection(); });
    connect(&m_engine, &TerminalEngine::titleChanged, this, [this](const QString &title) {
        // With no delegate set, title and directory changes are simply dropped.
        if (m_delegate)
            m_delegate->titleChanged(title);
    });
    connect(&m_engine, &TerminalEngine::directoryChanged, this, [this](const QString &directory) {
        if (m_delegate)
            m_delegate->directoryChanged(directory);
    });
}

WendlarkTerminalView::~WendlarkTerminalView() = default;

QSize WendlarkTerminalView::sizeHint() const
{
    // Rounded up so all 80 by 24 cells fit: a cell width of 7.83 px gives 626.4, hinted as 627.
    return QSize(int(std::ceil(kInitialColumns * cellWidth())), int(std::ceil(kInitialRows * cellHeight())));
}

void WendlarkTerminalView::receiveOutput(const QByteArray &chunk)
{
    ++m_outputCount;
    const QByteArray bytes = postProcessClaudeCode(chunk, m_currentAppearance);
    emit outputReceived(chunk);
    // The engine gets the rewritten bytes while outputReceived above carried the original chunk.
    m_engine.feed(bytes);
    // After feeding, the view is put back at the pinned fraction, so a reader who scrolled up is
    // not pulled to the bottom by new output.
    if (m_userScrolledUp)
        m_engine.scrollToPosition(m_pinnedScrollPosition);
}

void WendlarkTerminalView::feed(QByteArrayView bytes)
{
    m_engine.feed(bytes);
}

void WendlarkTerminalView::send(const QString &text)
{
    m_engine.sendText(text);
}

void WendlarkTerminalView::sendBytes(QByteArrayView bytes)
{
    m_engine.sendBytes(bytes);
}

void WendlarkTerminalView::clearScreenAndScrollback()
{
    // Erase display, erase scrollback, cursor home.
    m_engine.feed("\x1b[2J\x1b[3J\x1b[H");
}

void WendlarkTerminalView::onScrollReport(double position)
{
    // A position below 1.0 pins the view only when the engine can scroll; 1.0 or more unpins. For
    // example, 0.4 with scrollback pins at 0.4, while 0.4 with nothing to scroll changes neither
    // field.
    if (m_engine.canScroll() && position < 1.0) {
        m_userScrolledUp = true;
        m_pinnedScrollPosition = position;
    } else if (position >= 1.0) {
        m_userScrolledUp = false;
    }
}

void WendlarkTerminalView::setTerminalColors(const QColor &background, const QColor &foreground,
                                             const QColor &selection)
{
    // setDefaults takes foreground first, the reverse of this method's parameter order.
    m_engine.colors().setDefaults(foreground, background);
    m_selectionColor = selection;
    update();
}

void WendlarkTerminalView::setAnsiPalette(const std::array<QColor, 16> &colors)
{
    m_engine.colors().setAnsi(colors);
    update();
}

void WendlarkTerminalView::applyTerminalPalette(const TerminalPalette &palette)
{
    setTerminalColors(palette.background, palette.foreground, palette.selection);
    setAnsiPalette(palette.ansi);
}

void WendlarkTerminalView::setCursorFollowsFocus(bool follows)
{
    m_cursorFollowsFocus = follows;
    update();
}

void WendlarkTerminalView::fitGridToSize()
{
    // Whole cells only, at least one each way: 645 px at 8 px per cell gives 80 columns, and a
    // zero-sized widget still gets a 1 by 1 grid.
    const int columns = std::max(1, int(width() / cellWidth()));
    const int rows = std::max(1, int(height() / cellHeight()));
    // An unchanged grid keeps the selection and does not notify the delegate.
    if (columns == m_engine.columns() && rows == m_engine.rows())
        return;
    // Cleared before resizing, since the selection's points may not exist in the new grid.
    clearSelection();
    m_engine.resize(columns, rows);
    update();
    if (m_delegate)
        m_delegate->sizeChanged(columns, rows);
}

void WendlarkTerminalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitGridToSize();
}

void WendlarkTerminalView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The painter gets the new font first because cellWidth and cellHeight come from it;
        // updateGeometry then lets layouts read the new sizeHint before the grid is refitted.
        m_painter.setFont(font());
        updateGeometry();
        fitGridToSize();
        update();
    }
    QWidget::changeEvent(event);
}

bool WendlarkTerminalView::findNext(const QString &text)
{
    // The search flag is false here and true in findPrevious.
    const auto match = m_engine.find(text, false);
    if (match)
        m_selection.select({match->line, match->column}, {match->line, match->column + match->length});
    update();
    return match.has_value();
}

bool WendlarkTerminalView::findPrevious(const QString &text)
{
    const auto match = m_engine.find(text, true);
    if (match)
        m_selection.select({match->line, match->column}, {match->line, match->column + match->length});
    update();
    return match.has_value();
}

void WendlarkTerminalView::clearSearch()
{
    // Read before clearSearch, after which the engine no longer has it.
    const auto match = m_engine.currentMatch();
    m_engine.clearSearch();
    // The match is marked by selecting it; a selection the user made since stays.
    if (match && m_selection.begin() == TerminalPoint{match->line, match->column}
        && m_selection.end() == TerminalPoint{match->line, match->column + match->length})
        clearSelection();
}

QString WendlarkTerminalView::selectedText() const
{
    return m_selection.text(m_engine.grid());
}

void WendlarkTerminalView::copy()
{
    const QString text = selectedText();
    if (text.isEmpty())
        return; // an empty selection leaves the clipboard as it was
    QGuiApplication::clipboard()->setText(text);
}

void WendlarkTerminalView::paste()
{
    m_engine.paste(QGuiApplication::clipboard()->text());
}

void WendlarkTerminalView::selectAll()
{
    m_selection.selectAll(m_engine.grid());
    update();
}

void WendlarkTerminalView::clearSelection()
{
    // Returns early so an empty selection causes no repaint.
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    update();
}

void WendlarkTerminalView::copyToSelectionClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    if (clipboard->supportsSelection() && !text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

} // namespace wendlark
