#include "terminal/TerminalReplay.h"

#include "base/Utf8.h"
#include "terminal/TerminalEngine.h"

#include <QList>

#include <algorithm>

namespace wendlark {

namespace {

bool sameLook(const TerminalCell &a, const TerminalCell &b)
{
    return a.sameStyle(b) && a.blink == b.blink;
}

void appendNumber(QByteArray &out, int n)
{
    out.append(QByteArray::number(n));
}

void appendColor(QByteArray &out, TerminalColor color, int base, int brightBase, int extended)
{
    switch (color.kind()) {
    case TerminalColor::Kind::Default: return;
    case TerminalColor::Kind::Indexed: {
        const int index = color.index();
        out.append(';');
        if (index < 8) {
            appendNumber(out, base + index);
        } else if (index < 16) {
            appendNumber(out, brightBase + index - 8);
        } else {
            appendNumber(out, extended);
            out.append(";5;");
            appendNumber(out, index);
        }
        return;
    }
    case TerminalColor::Kind::Rgb: {
        const uint32_t rgb = color.rgbValue();
        out.append(';');
        appendNumber(out, extended);
        out.append(";2;");
        appendNumber(out, int(rgb >> 16 & 0xFF));
        out.append(';');
        appendNumber(out, int(rgb >> 8 & 0xFF));
        out.append(';');
        appendNumber(out, int(rgb & 0xFF));
        return;
    }
    }
}

void appendUnderlineColor(QByteArray &out, TerminalColor color)
{
    if (color.kind() == TerminalColor::Kind::Indexed) {
        out.append(";58:5:");
        appendNumber(out, color.index());
    } else if (color.kind() == TerminalColor::Kind::Rgb) {
        const uint32_t rgb = color.rgbValue();
        out.append(";58:2::");
        appendNumber(out, int(rgb >> 16 & 0xFF));
        out.append(':');
        appendNumber(out, int(rgb >> 8 & 0xFF));
        out.append(':');
        appendNumber(out, int(rgb & 0xFF));
    }
}

// From a plain pen, so the sequence means the same whatever came before it. The link is not part
// of it: SGR neither opens nor ends one.
void appendLook(QByteArray &out, const TerminalCell &c, const TerminalCellExtras &extras)
{
    out.append("\x1b[0");
    if (c.bold)
        out.append(";1");
    if (c.dim)
        out.append(";2");
    if (c.italic)
        out.append(";3");
    if (c.underline == 2)
        out.append(";21");
    else if (c.underline == 3)
        out.append(";4:3");
    else if (c.underline)
        out.append(";4");
    if (c.blink)
        out.append(";5");
    if (c.inverse)
        out.append(";7");
    if (c.concealed())
        out.append(";8");
    if (c.strike)
        out.append(";9");
    appendColor(out, c.fg, 30, 90, 38);
    appendColor(out, c.bg, 40, 100, 48);
    appendUnderlineColor(out, extras.at(c.extras()).underline);
    out.append('m');
}

void appendLink(QByteArray &out, const QByteArray &link)
{
    out.append("\x1b]8;;").append(link).append("\x1b\\");
}

// DECDHL and DECDWL for the row the cursor is on.
void appendLineSize(QByteArray &out, TerminalLineSize size)
{
    switch (size) {
    case TerminalLineSize::Single: break;
    case TerminalLineSize::DoubleWidth: out.append("\x1b#6"); break;
    case TerminalLineSize::DoubleHeightTop: out.append("\x1b#3"); break;
    case TerminalLineSize::DoubleHeightBottom: out.append("\x1b#4"); break;
    }
}

void appendCursorPosition(QByteArray &out, int row, int column)
{
    out.append("\x1b[");
    appendNumber(out, row + 1);
    out.append(';');
    appendNumber(out, column + 1);
    out.append('H');
}

// Writes rows one after another as a program would print them. Every row but the last ends in
// CR LF, unless it wrapped into the next one, which then continues by the terminal's own wrap.
class RowWriter {
public:
    RowWriter(int columns, bool colours, const TerminalCellExtras &extras)
        : m_columns(columns)
        , m_colours(colours)
        , m_extras(extras)
    {
    }

