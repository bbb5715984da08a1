#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a program that waits asks, read from the same rows as its tab's status: the question's
// line, and the answers a phone offers as buttons. The numbered choices are those of a selection
// menu (the lines around the one that starts with U+276F and a number); a yes-or-no question gets
// Yes and No; every prompt gets Enter and Esc.
namespace wendlark::AttentionPrompt {

// Longer lines are cut here: a banner and a notification show one line.
inline constexpr qsizetype maxLineLength = 200;
inline constexpr qsizetype maxDetailLength = 80;

struct Answer {
    QString label;
    QString detail;
    QString keys;

    friend bool operator==(const Answer &, const Answer &) = default;
};

struct Reading {
    QString line;
    QList<Answer> answers;

    friend bool operator==(const Reading &, const Reading &) = default;
};

// `displayedRows` as the status rule reads them, top to bottom; only the last rows that rule
// examines count. A screen without a prompt gives an empty line and Enter and Esc alone.
Reading read(const QStringList &displayedRows);

} // namespace wendlark::AttentionPrompt
