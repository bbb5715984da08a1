// WendlarkTerminalView: keys, input methods, mouse, wheel and selection.
#include "views/terminal/WendlarkTerminalView.h"

#include "base/ShortcutTable.h"
#include "terminal/KeyEncoder.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <optional>

namespace wendlark {

namespace {

// Only Shift, Alt and Control are carried over. keyPressEvent ignores Meta keys before calling
// this, and the keypad flag is read there separately.
TerminalModifiers terminalModifiers(Qt::KeyboardModifiers m)
{
    TerminalModifiers out = NoModifier;
    if (m & Qt::ShiftModifier)
        out |= ShiftModifier;
    if (m & Qt::AltModifier)
        out |= AltModifier;
    if (m & Qt::ControlModifier)
        out |= ControlModifier;
    return out;
}

// keyPressEvent consults this only when the key carries the keypad flag and the engine has
// application keypad mode on. The digits map by their offset from Key_0 onto the values from
// Keypad0 on, so Key_7 gives Keypad0 + 7.
std::optional<TerminalKey> keypadKey(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return TerminalKey(int(TerminalKey::Keypad0) + key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk: return TerminalKey::KeypadMultiply;
    case Qt::Key_Plus: return TerminalKey::KeypadPlus;
    case Qt::Key_Comma: return TerminalKey::KeypadComma;
    case Qt::Key_Minus: return TerminalKey::KeypadMinus;
    case Qt::Key_Period: return TerminalKey::KeypadPeriod;
    case Qt::Key_Slash: return TerminalKey::KeypadDivide;
    case Qt::Key_Enter: return TerminalKey::KeypadEnter;
    case Qt::Key_Equal: return TerminalKey::KeypadEqual;
    default: return std::nullopt;
    }
}

// F1 to F12 map by offset from F1 the same way, so Key_F5 gives F1 + 4. Backtab maps to Tab, and
// the caller adds Shift to it. A nullopt sends the caller on to control codes and text.
std::optional<TerminalKey> specialKey(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return TerminalKey(int(TerminalKey::F1) + key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return TerminalKey::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return TerminalKey::Tab;
    case Qt::Key_Backspace: return TerminalKey::Backspace;
    case Qt::Key_Escape: return TerminalKey::Escape;
    case Qt::Key_Up: return TerminalKey::Up;
    case Qt::Key_Down: return TerminalKey::Down;
    case Qt::Key_Left: return TerminalKey::Left;
    case Qt::Key_Right: return TerminalKey::Right;
    case Qt::Key_Insert: return TerminalKey::Insert;
    case Qt::Key_Delete: return TerminalKey::Delete;
    case Qt::Key_Home: return TerminalKey::Home;
    case Qt::Key_End: return TerminalKey::End;
    case Qt::Key_PageUp: return TerminalKey::PageUp;
    case Qt::Key_PageDown: return TerminalKey::PageDown;
    default: return std::nullopt;
    }
}

// These are the button numbers the engine's mouse reports take. A 0 tells callers the button is
// not reported at all.
int mouseButtonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

} // namespace

// Accepting ShortcutOverride makes Qt deliver the key to keyPressEvent instead of firing an
// application shortcut, so every key the shortcut table does not claim reaches the program. Tab
// and Backtab are sent straight to keyPressEvent, because QWidget::event would spend them on focus
// changes first. A tooltip request is always consumed, and showLinkTarget either shows the link
// under the pointer or hides the tooltip.
bool WendlarkTerminalView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The terminal claims every key before the application's shortcuts do, except those
        // the shortcut table takes; a Ctrl+Shift key that no shortcut takes is the terminal's.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!ShortcutTable::isShortcut({key->key(), key->modifiers(), 0},
                                       ShortcutTable::KeySource::panel,
                                       ShortcutTable::KeyFocus::terminal)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::ToolTip: showLinkTarget(*static_cast<QHelpEvent *>(event)); return true;
    case QEvent::KeyPress: {
        // Tab and Backtab would otherwise move the focus.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::event(event);
}

// Order of tries: keypad keys (application keypad mode only), then named keys, then Control with
// an ASCII key that has a control code, then printable text. For example, Ctrl+C arrives as Key_C
// (0x43), so it goes out as the text C with Control and without Shift. Any key that matches none
// of these, and every Meta key, is ignored so it can propagate to the parent. A key that was sent
// scrolls the view back to the bottom, so the typing is seen where it lands.
void WendlarkTerminalView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers qtModifiers = event->modifiers();
    if (qtModifiers & Qt::MetaModifier) {
        event->ignore();
        return;
    }
    TerminalModifiers modifiers = terminalModifiers(qtModifiers);
    const int key = event->key();
    bool sent = true;
    std::optional<TerminalKey> named;
    if ((qtModifiers & Qt::KeypadModifier) && m_engine->keyModes().applicationKeypad)
        named = keypadKey(key);
    if (!named)
        named = specialKey(key);
    // Qt reports Shift+Tab as Backtab, and the Shift is added here so the engine gets Shift+Tab
    // whatever the modifier flags say.
    if (key == Qt::Key_Backtab)
        modifiers |= ShiftModifier;

    if (named) {
        m_engine->sendKey(*named, modifiers);
    } else if ((modifiers & ControlModifier) && key > 0 && key < 0x80
               && KeyEncoder::controlCode(char32_t(key)) >= 0) {
        m_engine->sendText(QString(QChar(char16_t(key))), modifiers & ~ShiftModifier);
    } else if (!event->text().isEmpty() && event->text().front().unicode() >= 0x20
               && event->text().front().unicode() != 0x7f) {
        // The text already carries Shift; Control without a control code sends the text.
        m_engine->sendText(event->text(), modifiers & AltModifier);
    } else {
        sent = false;
    }
    if (!sent) {
        event->ignore();
        return;
    }
    event->accept();
    m_engine->scrollToBottom();
}

