#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace wendlark {

class TerminalEngine;

// Where a tab's program asks the user something, and when it has taken the answer. A question is
// looked for in the rows ending where the cursor stands, so one at the top of a cleared screen
// counts as much as one at the bottom. Once its line changes (the answer was typed into it) or
// another program comes to the foreground and the cursor has left it, the question is taken: it and the
// rows above it ask nothing more while it stands, and the next question is news again.
class QuestionWatch {
public:
    struct Reading {
        // A question waits now.
        bool asking = false;
        // It is another one than the last reading's: the user has not seen it yet.
        bool news = false;
        // The question the last reading found was taken since.
        bool taken = false;
    };

    // `program` is the foreground program as the daemon named it, empty for the shell itself:
    // a shell asks only on the row its cursor waits at (a `read`), or in the rows above an empty
    // row it waits at (a `read` under a menu), so a question it left above its prompt asks
    // nothing.
    Reading read(const TerminalEngine &engine, const QString &program);

    // The rows a reading looks at: the first one's line and the rows' text, top to bottom.
    static std::pair<qint64, QStringList> rows(const TerminalEngine &engine);

private:
    struct Question {
        // Counted from the first line the tab ever showed: output that scrolls keeps it.
        qint64 line = 0;
        QString text;
        QString program;
        // Where the cursor stood (line, column) when the program was last named.
        std::pair<qint64, int> cursor;
    };

    // The line of a taken question while it still stands where it was.
    std::optional<qint64> takenLine(const TerminalEngine &engine);

    std::optional<Question> m_question;
    std::optional<Question> m_taken;
};

} // namespace wendlark
