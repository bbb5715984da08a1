#pragma once

#include <QList>
#include <Qt>

class QBoxLayout;
class QWidget;

namespace wendlark {

// Makes the widgets at the front of `layout` exactly `widgets`, in that order, touching only
// what changed: a widget that is no longer listed leaves the layout (it is not deleted), a new one
// is inserted at its place with `alignment`, a moved one is moved with its item. Items that hold
// no widget (a trailing stretch) stay after them. Laying every row out again for each change
// costs the square of their number, which a phone that opens hundreds of tabs turns into stalls.
// New widgets are shown, the layout is applied and its widget made as large as its rows need at
// once, so no row is ever seen at another's place.
void arrangeInOrder(QBoxLayout &layout, const QList<QWidget *> &widgets, Qt::Alignment alignment = {});

} // namespace wendlark
