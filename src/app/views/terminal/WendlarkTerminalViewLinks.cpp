// WendlarkTerminalView: the links programs put on their text (OSC 8), and the clipboard they set.
#include "views/terminal/WendlarkTerminalView.h"

#include <QDesktopServices>
#include <QUrl>

namespace wendlark {

namespace {

// Only links a browser, a mail program or a file manager would open: a program's output must not
// make a click start anything else the desktop has a handler for.
bool openable(const QUrl &url)
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto"), QStringLiteral("file")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

} // namespace

QUrl WendlarkTerminalView::linkAt(QPointF pos) const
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
    const QByteArray &link = m_engine->cellExtras().at(cell->extras()).link;
    if (link.isEmpty())
        return {};
    const QUrl url = QUrl::fromEncoded(link, QUrl::StrictMode);
    return openable(url) ? url : QUrl();
}

// Over a link the pointer says that a Ctrl+click opens it.
void WendlarkTerminalView::updatePointer(QPointF pos)
{
    const Qt::CursorShape shape = linkAt(pos).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor;
    if (cursor().shape() != shape)
        setCursor(shape);
}

bool WendlarkTerminalView::openLinkAt(QPointF pos)
{
    const QUrl url = linkAt(pos);
    if (url.isEmpty())
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

} // namespace wendlark
