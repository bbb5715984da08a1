/*
 * Supplies the notes row's title and symbol to SidebarRowFrame and keeps its selected state; body
 * clicks become selectRequested and close-mark clicks closeRequested.
 */
#include "views/tabs/NotesTabRow.h"

#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"

namespace wendlark {

NotesTabRow::NotesTabRow(QWidget *parent) : SidebarRowFrame(parent)
{
    setObjectName(QStringLiteral("notesTabRow"));
    connect(this, &SidebarRowFrame::bodyClicked, this, &NotesTabRow::selectRequested);
    connect(this, &SidebarRowFrame::closeClicked, this, &NotesTabRow::closeRequested);
    // Snaps to the starting look; later changes through setActive fade in via refreshLook.
    settleLook();
}

void NotesTabRow::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    refreshLook();
}

QString NotesTabRow::titleText() const
{
    return QStringLiteral("My Notes");
}

void NotesTabRow::paintLeading(QPainter &painter, const QRectF &place) const
{
    // The symbol keeps its own size, centred on the dot's place.
    const qreal side = LarkIcon::glyphSize(LarkType::captionEmph());
    QRectF glyph(0, 0, side, side);
    glyph.moveCenter(place.center());
    // contentColor gives the full foreground while selected and the middle one otherwise, the same
    // as the title.
    LarkIcon::paint(painter, glyph, QStringLiteral("note.text"), contentColor());
}

} // namespace wendlark
