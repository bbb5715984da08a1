#include "models/AttentionPrompt.h"

#include "models/AttentionDetector.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace wendlark::AttentionPrompt {

namespace {

bool isFrame(QChar c)
{
    // Box drawing and block elements: the border a program draws around its question.
    return c.isSpace() || (c.unicode() >= 0x2500 && c.unicode() <= 0x259F);
}

// The row's words without the frame around them.
QString cleaned(const QString &row)
{
    qsizetype begin = 0;
    qsizetype end = row.size();
    while (begin < end && isFrame(row.at(begin)))
        ++begin;
    while (end > begin && isFrame(row.at(end - 1)))
        --end;
    return row.sliced(begin, end - begin);
}

QString cut(const QString &text, qsizetype length)
{
    return text.size() <= length ? text : text.first(length - 1) + QChar(0x2026);
}

struct Choice {
    QString number;
    QString words;
    bool selected = false;
};

std::optional<Choice> choiceOf(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("^(\u276F )?([1-9])\\.\\s+(\\S.*)$"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return Choice{match.captured(2), match.captured(3), match.capturedLength(1) > 0};
}

bool isMarked(const QString &line)
{
    const QString lower = line.toLower();
    return std::any_of(AttentionDetector::promptMarkers.begin(), AttentionDetector::promptMarkers.end(),
                       [&](QStringView marker) { return lower.contains(marker); });
}

} // namespace

Reading read(const QStringList &displayedRows)
{
    const qsizetype first = std::max<qsizetype>(0,
                                                displayedRows.size() - AttentionDetector::rowsExamined);
    QStringList lines;
    for (qsizetype i = first; i < displayedRows.size(); ++i)
        lines.append(cleaned(displayedRows.at(i)));

    // The menu's choices, each number once, in the order shown; a menu is one only with its
    // current choice marked.
    QList<Choice> choices;
    qsizetype firstChoice = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<Choice> choice = choiceOf(lines.at(i));
        if (!choice || std::any_of(choices.begin(), choices.end(), [&](const Choice &c) {
                return c.number == choice->number;
            }))
            continue;
        if (firstChoice < 0)
            firstChoice = i;
        choices.append(*choice);
    }
    if (std::none_of(choices.begin(), choices.end(), [](const Choice &c) { return c.selected; })) {
        choices.clear();
        firstChoice = -1;
    }

    QString line;
    if (firstChoice >= 0) {
        // The question stands above the menu.
        for (qsizetype i = firstChoice - 1; i >= 0 && line.isEmpty(); --i)
            line = lines.at(i);
    } else {
        for (qsizetype i = lines.size() - 1; i >= 0 && line.isEmpty(); --i) {
            if (isMarked(lines.at(i)))
                line = lines.at(i);
        }
    }

    Reading reading{cut(line, maxLineLength), {}};
    for (const Choice &choice : choices)
        reading.answers.append({choice.number, cut(choice.words, maxDetailLength), choice.number});
    // The whole line: a long one keeps its question's form past the cut.
    const QString lower = line.toLower();
    // A word answer is a line, ended as a keyboard ends it; a menu's number, Enter and Esc are
    // keys the program takes alone.
    if (choices.isEmpty() && lower.contains(u"(yes/no)")) {
        reading.answers.append({QStringLiteral("Yes"), {}, QStringLiteral("yes\r")});
        reading.answers.append({QStringLiteral("No"), {}, QStringLiteral("no\r")});
    } else if (choices.isEmpty() && (lower.contains(u"[y/n]") || lower.contains(u"(y/n)"))) {
        reading.answers.append({QStringLiteral("Yes"), {}, QStringLiteral("y\r")});
        reading.answers.append({QStringLiteral("No"), {}, QStringLiteral("n\r")});
    }
    reading.answers.append({QStringLiteral("Enter"), {}, QStringLiteral("\r")});
    reading.answers.append({QStringLiteral("Esc"), {}, QStringLiteral("\x1b")});
    return reading;
}

} // namespace wendlark::AttentionPrompt
