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

    // `program` is the foreground program as the daemon named it, empty for the shell itself;
    // `canonical`: the terminal hands over whole lines (true when the daemon does not say). A
    // shell asks only while it reads a whole line itself (a `read`): not at its line editor, which
    // takes keys one by one, so a command typed at its prompt asks nothing. It asks only on the
    // row its cursor waits at, or in the rows above an empty row it waits at (a `read` under a
    // menu), so a question it left above its prompt asks nothing.
    Reading read(const TerminalEngine &engine, const QString &program, bool canonical);

    // The user ended a line (Enter). Sent to the shell's line editor, it is a command line: it
    // and the rows above it ask nothing while it stands, whichever program the daemon names next
    // and however late it does.
    void lineEnded(const TerminalEngine &engine, const QString &program, bool canonical);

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

    struct Mark {
        qint64 line = 0;
        // What the line began with when it was marked.
        QString text;
    };

    // The lowest line of a taken question or of a command line that still stands where it was:
    // it and the rows above it ask nothing.
    std::optional<qint64> pastLine(const TerminalEngine &engine);

    std::optional<Question> m_question;
    std::optional<Question> m_taken;
    std::optional<Mark> m_commandLine;
};

} // namespace wendlark
