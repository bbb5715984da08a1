#include "models/QuestionWatch.h"

#include "models/AttentionDetector.h"
#include "terminal/TerminalEngine.h"

#include <algorithm>

namespace wendlark {

namespace {

QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.first(end);
}

bool stands(const TerminalEngine &engine, qint64 line, const QString &text)
{
    return trimmedEnd(engine.lineText(line)).startsWith(text);
}

} // namespace

std::pair<qint64, QStringList> QuestionWatch::rows(const TerminalEngine &engine)
{
    const qint64 top = engine.grid().screenLine();
    QStringList screen;
    for (int row = 0; row < engine.rows(); ++row)
        screen.append(engine.lineText(top + row));
    const int anchor = AttentionDetector::anchorRow(screen, engine.cursorRow());
    const int first = std::max(0, anchor + 1 - int(AttentionDetector::rowsExamined));
    return {top + first, screen.mid(first, anchor + 1 - first)};
}

std::optional<qint64> QuestionWatch::pastLine(const TerminalEngine &engine)
{
    // Cleared, scrolled away or overwritten: the rows where it stood may ask again.
    if (m_taken && !stands(engine, m_taken->line, m_taken->text))
        m_taken.reset();
    if (m_commandLine && !stands(engine, m_commandLine->line, m_commandLine->text))
        m_commandLine.reset();
    std::optional<qint64> line = m_taken ? std::optional(m_taken->line) : std::nullopt;
    if (m_commandLine) {
        // A command line wider than the screen goes on in the rows it wrapped onto.
        qint64 end = m_commandLine->line;
        while (const TerminalRow *row = engine.grid().line(end)) {
            if (!row->wrapped)
                break;
            ++end;
        }
        line = std::max(line.value_or(end), end);
    }
    return line;
}

void QuestionWatch::lineEnded(const TerminalEngine &engine, const QString &program, bool canonical)
{
    if (!program.isEmpty() || canonical)
        return;
    const qint64 line = engine.grid().screenLine() + engine.cursorRow();
    // Up to the cursor only: a line editor may take back what it drew after it (a suggestion, a
    // right-hand prompt) once the line is sent.
    const QString text = trimmedEnd(engine.lineText(line).left(engine.cursorColumn()));
    // An empty line would stand whatever came there later.
    if (!text.isEmpty())
        m_commandLine = Mark{line, text};
}

QuestionWatch::Reading QuestionWatch::read(const TerminalEngine &engine, const QString &program,
                                           bool canonical)
{
    Reading reading;
    const std::pair<qint64, int> cursor{engine.grid().screenLine() + engine.cursorRow(),
                                        engine.cursorColumn()};
    if (m_question) {
        // Another program with the cursor still where the question left it is the daemon's
        // word on who asked arriving late (it looks at most every half second), not a program
        // that has moved on.
        const bool movedOn = m_question->program != program && m_question->cursor != cursor;
        if (movedOn || trimmedEnd(engine.lineText(m_question->line)) != m_question->text) {
            m_taken = std::exchange(m_question, std::nullopt);
            reading.taken = true;
        } else {
            m_question->program = program;
        }
    }
    auto [firstLine, rows] = QuestionWatch::rows(engine);
    // The cursor parked under the rows' last text: no prompt stands on its row, the shell reads
    // on a line of its own (a `read` under a menu it printed).
    const bool cursorBelowText = engine.grid().screenLine() + engine.cursorRow()
                               > firstLine + rows.size() - 1;
    if (const std::optional<qint64> past = pastLine(engine); past && *past >= firstLine) {
        const qsizetype skipped = std::min<qsizetype>(rows.size(), *past - firstLine + 1);
        rows.remove(0, skipped);
        firstLine += skipped;
    }
    std::optional<qsizetype> row = AttentionDetector::questionRow(rows);
    // The shell's own question is the line it reads at, or the rows above the empty line it
    // reads at; one it shows above its prompt (or above what is typed) was asked by a program
    // that has ended. At its line editor it asks nothing: what stands there was typed.
    if (row && program.isEmpty() && (!canonical || (!cursorBelowText && *row != rows.size() - 1)))
        row.reset();
    if (!row) {
        // Gone from where a question is read (an answer typed at the shell's line, a prompt
        // below it): it stays taken while it stands, so the empty line after the answer does not
        // bring it back.
        if (m_question) {
            m_taken = std::exchange(m_question, std::nullopt);
            reading.taken = true;
        }
        return reading;
    }
    const Question found{firstLine + *row, trimmedEnd(rows.at(*row)), program, cursor};
    reading.asking = true;
    if (!m_question || m_question->line != found.line || m_question->text != found.text) {
        // A lower question replaces one that still stands: that one counts as taken.
        if (m_question) {
            m_taken = m_question;
            reading.taken = true;
        }
        m_question = found;
        reading.news = true;
    }
    return reading;
}

} // namespace wendlark
