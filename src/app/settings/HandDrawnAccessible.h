#pragma once

#include <QAccessibleWidget>
#include <QString>

#include <functional>

namespace wendlark {

// What screen readers learn about a hand-drawn control: its name, hint and role from the widget,
// and its current value, which a plain widget has no way to report.
class HandDrawnAccessible : public QAccessibleWidget {
public:
    HandDrawnAccessible(QWidget *widget, QAccessible::Role role, std::function<QString()> value);

    QString text(QAccessible::Text t) const override;

    // A number as a reader hears it: the fraction dropped (towards zero), never "-0", and
    // something readable for values that are not finite.
    static QString wholeNumber(double value);

private:
    std::function<QString()> m_value;
};

} // namespace wendlark
