#include "terminal/TerminalEngine.h"

#include "terminal/TerminalState.h"

#include <algorithm>

namespace wendlark {

TerminalEngine::TerminalEngine(int columns, int rows, QObject *parent, int scrollbackLines)
    : QObject(parent)
    , m_primary(columns, rows, scrollbackLines)
    , m_alternate(columns, rows, 0)
{
    m_extras.setCollector([this](const auto &mark) { markExtrasInUse(mark); });
    TerminalStateListener &listener = *this;
    m_state = std::make_unique<TerminalState>(m_primary.rows(), m_primary.columns(), listener);
}

TerminalEngine::~TerminalEngine() = default;

void TerminalEngine::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const int offsetBefore = m_scrollOffset;
    const int scrollbackBefore = m_primary.scrollbackCount();
    const bool frameBefore = m_state->synchronizedOutput();
    const TerminalCursorShape shapeBefore = m_state->cursorShape();
    m_state->write(bytes.data(), size_t(bytes.size()));
    // A frame drawn in synchronized output is shown when it ends, changed or not since; a cursor
    // of another shape is drawn anew.
    if ((frameBefore && !m_state->synchronizedOutput()) || shapeBefore != m_state->cursorShape())
        m_cursorMoved = true;
    if (!m_alternateScreen && m_scrollOffset > 0
        && (m_scrollOffset != offsetBefore || m_primary.scrollbackCount() != scrollbackBefore))
        emit scrollPositionChanged(scrollPosition());
    if (m_cursorMoved || isDamaged()) {
        m_cursorMoved = false;
        emit contentChanged();
    }
}

void TerminalEngine::resize(int columns, int rows)
{
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    if (columns == this->columns() && rows == this->rows())
        return;
    m_state->resize(rows, columns);
    m_match.reset();
    emit contentChanged();
    emit sizeChanged(columns, rows);
}

void TerminalEngine::setColors(const TerminalColorTable &colors)
{
    m_appColors = colors;
    applyColors();
}

// The normal screen's lines are wrapped anew at the new width; the alternate screen's program
// redraws, so its rows are only cut or padded.
TerminalCursorShift TerminalEngine::resized(int rows, int columns)
{
    // A cursor waiting at the right edge for the next character: the state moves it one column on
    // when the row becomes wider, and the text to follow belongs after the last character.
    const bool waitsAtEdge = !m_alternateScreen && m_wrapRow == m_cursorRow && !m_wrapEarly
                          && m_cursorColumn == m_wrapColumn;
    const int stepsOn = waitsAtEdge && m_cursorColumn < columns - 1 ? 1 : 0;
    m_wrapRow = -1;
    m_window.row = -1;
    qint64 viewTop = m_primary.screenLine() - m_scrollOffset;
    qint64 *tracked = m_scrollOffset > 0 && !m_alternateScreen ? &viewTop : nullptr;

    TerminalCursorShift shift;
    if (m_alternateScreen) {
        const TerminalGridPlace saved = m_primary.rewrap(
            columns, rows, {m_primary.screenLine() + m_savedRow, m_savedColumn}, nullptr);
        m_savedRow = int(saved.line - m_primary.screenLine());
        m_savedColumn = saved.column;
        m_savedMoved = true;
        shift.rows = m_alternate.resize(columns, rows, m_cursorRow);
    } else {
        const int column = waitsAtEdge ? m_primary.columns() : m_cursorColumn;
        const TerminalGridPlace place = m_primary.rewrap(
            columns, rows, {m_primary.screenLine() + m_cursorRow, column}, tracked);
        shift.rows = int(place.line - m_primary.screenLine()) - m_cursorRow;
        shift.columns = place.column - (m_cursorColumn + stepsOn);
        m_alternate.resize(columns, rows, m_cursorRow);
    }
    m_scrollOffset = tracked ? int(std::clamp<qint64>(m_primary.screenLine() - viewTop, 0,
                                                      m_primary.scrollbackCount()))
                             : 0;
    m_cursorRow = std::clamp(m_cursorRow + shift.rows, 0, rows - 1);
    m_cursorColumn = std::clamp(m_cursorColumn + stepsOn + shift.columns, 0, columns - 1);
    // The state counts every line single width again after a resize; so are they drawn.
    for (TerminalGrid *g : {&m_primary, &m_alternate}) {
        for (int r = 0; r < g->rows(); ++r)
            g->screenRow(r).lineSize = TerminalLineSize::Single;
    }
    return shift;
}

void TerminalEngine::putGlyph(int row, int column, const char32_t *chars, int count, int width,
                              const TerminalCell &pen)
{
    TerminalGrid &g = active();
    const int columns = g.columns();
    if (unsigned(row) >= unsigned(g.rows()) || unsigned(column) >= unsigned(columns))
        return;
    if (column == 0 && m_wrapRow >= 0 && row > 0 && (!m_wrapEarly || width == 2)
        && (row == m_wrapRow + 1 || (row == m_wrapRow && m_wrapScrolled)))
        g.screenRow(row - 1).wrapped = true;

    // Two cells past this one exist too: a wide character may need them.
    TerminalRow &r = g.writableRow(row, std::min(column + 3, columns));
    const TerminalCell &old = r.cells[size_t(column)];
    // The pen always has width 1 and no marks: a plain cell is replaced by one store. A cell that
    // goes on with a cluster marks its row, whose drawing then looks for clusters.
    if (width == 1 && count == 1 && old.width == 1 && !old.combining && !pen.joinsCluster()) {
        r.cells[size_t(column)] = pen.withCodepoint(chars[0]);
    } else {
        r.hasWideOrMarks = true;
        putWideOrCombined(r, column, chars, count, width, pen);
    }
    g.markDamaged(row);
    const int end = column + width;
    m_wrapRow = end >= columns - 1 ? row : -1;
    m_wrapEarly = end == columns - 1;
    m_wrapColumn = m_wrapEarly ? end : column;
    m_wrapScrolled = false;
    m_window.row = row;
    m_window.cells = r.cells.data();
    // The last two columns are left to putGlyph, which sees where a line wraps.
    m_window.end = std::min(r.size(), columns - 2);
    m_window.anyCell = !r.hasWideOrMarks;
}

