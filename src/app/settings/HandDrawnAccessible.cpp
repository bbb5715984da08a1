/*
 * Reports a hand-drawn widget to screen readers. Role, name and other texts come from
 * QAccessibleWidget, the value comes from the callback given at construction, and the help text
 * comes from the widget's description. wholeNumber formats numbers for such callbacks.
 */
#include "settings/HandDrawnAccessible.h"

#include <QWidget>

#include <cmath>

namespace wendlark {

HandDrawnAccessible::HandDrawnAccessible(QWidget *widget, QAccessible::Role role,
                                         std::function<QString()> value)
    : QAccessibleWidget(widget, role)
    , m_value(std::move(value))
{
}

QString HandDrawnAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    // With no callback the value is empty rather than a call on an empty function.
    case QAccessible::Value: return m_value ? m_value() : QString();
    case QAccessible::Help:
        // The hint is kept as the widget's description, which is what readers announce after it.
        return widget()->accessibleDescription();
    default: return QAccessibleWidget::text(t);
    }
}

QString HandDrawnAccessible::wholeNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("0");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    // Truncates toward zero. For example, 14.7 gives "14" and -2.9 gives "-2". Values such as -0.4
    // truncate to -0, which equals 0 and so reads "0".
    const double whole = std::trunc(value);
    if (whole == 0)
        return QStringLiteral("0");
    return QString::number(whole, 'f', 0);
}

} // namespace wendlark
