/*
 * Draws one line of text in a colour looked up on the current theme at every paint, eliding it in
 * the middle to the widget's width. The size hints ask for the full text but allow shrinking to a
 * lone ellipsis.
 */
#include "views/controls/MiddleElidedText.h"

#include "models/PreferencesStore.h"
#include "views/controls/ThemeChanges.h"

#include <QFontMetrics>
#include <QPainter>

namespace wendlark {

MiddleElidedText::MiddleElidedText(PreferencesStore &preferences, const QFont &font, ThemeColor color,
                                   QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_color(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    repaintOnThemeChange(preferences, this);
}

void MiddleElidedText::setText(const QString &text)
{
    // An unchanged text skips the relayout and the repaint.
    if (text == m_text)
        return;
    m_text = text;
    // The accessible name keeps the full text, whatever the elision shows.
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize MiddleElidedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

QSize MiddleElidedText::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // The minimum is a single ellipsis, so a layout may squeeze the row that far and paintEvent
    // shortens the rest.
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 1, metrics.height()};
}

void MiddleElidedText::paintEvent(QPaintEvent *)
{
    // A null colour member draws nothing at all.
    if (!m_color)
        return;
    QPainter p(this);
    p.setPen((m_preferences.theme().*m_color)());
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace wendlark