void TerminalEngine::putWideOrCombined(TerminalRow &r, int column, const char32_t *chars, int count,
                                       int width, const TerminalCell &pen)
{
    const int columns = r.size(); // past the wide character's right half, or the grid's edge
    TerminalCell *cells = r.cells.data();
    TerminalCell &cell = cells[column];
    // Overwriting half of a wide character blanks its other half.
    if (cell.width == 0 && column > 0)
        cells[column - 1].codepoint = 0, cells[column - 1].width = 1;
    if (cell.width == 2 && width != 2 && column + 1 < columns)
        cells[column + 1].codepoint = 0, cells[column + 1].width = 1;
    if (count > 1)
        r.setMarks(column, chars + 1, count - 1);
    else if (cell.combining)
        r.dropMarks(column, column + 1);
    cell = pen;
    cell.codepoint = chars[0];
    cell.combining = count > 1;
    if (width == 2 && column + 1 < columns) {
        cell.width = 2;
        TerminalCell &right = cells[column + 1];
        if (right.width == 2 && column + 2 < columns)
            cells[column + 2].codepoint = 0, cells[column + 2].width = 1;
        right = pen;
        right.codepoint = 0;
        right.width = 0;
    }
}

void TerminalEngine::moveCursor(int row, int column, bool visible)
{
    if (m_wrapRow >= 0 && (row != m_wrapRow || column != m_wrapColumn))
        m_wrapRow = -1;
    if (row != m_cursorRow || column != m_cursorColumn || visible != m_cursorVisible) {
        m_cursorRow = row;
        m_cursorColumn = column;
        m_cursorVisible = visible;
        m_cursorMoved = true;
    }
}

void TerminalEngine::scrollRect(int top, int bottom, int left, int right, int downward, int rightward,
                                const TerminalCell &pen)
{
    m_window.row = -1;
    if (m_wrapRow >= 0) {
        if (downward == 1 && rightward == 0 && m_wrapRow == bottom - 1 && !m_wrapScrolled)
            m_wrapScrolled = true;
        else
            m_wrapRow = -1;
    }
    TerminalCell blank;
    blank.bg = pen.bg.plain(); // erased cells keep no link, underline colour or cluster
    const int entered = active().scroll(top, bottom, left, right, downward, rightward, blank);
    // While the user reads the scrollback, the text on display stays where it is.
    if (entered > 0 && !m_alternateScreen && m_scrollOffset > 0)
        m_scrollOffset = std::min(m_scrollOffset + entered, m_primary.scrollbackCount());
}

void TerminalEngine::eraseRect(int top, int bottom, int left, int right, const TerminalCell &pen)
{
    m_window.row = -1;
    m_wrapRow = -1;
    TerminalCell blank;
    blank.bg = pen.bg.plain(); // erased cells keep no link, underline colour or cluster
    active().erase(top, bottom, left, right, blank);
}

void TerminalEngine::setCursorVisible(bool visible)
{
    if (visible != m_cursorVisible) {
        m_cursorVisible = visible;
        m_cursorMoved = true;
    }
}

void TerminalEngine::setAlternateScreen(bool on)
{
    if (on == m_alternateScreen)
        return;
    m_alternateScreen = on;
    if (on) {
        m_savedRow = m_cursorRow;
        m_savedColumn = m_cursorColumn;
        m_savedMoved = false;
    }
    m_wrapRow = -1;
    m_window.row = -1;
    m_match.reset();
    active().markAllDamaged();
    emit alternateScreenChanged(on);
}

bool TerminalEngine::cursorAfterAlternateScreen(int &row, int &column)
{
    if (m_alternateScreen || !std::exchange(m_savedMoved, false))
        return false;
    row = m_savedRow;
    column = m_savedColumn;
    return true;
}

void TerminalEngine::setReverseVideo(bool on)
{
    m_reverseVideo = on;
    active().markAllDamaged();
}

void TerminalEngine::setLineSize(int row, TerminalLineSize size)
{
    TerminalGrid &g = active();
    if (unsigned(row) >= unsigned(g.rows()))
        return;
    g.screenRow(row).lineSize = size;
    g.markDamaged(row);
    m_window.row = -1;
}

// Every number a cell of either screen or the scrollback holds, and the pen's.
void TerminalEngine::markExtrasInUse(const std::function<void(uint32_t)> &mark) const
{
    if (m_state)
        mark(m_state->pen().extras());
    for (const TerminalGrid *g : {&m_primary, &m_alternate}) {
        for (qint64 n = g->firstLine(); n < g->endLine(); ++n) {
            if (const TerminalRow *row = g->line(n)) {
                for (const TerminalCell &c : row->cells)
                    mark(c.extras());
            }
        }
    }
}

void TerminalEngine::setTitle(const QString &title)
{
    m_title = title;
    emit titleChanged(title);
}

void TerminalEngine::output(const char *bytes, size_t length)
{
    if (m_batch)
        m_batch->append(bytes, qsizetype(length));
    else
        emit bytesForProgram(QByteArray(bytes, qsizetype(length)), ProgramInput::reported);
}

void TerminalEngine::emitBatch(QByteArray &&bytes, ProgramInput origin)
{
    if (!bytes.isEmpty())
        emit bytesForProgram(bytes, origin);
}

} // namespace wendlark
