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

std::optional<qint64> QuestionWatch::takenLine(const TerminalEngine &engine)
{
    // Cleared, scrolled away or overwritten: the rows where it stood may ask again.
    if (m_taken && !trimmedEnd(engine.lineText(m_taken->line)).startsWith(m_taken->text))
        m_taken.reset();
    return m_taken ? std::optional(m_taken->line) : std::nullopt;
}

QuestionWatch::Reading QuestionWatch::read(const TerminalEngine &engine, const QString &program)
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
    if (const std::optional<qint64> taken = takenLine(engine); taken && *taken >= firstLine) {
        const qsizetype skipped = std::min<qsizetype>(rows.size(), *taken - firstLine + 1);
        rows.remove(0, skipped);
        firstLine += skipped;
    }
    std::optional<qsizetype> row = AttentionDetector::questionRow(rows);
    // The shell's own question is the line it reads at, or the rows above the empty line it
    // reads at; one it shows above its prompt (or above what is typed) was asked by a program
    // that has ended.
    if (row && program.isEmpty() && !cursorBelowText && *row != rows.size() - 1)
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