// Committed text goes to the program without modifiers. The preedit text is only stored here, and
// paintTerminal draws it at the cursor. A repaint is requested only when the preedit changes.
void WendlarkTerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        m_engine->sendText(event->commitString());
        m_engine->scrollToBottom();
    }
    if (event->preeditString() != m_preedit) {
        m_preedit = event->preeditString();
        update();
    }
    event->accept();
}

// The cursor rectangle is the cursor's cell in widget pixels, so the input method's candidate
// window opens beside it. The row adds the scroll offset: for example, cursor row 5 with offset 3
// and cells 20 px high gives y = 160. The hints turn off prediction and automatic capitals, which
// would change what a shell receives.
QVariant WendlarkTerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
        return QRectF(m_engine->cursorColumn() * cellWidth(),
                      (m_engine->cursorRow() + m_engine->scrollOffset()) * cellHeight(), cellWidth(),
                      cellHeight())
            .toRect();
    case Qt::ImFont: return font();
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    default: return QWidget::inputMethodQuery(query);
    }
}

// The engine is told of the focus change, and the repaint redraws the cursor, which paintTerminal
// draws as focused or unfocused.
void WendlarkTerminalView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_engine->setFocused(true);
    update();
}

void WendlarkTerminalView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_engine->setFocused(false);
    update();
}

// Flooring then clamping keeps positions outside the grid on an edge row. For example, y = -5 with
// 20 px cells floors to -1 and clamps to row 0.
int WendlarkTerminalView::rowAt(qreal y) const
{
    return std::clamp(int(std::floor(y / cellHeight())), 0, m_engine->rows() - 1);
}

int WendlarkTerminalView::columnAt(qreal x) const
{
    return std::clamp(int(std::floor(x / cellWidth())), 0, m_engine->columns() - 1);
}

// The screen row is turned into a displayed line, so the point stays on the same text when the
// view is scrolled into the scrollback.
TerminalPoint WendlarkTerminalView::cellPoint(QPointF pos) const
{
    return {m_engine->displayedLine(rowAt(pos.y())), columnAt(pos.x())};
}

// Rounds to the nearest gap between cells, in the range 0 to columns inclusive, so a press in a
// cell's right half selects from after it. With 10 px cells, x = 14 gives 1 and x = 16 gives 2. y
// is held inside the grid's pixels.
TerminalPoint WendlarkTerminalView::boundaryPoint(QPointF pos) const
{
    const qreal y = std::clamp<qreal>(pos.y(), 0, m_engine->rows() * cellHeight() - 1);
    const int column = std::clamp(int(std::lround(pos.x() / cellWidth())), 0, m_engine->columns());
    return {m_engine->displayedLine(rowAt(y)), column};
}

// The program gets mouse events when it asked for them, unless Shift asks for a selection.
bool WendlarkTerminalView::reportsMouse(Qt::KeyboardModifiers modifiers) const
{
    return m_engine->mouseMode() != TerminalMouseMode::Off && !(modifiers & Qt::ShiftModifier);
}

// Character selections anchor on gaps between cells; word and line selections anchor on the cell
// itself.
void WendlarkTerminalView::beginSelection(QMouseEvent *event, TerminalSelection::Unit unit)
{
    const QPointF pos = event->position();
    m_selecting = true;
    if (unit == TerminalSelection::Unit::Character)
        m_selection.start(boundaryPoint(pos), unit, m_engine->grid());
    else
        m_selection.start(cellPoint(pos), unit, m_engine->grid());
    update();
}

// A Ctrl+left click that opens a link consumes the press. A reported press records its button so
// that the drag and the matching release go to the program too. A left press soon after and near a
// double click is the third click and selects whole lines. Invalidating the timer makes a fourth
// press start a character selection again. The middle button pastes the primary selection where
// the platform has one.
void WendlarkTerminalView::mousePressEvent(QMouseEvent *event)
{
    // Clicks reach the terminal even while its window is inactive, and never move the window.
    event->accept();
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)
        && openLinkAt(pos))
        return;
    if (reportsMouse(event->modifiers())) {
        const int button = mouseButtonNumber(event->button());
        if (button) {
            m_reportedButton = button;
            m_engine->mouseButton(rowAt(pos.y()), columnAt(pos.x()), button, true,
                                  terminalModifiers(event->modifiers()));
        }
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const bool triple = m_sinceDoubleClick.isValid()
                         && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval()
                         && (pos - m_doubleClickPos).manhattanLength()
                                < QApplication::startDragDistance();
        m_sinceDoubleClick.invalidate();
        beginSelection(event,
                       triple ? TerminalSelection::Unit::Line : TerminalSelection::Unit::Character);
    } else if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QApplication::clipboard();
        if (clipboard->supportsSelection())
            m_engine->paste(clipboard->text(QClipboard::Selection));
    }
}

