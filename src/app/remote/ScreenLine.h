#pragma once

#include "remote/ScreenSpan.h"

#include <QList>
#include <QString>

namespace wendlark {

// One screen row: one character per cell (a base character with its marks; an empty cell is a
// space) and the spans that cover the cells in order, without gaps or overlaps.
struct ScreenLine {
    // Stands for the right half of a wide character, so that the text holds one character per
    // cell and a span's length counts cells. It draws as nothing: the wide character before it
    // already fills both cells.
    static constexpr char16_t kWideContinuation = u'\u200B';

    QString text;
    QList<ScreenSpan> spans;

    void appendJson(QByteArray &out) const;
    // "text" and "spans" are required; a row with text has spans and one without has none.
    static std::optional<ScreenLine> fromJson(const QJsonValue &value);

    friend bool operator==(const ScreenLine &, const ScreenLine &) = default;
};

} // namespace wendlark
