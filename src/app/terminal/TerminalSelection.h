#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <utility>

namespace wendlark {

class TerminalGrid;

// A place between cells: `column` 0 is before the first cell of `line`, columns() after the last.
struct TerminalPoint {
    qint64 line = 0;
    int column = 0;
    friend auto operator<=>(const TerminalPoint &, const TerminalPoint &) = default;
};

// The selected text, in grid line numbers, so it stays on its text while output scrolls.
class TerminalSelection {
public:
    enum class Unit { Character, Word, Line };

    // Begins a selection: by characters it is empty until extended; a word or line is selected
    // at once (double and triple click).
    void start(TerminalPoint point, Unit unit, const TerminalGrid &grid);
    void extend(TerminalPoint point, const TerminalGrid &grid);
    void select(TerminalPoint from, TerminalPoint to);
    void selectAll(const TerminalGrid &grid);
    void clear();

    bool isEmpty() const { return !(m_begin < m_end); }
    Unit unit() const { return m_unit; }
    TerminalPoint begin() const { return m_begin; }
    TerminalPoint end() const { return m_end; }
    // The selected columns of `line`, [first, second); empty when none.
    std::pair<int, int> columnsOn(qint64 line, int columns) const;
    // Rows joined by line feeds (not where a line wrapped), trailing blanks of each row dropped.
    QString text(const TerminalGrid &grid) const;

    // Word characters for double click: letters, digits and the punctuation of paths and URLs.
    static bool isWordCharacter(char32_t c);
    static std::pair<int, int> wordAt(const TerminalGrid &grid, qint64 line, int column);

private:
    void update(const TerminalGrid &grid);

    Unit m_unit = Unit::Character;
    TerminalPoint m_anchor;
    TerminalPoint m_extent;
    TerminalPoint m_begin;
    TerminalPoint m_end;
};

} // namespace wendlark
