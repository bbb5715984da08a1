/*
 * Supplies the help row's title and info symbol to SidebarRowFrame. Only the close mark is wired,
 * to closeRequested, so a click on the body does nothing.
 */
#include "views/tabs/HelpTabRow.h"

#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"

namespace wendlark {

HelpTabRow::HelpTabRow(QWidget *parent) : SidebarRowFrame(parent)
{
    setObjectName(QStringLiteral("helpTabRow"));
    connect(this, &SidebarRowFrame::closeClicked, this, &HelpTabRow::closeRequested);
    // Run from this constructor so this class's overrides already answer and the row starts
    // settled, with no fade.
    settleLook();
}

QString HelpTabRow::titleText() const
{
    return QStringLiteral("CL Help");
}

void HelpTabRow::paintLeading(QPainter &painter, const QRectF &place) const
{
    const qreal side = LarkIcon::glyphSize(LarkType::captionEmph());
    QRectF glyph(0, 0, side, side);
    glyph.moveCenter(place.center());
    LarkIcon::paint(painter, glyph, QStringLiteral("info.circle"),
                    LarkTheme(isDark(), std::nullopt).fg());
}

} // namespace wendlark
