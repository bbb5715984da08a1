#include "views/controls/LayoutOrder.h"

#include <QBoxLayout>
#include <QSet>
#include <QWidget>

namespace wendlark {

void arrangeInOrder(QBoxLayout &layout, const QList<QWidget *> &widgets, Qt::Alignment alignment)
{
    const QSet<QWidget *> wanted(widgets.cbegin(), widgets.cend());
    for (int i = layout.count() - 1; i >= 0; --i) {
        QWidget *widget = layout.itemAt(i)->widget();
        if (widget && !wanted.contains(widget))
            delete layout.takeAt(i);
    }
    for (int i = 0; i < widgets.size(); ++i) {
        QWidget *widget = widgets.at(i);
        QLayoutItem *here = layout.itemAt(i);
        if (here && here->widget() == widget)
            continue;
        const int at = layout.indexOf(widget);
        if (at > i) {
            // The item itself moves: adding the widget again would search the whole layout.
            layout.insertItem(i, layout.takeAt(at));
        } else {
            layout.insertWidget(i, widget, 0, alignment);
            widget->show();
        }
    }
    layout.activate();
    // A holder smaller than its rows needs has them squeezed on top of each other until its
    // scroll area catches up on a later turn, which a flood of new tabs can put off for long.
    if (QWidget *holder = layout.parentWidget()) {
        const QSize least = holder->size().expandedTo(layout.totalMinimumSize());
        if (least != holder->size())
            holder->resize(least);
    }
}

} // namespace wendlark