    // The bytes of `row`, `next` being the row below it (null for the last row written).
    QByteArray encode(const TerminalRow *row, const TerminalRow *next)
    {
        QByteArray out;
        if (row)
            appendLineSize(out, row->lineSize);
        const bool wraps = row && row->wrapped && next && next->size() > 0;
        int end = row ? std::min(row->size(), m_columns) : 0;
        if (!wraps) {
            while (end > 0 && TerminalRow::isPlainBlank(row->cells[size_t(end - 1)]))
                --end;
        }
        for (int column = 0; column < end; ++column) {
            const TerminalCell &cell = row->cells[size_t(column)];
            if (cell.width == 0)
                continue; // the right half of the wide character before it
            if (m_colours && !sameLook(cell, m_look)) {
                appendLook(out, cell, m_extras);
                const QByteArray &link = m_extras.at(cell.extras()).link;
                if (link != m_link) {
                    appendLink(out, link);
                    m_link = link;
                }
                m_look = cell;
            }
            appendUtf8(out, cell.codepoint ? char32_t(cell.codepoint) : U' ');
            if (cell.combining) {
                if (const std::u32string *marks = row->marksAt(column)) {
                    for (const char32_t mark : *marks)
                        appendUtf8(out, mark);
                }
            }
        }
        if (wraps) {
            // Blanks never written still fill the row, so the next character wraps.
            for (int column = end; column < m_columns; ++column)
                out.append(' ');
        } else if (next) {
            // Erasing to the end of a line paints with the current background: back to plain
            // first, so the line break leaves nothing coloured behind.
            if (m_colours && !sameLook(m_look, TerminalCell())) {
                out.append("\x1b[m");
                m_look = TerminalCell();
            }
            endLink(out);
            out.append("\r\n");
        }
        return out;
    }

    // Back to a plain pen, so what follows need not know the last look.
    void finish(QByteArray &out)
    {
        if (!sameLook(m_look, TerminalCell()))
            out.append("\x1b[m");
        m_look = TerminalCell();
        endLink(out);
    }

private:
    void endLink(QByteArray &out)
    {
        if (!m_link.isEmpty())
            appendLink(out, QByteArray());
        m_link.clear();
    }

