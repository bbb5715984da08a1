#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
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

// Where a row's trailing chevron stands, its right end `padding` in from the row's right edge
// and centred in the row's height: as wide as the chevron font is high, as the font's own chevron
// would be. The drawing fills only the middle of its square, so the square is larger and reaches
// into the padding; whole pixels keep the thin strokes sharp.
QRectF trailingChevronRect(const QSizeF &row, qreal padding);

// Paints `symbol` in `color`, fitted into `rect` with its aspect kept and centred. A symbol
// without a drawing paints nothing. Rendered images are cached, so painting stays cheap.
void paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &color);

} // namespace wendlark::LarkIcon
