#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;

// The interface's symbols: our own single-colour drawings in resources/icons/<symbol>.svg, drawn
// black on transparent and tinted when painted. Every file in that folder is compiled in.
namespace wendlark::LarkIcon {

// Resource path of a symbol's drawing, e.g. "sidebar.left"; empty when there is none.
QString path(const QString &symbol);
bool exists(const QString &symbol);

// The edge of the square a symbol takes when it stands in for a glyph of `font`.
qreal glyphSize(const QFont &font);

// Paints `symbol` in `color`, fitted into `rect` with its aspect kept and centred. A symbol
// without a drawing paints nothing. Rendered images are cached, so painting stays cheap.
void paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &color);

} // namespace wendlark::LarkIcon
