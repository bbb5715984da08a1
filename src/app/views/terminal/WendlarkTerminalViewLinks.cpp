// WendlarkTerminalView: the links programs put on their text (OSC 8), and the clipboard they set.
#include "views/terminal/WendlarkTerminalView.h"

#include "base/FileAddress.h"

#include <QDesktopServices>
#include <QHelpEvent>
#include <QToolTip>
#include <QUrl>

namespace wendlark {

TerminalLink WendlarkTerminalView::linkAt(QPointF pos) const
{
    const TerminalRow *row = m_engine->displayedRow(rowAt(pos.y()));
    if (!row)
        return {};
    int column = columnAt(pos.x());
    if (row->lineSize != TerminalLineSize::Single)
        column /= 2; // the row's cells are drawn twice as wide
    if (column >= row->size())
        return {};
    const TerminalCell *cell = &row->cells[size_t(column)];
    if (cell->width == 0 && column > 0)
        --cell; // the right half of a wide character
    return TerminalLink::from(m_engine->cellExtras().at(cell->extras()).link,
                              FileAddress::machineHostName());
}

// Over a link that opens, the pointer says that a Ctrl+click opens it.
void WendlarkTerminalView::updatePointer(QPointF pos)
{
    const Qt::CursorShape shape = linkAt(pos).opens() ? Qt::PointingHandCursor : Qt::IBeamCursor;
    if (cursor().shape() != shape)
        setCursor(shape);
}

void WendlarkTerminalView::showLinkTarget(const QHelpEvent &event)
{
    const TerminalLink link = linkAt(event.pos());
    if (link.shown.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // The link's text is the program's: escaped, so it shows as it is and never as markup.
    QToolTip::showText(
        event.globalPos(),
        QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(link.shown.toHtmlEscaped()), this);
}

bool WendlarkTerminalView::openLinkAt(QPointF pos)
{
    const TerminalLink link = linkAt(pos);
    if (!link.opens())
        return false;
    QDesktopServices::openUrl(link.target);
    return true;
}

} // namespace wendlark
