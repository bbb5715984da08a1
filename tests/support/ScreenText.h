#pragma once

#include "models/TerminalSession.h"
#include "terminal/TerminalEngine.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QApplication>
#include <QString>

namespace wendlark::test {

// What a tab's terminal shows now, row by row, each row ended by a line feed.
inline QString screenText(const TerminalSession *tab)
{
    const TerminalEngine &engine = tab->engine();
    QString text;
    for (int row = 0; row < engine.rows(); ++row)
        text += engine.displayedRowText(row) + QLatin1Char('\n');
    return text;
}

// A terminal view that shows `tab`, for keys typed as a user types them: the panel's own when it
// shows the tab, else one of the test's, which goes with the tab. The test's view keeps its
// default size, below the size at which a view resizes its tab.
// The view that shows `tab` now, if one does.
inline WendlarkTerminalView *shownView(const TerminalSession *tab)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *view = qobject_cast<WendlarkTerminalView *>(widget);
        if (view && view->isAttached() && &view->engine() == &tab->engine())
            return view;
    }
    return nullptr;
}

inline WendlarkTerminalView &viewOf(TerminalSession *tab)
{
    if (WendlarkTerminalView *shown = shownView(tab))
        return *shown;
    auto *view = new WendlarkTerminalView;
    view->setFont(tab->font());
    view->attach(&tab->engine());
    QObject::connect(tab, &QObject::destroyed, view, &QObject::deleteLater);
    return *view;
}

} // namespace wendlark::test
