#include "views/terminal/WendlarkTerminalView.h"

#include "models/TerminalCellSize.h"
#include "terminal/TerminalFontSize.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace wendlark {

namespace {
constexpr int kInitialColumns = 80;
constexpr int kInitialRows = 24;
} // namespace

WendlarkTerminalView::WendlarkTerminalView(QWidget *parent)
    : QWidget(parent)
    , m_blank(kInitialColumns, kInitialRows, nullptr, 0)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    // Until the owner gives its font: the system's fixed-width font, sized in pixels.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(int(defaultTerminalFontSize));
    setFont(fixed);
    m_painter.setFont(font());

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &WendlarkTerminalView::flushFrame);
    m_sinceFrame.start();
    attach(nullptr);
}

WendlarkTerminalView::~WendlarkTerminalView() = default;

void WendlarkTerminalView::attach(TerminalEngine *engine)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_engineConnections))
        disconnect(connection);
    m_engineConnections.clear();
    m_engine = engine ? engine : &m_blank;
    m_selection.clear();
    m_preedit.clear();
    m_reportedButton = 0;
    m_selecting = false;
    m_engineConnections =
        {
            connect(m_engine, &TerminalEngine::contentChanged, this,
                    &WendlarkTerminalView::scheduleFrame),
            connect(m_engine, &TerminalEngine::colorsChanged, this,
                    qOverload<>(&WendlarkTerminalView::update)),
            connect(m_engine, &TerminalEngine::alternateScreenChanged, this,
                    [this] { clearSelection(); }),
            // A program may set the clipboard (OSC 52) only while the user sees its tab: the view
            // shows one tab at a time, and is visible only in the expanded panel. Nothing reads the
            // clipboard for a program.
            connect(
                m_engine, &TerminalEngine::clipboardTextSet, this,
                [this](const QString &text) {
        if (isVisible() && !window()->isMinimized())
            QGuiApplication::clipboard()->setText(text);
                }),
    };
    if (engine) {
        m_engineConnections.append(
            connect(engine, &QObject::destroyed, this, [this] { attach(nullptr); }));
        m_engine->setFocused(hasFocus());
    }
    // A hidden view leaves the tab's size alone (a phone may have given it its own); it fits the
    // tab when shown.
    if (isVisible())
        fitGridToSize();
    update();
}

QSize WendlarkTerminalView::sizeHint() const
{
    return QSize(int(std::ceil(kInitialColumns * cellWidth())),
                 int(std::ceil(kInitialRows * cellHeight())));
}

void WendlarkTerminalView::setCursorFollowsFocus(bool follows)
{
    m_cursorFollowsFocus = follows;
    update();
}

void WendlarkTerminalView::fitGridToSize()
{
    if (width() < minimumFitSize || height() < minimumFitSize)
        return;
    const TerminalGridSize grid = terminalGridSize(size(), font());
    if (grid.columns == m_engine->columns() && grid.rows == m_engine->rows())
        return;
    clearSelection();
    m_engine->resize(grid.columns, grid.rows);
    update();
}

void WendlarkTerminalView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitGridToSize();
}

void WendlarkTerminalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown again at the size it had, the view gets no resize event, and the tab may have taken
    // another size meanwhile.
    fitGridToSize();
}

void WendlarkTerminalView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_painter.setFont(font());
        updateGeometry();
        if (isVisible())
            fitGridToSize();
        update();
    }
    QWidget::changeEvent(event);
}

bool WendlarkTerminalView::findNext(const QString &text)
{
    const auto match = m_engine->find(text, false);
    if (match)
        m_selection.select({match->line, match->column}, {match->line, match->column + match->length});
    update();
    return match.has_value();
}

bool WendlarkTerminalView::findPrevious(const QString &text)
{
    const auto match = m_engine->find(text, true);
    if (match)
        m_selection.select({match->line, match->column}, {match->line, match->column + match->length});
    update();
    return match.has_value();
}

void WendlarkTerminalView::clearSearch()
{
    const auto match = m_engine->currentMatch();
    m_engine->clearSearch();
    // The match is marked by selecting it; a selection the user made since stays.
    if (match && m_selection.begin() == TerminalPoint{match->line, match->column}
        && m_selection.end() == TerminalPoint{match->line, match->column + match->length})
        clearSelection();
}

QString WendlarkTerminalView::selectedText() const
{
    return m_selection.text(m_engine->grid());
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
    m_engine->paste(QGuiApplication::clipboard()->text());
}

void WendlarkTerminalView::selectAll()
{
    m_selection.selectAll(m_engine->grid());
    update();
}

void WendlarkTerminalView::clearSelection()
{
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