// While the program reads the mouse, a double click is just another press. Otherwise the time and
// place are recorded so mousePressEvent can spot a triple click.
void WendlarkTerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (reportsMouse(event->modifiers())) {
        mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_sinceDoubleClick.start();
    m_doubleClickPos = event->position();
    beginSelection(event, TerminalSelection::Unit::Word);
}

// The pointer shape is updated only while no button is held. A drag past the top or bottom edge
// scrolls one line per move event.
void WendlarkTerminalView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF pos = event->position();
    if (event->buttons() == Qt::NoButton)
        updatePointer(pos);
    if (m_reportedButton) {
        m_engine->mouseMove(rowAt(pos.y()), columnAt(pos.x()), terminalModifiers(event->modifiers()));
        return;
    }
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        // Dragging past the top or bottom edge scrolls the scrollback along.
        if (pos.y() < 0)
            m_engine->scrollLines(-1);
        else if (pos.y() > height())
            m_engine->scrollLines(1);
        if (m_selection.unit() == TerminalSelection::Unit::Character)
            m_selection.extend(boundaryPoint(pos), m_engine->grid());
        else
            m_selection.extend(cellPoint(pos), m_engine->grid());
        update();
        return;
    }
    // Hovering over a full-screen program never reports motion; over the normal screen it does
    // when the program asked for every motion.
    if (event->buttons() == Qt::NoButton && !m_engine->isAlternateScreen()
        && reportsMouse(event->modifiers()))
        m_engine->mouseMove(rowAt(pos.y()), columnAt(pos.x()), terminalModifiers(event->modifiers()));
}

// Only the release of the reported button is sent and clears the record; other releases are
// dropped meanwhile. Ending a left-button selection copies it to the selection clipboard.
void WendlarkTerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF pos = event->position();
    if (m_reportedButton) {
        if (mouseButtonNumber(event->button()) == m_reportedButton) {
            m_engine->mouseButton(rowAt(pos.y()), columnAt(pos.x()), m_reportedButton, false,
                                  terminalModifiers(event->modifiers()));
            m_reportedButton = 0;
        }
        return;
    }
    if (m_selecting && event->button() == Qt::LeftButton) {
        m_selecting = false;
        copyToSelectionClipboard();
    }
}

namespace {

// Cursor-key lines sent per wheel notch on the alternate screen.
constexpr int kAlternateScrollLines = 3;

} // namespace

// delta is in notches, at 120 angle units each. The reported cell comes from the pointer's share
// of the widget's width and height; the max with 1 guards the division. ticks rounds up, so a
// 30-unit touchpad step (0.25) still gives 1 tick. The remainder carries fractions between events,
// and between the two paths below. With 60-unit steps on the alternate screen, the first gives
// 1.5, sending 1 Up and keeping 0.5, and the next gives 2.0, sending 2.
void WendlarkTerminalView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const double delta = event->angleDelta().y() / 120.0;
    if (m_engine->isAlternateScreen() && m_engine->mouseMode() != TerminalMouseMode::Off) {
        // A full-screen program that reads the mouse gets wheel reports at the cell under the
        // pointer, one per tick.
        if (delta == 0)
            return;
        const QPointF pos = event->position();
        const double w = std::max(1, width());
        const double h = std::max(1, height());
        const int column = std::clamp(int(pos.x() / w * m_engine->columns()), 0,
                                      m_engine->columns() - 1);
        const int row = std::clamp(int(pos.y() / h * m_engine->rows()), 0, m_engine->rows() - 1);
        const int ticks = std::max(1, int(std::ceil(std::abs(delta))));
        m_engine->wheel(row, column, delta > 0, ticks, terminalModifiers(event->modifiers()));
        return;
    }
    if (m_engine->isAlternateScreen()) {
        // A full-screen program that does not read the mouse (less, man) has no scrollback to
        // move: it gets cursor keys instead, three a notch, as xterm's alternate scroll sends.
        m_wheelRemainder += delta * kAlternateScrollLines;
        // int() truncates toward zero, so a negative remainder is kept just like a positive one.
        const int lines = int(m_wheelRemainder);
        m_wheelRemainder -= lines;
        for (int i = 0; i < std::abs(lines); ++i)
            m_engine->sendKey(lines > 0 ? TerminalKey::Up : TerminalKey::Down);
        return;
    }
    // Otherwise the scrollback moves.
    m_wheelRemainder += delta * QApplication::wheelScrollLines();
    const int lines = int(m_wheelRemainder);
    m_wheelRemainder -= lines;
    // A positive delta (wheel turned away from the user) moves back into the scrollback, hence the
    // negated count.
    if (lines != 0)
        m_engine->scrollLines(-lines);
}

} // namespace wendlark
