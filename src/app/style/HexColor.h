#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace wendlark {

// Reads an accent text such as "#35d07f" or " 35D07F\t". Spaces and tabs around it are ignored,
// line breaks are not; one leading "#" is dropped; the rest must be exactly six characters forming
// one base-16 number. A leading "+" counts as its sign (so "+" and five digits is accepted), and so
// does "-" when every digit after it is 0. Anything else gives no colour.
std::optional<QColor> colorFromHex(const QString &text);

// "#rrggbb" in lower case from the components times 255, rounded half away from zero and clamped
// to 00..ff (an extended-range colour's components may lie outside 0..1); opacity is not written.
// Empty for an invalid colour.
QString hexString(const QColor &color);

} // namespace wendlark
