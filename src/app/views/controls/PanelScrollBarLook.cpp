/*
 * Styles one scroll bar through a style sheet built from the bar's orientation and the appearance.
 */
#include "views/controls/PanelScrollBarLook.h"

#include <QColor>
#include <QScrollBar>

namespace wendlark::PanelScrollBarLook {

void apply(QScrollBar &bar, bool isDark)
{
    // White on dark, black on light, both at alpha 64 of 255.
    const QColor handle = isDark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 64);
    const bool vertical = bar.orientation() == Qt::Vertical;
    const QString axis = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    const QString across = vertical ? QStringLiteral("width") : QStringLiteral("height");
    const QString along = vertical ? QStringLiteral("min-height") : QStringLiteral("min-width");
    const QString ends = vertical ? QStringLiteral("height") : QStringLiteral("width");
    // Each arg call fills the lowest remaining markers: %1 and %2, then %3 with the 8 px width, %4
    // to %7 with the colour, %8 and %9 last. The 1 px handle margin leaves a 6 px thumb, whose 3
    // px radius rounds its ends fully.
    bar.setStyleSheet(
        QStringLiteral("QScrollBar:%1 { background: transparent; %2: %3px; margin: 0; border: none; }"
                       "QScrollBar::handle:%1 { background: rgba(%4, %5, %6, %7);"
                       " border-radius: 3px; %8: 24px; margin: 1px; }"
                       "QScrollBar::add-line:%1, QScrollBar::sub-line:%1 { %9: 0; border: none; }"
                       "QScrollBar::add-page:%1, QScrollBar::sub-page:%1 { background: none; }")
            .arg(axis, across)
            .arg(width)
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha())
            .arg(along, ends));
}

} // namespace wendlark::PanelScrollBarLook
