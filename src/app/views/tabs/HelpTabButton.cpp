/*
 * Supplies the help tab's fixed title, info symbol and emphasised font to TabButtonBase. It passes
 * 0 where NotesTabButton passes its fade duration, since this tab is always drawn selected.
 */
#include "views/tabs/HelpTabButton.h"

#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/LarkIcon.h"

namespace wendlark {

namespace {

constexpr qreal symbolSize = 10;

} // namespace

HelpTabButton::HelpTabButton(QWidget *parent) : TabButtonBase(0, parent)
{
    setObjectName(QStringLiteral("helpTab"));
    // Called once here, where this class's looksActive override already answers, because that
    // answer never changes.
    activeChanged();
}

QString HelpTabButton::displayedTitle() const
{
    return QStringLiteral("CL Help");
}

QSizeF HelpTabButton::leadingSize() const
{
    return {symbolSize, symbolSize};
}

void HelpTabButton::paintLeading(QPainter &painter, const QRectF &rect, const LarkTheme &theme)
{
    LarkIcon::paint(painter, rect, QStringLiteral("info.circle"), theme.fg());
}

const QFont &HelpTabButton::titleFont() const
{
    return LarkType::labelEmph();
}

QColor HelpTabButton::titleColor(const LarkTheme &theme) const
{
    return theme.fg();
}

} // namespace wendlark
