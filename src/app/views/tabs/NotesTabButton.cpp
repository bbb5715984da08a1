/*
 * Supplies the notes tab's title, note symbol and font to TabButtonBase and keeps its selected
 * state, which picks the title colour through NavButtonLook.
 */
#include "views/tabs/NotesTabButton.h"

#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"
#include "views/controls/NavButtonLook.h"

namespace wendlark {

namespace {

constexpr qreal symbolSize = 10;

} // namespace

NotesTabButton::NotesTabButton(QWidget *parent) : TabButtonBase(fadeMs, parent)
{
    setObjectName(QStringLiteral("notesTab"));
}

void NotesTabButton::setActive(bool active)
{
    // An unchanged state returns early, so activeChanged runs only on a real change.
    if (m_isActive == active)
        return;
    m_isActive = active;
    activeChanged();
}

QString NotesTabButton::displayedTitle() const
{
    return QStringLiteral("My Notes");
}

QSizeF NotesTabButton::leadingSize() const
{
    return {symbolSize, symbolSize};
}

void NotesTabButton::paintLeading(QPainter &painter, const QRectF &rect, const LarkTheme &theme)
{
    // Drawn in the title's colour, so the symbol and the title dim and brighten together.
    LarkIcon::paint(painter, rect, QStringLiteral("note.text"), titleColor(theme));
}

const QFont &NotesTabButton::titleFont() const
{
    return LarkType::labelEmph();
}

QColor NotesTabButton::titleColor(const LarkTheme &theme) const
{
    return NavButtonLook::tabTitle(theme, m_isActive);
}

} // namespace wendlark