    int m_columns;
    bool m_colours;
    const TerminalCellExtras &m_extras;
    TerminalCell m_look;
    QByteArray m_link;
};

// The screen rows of `grid`, top to bottom, each ending as RowWriter says.
QByteArray encodeScreen(const TerminalGrid &grid, bool colours, const TerminalCellExtras &extras)
{
    RowWriter writer(grid.columns(), colours, extras);
    QByteArray out;
    for (int row = 0; row < grid.rows(); ++row) {
        const TerminalRow *next = row + 1 < grid.rows() ? &grid.screenRow(row + 1) : nullptr;
        out.append(writer.encode(&grid.screenRow(row), next));
    }
    writer.finish(out);
    return out;
}

// Where the primary screen's cursor rests while a full-screen program runs: on the row after the
// last one written, where the shell that started the program left it.
int restingRow(const TerminalGrid &grid)
{
    int row = grid.rows() - 1;
    while (row > 0 && grid.screenRow(row).size() == 0)
        --row;
    return std::min(row + (grid.screenRow(row).size() > 0 ? 1 : 0), grid.rows() - 1);
}

void appendModes(QByteArray &out, TerminalEngine &engine)
{
    const TerminalKeyModes keys = engine.keyModes();
    if (keys.applicationCursor)
        out.append("\x1b[?1h");
    if (keys.applicationKeypad)
        out.append("\x1b=");
    if (engine.isBracketedPaste())
        out.append("\x1b[?2004h");
    if (engine.isFocusReporting())
        out.append("\x1b[?1004h");
    if (engine.isReverseVideo())
        out.append("\x1b[?5h");
    if (engine.cursorShape() != TerminalCursorShape::Block || engine.isCursorBlinking()) {
        const int base = engine.cursorShape() == TerminalCursorShape::Block     ? 1
                       : engine.cursorShape() == TerminalCursorShape::Underline ? 3
                                                                                : 5;
        out.append("\x1b[" + QByteArray::number(base + (engine.isCursorBlinking() ? 0 : 1)) + " q");
    }
    switch (engine.isX10Mouse() ? TerminalMouseMode::Off : engine.mouseMode()) {
    case TerminalMouseMode::Off: break;
    case TerminalMouseMode::Click: out.append("\x1b[?1000h"); break;
    case TerminalMouseMode::Drag: out.append("\x1b[?1002h"); break;
    case TerminalMouseMode::Motion: out.append("\x1b[?1003h"); break;
    }
    if (engine.isX10Mouse())
        out.append("\x1b[?9h");
    else if (engine.mouseMode() != TerminalMouseMode::Off) {
        switch (engine.mouseEncoding()) {
        case TerminalMouseEncoding::X10: break;
        case TerminalMouseEncoding::Sgr: out.append("\x1b[?1006h"); break;
        case TerminalMouseEncoding::Urxvt: out.append("\x1b[?1015h"); break;
        }
    }
    if (!engine.isCursorVisible())
        out.append("\x1b[?25l");
    QByteArray title = engine.title().toUtf8();
    title.removeIf([](char c) { return uchar(c) < 0x20 || c == 0x7F; });
    if (!title.isEmpty())
        out.append("\x1b]2;").append(title).append('\x07');
}

} // namespace

QByteArray TerminalReplay::encode(TerminalEngine &engine, qsizetype budget)
{
    const TerminalGrid &primary = engine.primaryGrid();
    const TerminalGrid &alternate = engine.alternateGrid();
    const bool onAlternate = engine.isAlternateScreen();

    // A full-screen program's screen and the mouse modes are left first, so the client's engine
    // ends them the way the program would, whatever its reset keeps.
    static constexpr char kReset[] = "\x1b[?1049l\x1b[?9l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b"
                                     "c\x1b[3J\x1b[H\x1b[2J";
    QByteArray tail;
    const int primaryCursorRow = onAlternate ? restingRow(primary) : engine.cursorRow();
    const int primaryCursorColumn = onAlternate ? 0 : engine.cursorColumn();
    auto screens = [&](bool colours) {
        QByteArray out = encodeScreen(primary, colours, engine.cellExtras());
        appendCursorPosition(out, primaryCursorRow, primaryCursorColumn);
        if (onAlternate) {
            out.append("\x1b[?1049h\x1b[H");
            out.append(encodeScreen(alternate, colours, engine.cellExtras()));
            appendCursorPosition(out, engine.cursorRow(), engine.cursorColumn());
        }
        return out;
    };
    QByteArray screenBytes = screens(true);
    if (screenBytes.size() + qsizetype(sizeof kReset) > budget)
        screenBytes = screens(false);
    appendLook(tail, engine.pen(), engine.cellExtras());
    if (const QByteArray &link = engine.cellExtras().at(engine.pen().extras()).link; !link.isEmpty())
        appendLink(tail, link);
    appendModes(tail, engine);

    // Scrollback, newest first, for as long as the budget lasts.
    qsizetype left = budget - qsizetype(sizeof kReset) - screenBytes.size() - tail.size();
    QList<QByteArray> history;
    const TerminalRow *below = &primary.screenRow(0);
    for (qint64 line = primary.screenLine() - 1; line >= primary.firstLine() && left > 0; --line) {
        const TerminalRow *row = primary.line(line);
        // Each line starts and ends with a plain pen, since the budget may cut before any.
        RowWriter writer(primary.columns(), true, engine.cellExtras());
        QByteArray bytes = writer.encode(row, below);
        writer.finish(bytes);
        if (bytes.size() > left)
            break;
        left -= bytes.size();
        history.append(std::move(bytes));
        below = row;
    }

    QByteArray out;
    out.reserve(budget - left);
    out.append(kReset, qsizetype(sizeof kReset) - 1);
    // Clusters are laid out as they were: their width depends on the mode.
    if (engine.isGraphemeClusterMode())
        out.append("\x1b[?2027h");
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        out.append(*it);
    out.append(screenBytes);
    out.append(tail);
    return out;
}

} // namespace wendlark
