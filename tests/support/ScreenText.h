#pragma once

#include "TerminalEngine.h"
#include "TerminalSession.h"
#include "WendlarkTerminalView.h"

#include <QString>

namespace wendlark::test {

// What a tab's terminal shows now, row by row, each row ended by a line feed.
inline QString screenText(const TerminalSession *tab)
{
    const TerminalEngine &engine = tab->terminalView()->engine();
    QString text;
    for (int row = 0; row < engine.rows(); ++row)
        text += engine.displayedRowText(row) + QLatin1Char('\n');
    return text;
}

} // namespace wendlark::test
