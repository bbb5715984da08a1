// TerminalEngine: what the user does, turned into bytes for the program.
#include "terminal/TerminalEngine.h"

#include "terminal/KeyEncoder.h"
#include "terminal/TerminalState.h"

#include <algorithm>

namespace wendlark {

TerminalKeyModes TerminalEngine::keyModes()
{
    return m_state->keyModes();
}

bool TerminalEngine::isFocusReporting()
{
    return m_state->focusReporting();
}

TerminalMouseEncoding TerminalEngine::mouseEncoding()
{
    return m_state->mouseEncoding();
}

bool TerminalEngine::isX10Mouse() const
{
    return m_state->x10Mouse();
}

const TerminalCell &TerminalEngine::pen() const
{
    return m_state->pen();
}

TerminalCursorShape TerminalEngine::cursorShape() const
{
    return m_state->cursorShape();
}

bool TerminalEngine::isCursorBlinking() const
{
    return m_state->cursorBlinks();
}

bool TerminalEngine::isSynchronizedOutput() const
{
    return m_state->synchronizedOutput();
}

bool TerminalEngine::isGraphemeClusterMode() const
{
    return m_state->graphemeClusters();
}

bool TerminalEngine::isBracketedPaste()
{
    return m_state->bracketedPaste();
}

void TerminalEngine::sendKey(TerminalKey key, TerminalModifiers modifiers)
{
    // The encoding follows the key modes the program has set at the moment the key is sent.
    emitBatch(KeyEncoder::encodeKey(key, modifiers, m_state->keyModes()), ProgramInput::typed);
}

void TerminalEngine::sendText(QStringView text, TerminalModifiers modifiers)
{
    emitBatch(KeyEncoder::encodeText(text, modifiers), ProgramInput::typed);
}

void TerminalEngine::sendBytes(QByteArrayView bytes)
{
    // An empty input sends nothing; otherwise the bytes go out unchanged as typed input.
    if (!bytes.isEmpty())
        emit bytesForProgram(bytes.toByteArray(), ProgramInput::typed);
}

void TerminalEngine::paste(const QString &text)
{
    if (text.isEmpty())
        return;
    QString normalized = text;
    // Each CRLF becomes one CR before lone LFs are turned into CR, so a CRLF never becomes two.
    // For example, "a\r\nb\nc" becomes "a\rb\rc".
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    normalized.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QByteArray bytes = normalized.toUtf8();
    if (m_state->bracketedPaste()) {
        // Pasted text must not be able to end the bracket and pose as typed input.
        bytes.replace("\x1b[201~", "");
        // The markers are added after the stripping, so these two survive it.
        bytes.prepend("\x1b[200~");
        bytes.append("\x1b[201~");
    }
    emitBatch(std::move(bytes), ProgramInput::typed);
}

void TerminalEngine::mouseButton(int row, int column, int button, bool pressed,
                                 TerminalModifiers modifiers)
{
    // With mouse reporting off, the state is never asked and nothing is sent.
    if (m_mouseMode == TerminalMouseMode::Off)
        return;
    // While m_batch points here, output() appends the state's reports to this buffer instead of
    // emitting each one. It is reset before emitting, so later replies go out on their own. An
    // event that produced nothing emits nothing.
    QByteArray batch;
    m_batch = &batch;
    // A position off the grid goes to the nearest edge cell; row -3, for example, becomes row 0.
    m_state->mouseButton(std::clamp(row, 0, rows() - 1), std::clamp(column, 0, columns() - 1), button,
                         pressed, modifiers);
    m_batch = nullptr;
    emitBatch(std::move(batch), ProgramInput::reported);
}

void TerminalEngine::mouseMove(int row, int column, TerminalModifiers modifiers)
{
    if (m_mouseMode == TerminalMouseMode::Off)
        return;
    QByteArray batch;
    m_batch = &batch;
    m_state->mouseMove(std::clamp(row, 0, rows() - 1), std::clamp(column, 0, columns() - 1), modifiers);
    m_batch = nullptr;
    emitBatch(std::move(batch), ProgramInput::reported);
}

void TerminalEngine::wheel(int row, int column, bool up, int ticks, TerminalModifiers modifiers)
{
    if (m_mouseMode == TerminalMouseMode::Off)
        return;
    QByteArray batch;
    m_batch = &batch;
    row = std::clamp(row, 0, rows() - 1);
    column = std::clamp(column, 0, columns() - 1);
    // Each tick is one press of button 4 or 5 with no release; zero or fewer ticks send nothing.
    for (int i = 0; i < ticks; ++i)
        m_state->mouseButton(row, column, up ? 4 : 5, true, modifiers);
    m_batch = nullptr;
    emitBatch(std::move(batch), ProgramInput::reported);
}

void TerminalEngine::setFocused(bool focused)
{
    // The state decides whether to report; anything it writes reaches output() with no batch open,
    // so it leaves at once as reported input.
    if (focused)
        m_state->focusIn();
    else
        m_state->focusOut();
}

} // namespace wendlark
