// TerminalState: what the terminal tells the program: replies to its queries, operating system
// commands, mouse and focus reports.
#include "terminal/TerminalState.h"

#include <algorithm>

namespace wendlark {

namespace {

QByteArray number(int n)
{
    return QByteArray::number(n);
}

} // namespace

// DSR 5 without a leader answers "\x1b[0n"; 6 reports the cursor 1-based, echoing a '?' leader.
// With origin mode, m_top 4 and the cursor on row 9, it sends row 9 - 4 + 1 = 6.
void TerminalState::deviceStatus(const TerminalSequence &s)
{
    const int what = s.arg(0);
    if (what == 5 && !s.leader) {
        reply("\x1b[0n");
    } else if (what == 6) {
        // The position is reported relative to the origin when origin mode is on.
        const int row = m_origin ? m_row - m_top : m_row;
        const int column = m_origin ? m_column - m_left : m_column;
        reply("\x1b[" + QByteArray(s.leader == '?' ? "?" : "") + number(row + 1) + ';'
              + number(column + 1) + 'R');
    }
}

// Only mode 4 (insert) and mode 20 (new line): 1 set, 2 reset, 0 for any other mode.
int TerminalState::ansiModeState(int mode) const
{
    switch (mode) {
    case 4: return m_insert ? 1 : 2;
    case 20: return m_newLine ? 1 : 2;
    default: return 0;
    }
}

// Modes 3 and 1048 always read as reset; 47, 1047 and 1049 share one alternate screen flag. The
// mouse modes are compared with one value and the protocols with another, so at most one of
// 9/1000/1002/1003 and one of 1005/1006/1015 reads as set.
int TerminalState::decModeState(int mode) const
{
    auto state = [](bool on) { return on ? 1 : 2; };
    switch (mode) {
    case 1: return state(m_appCursor);
    case 3: return 2;
    case 5: return state(m_reverse);
    case 6: return state(m_origin);
    case 7: return state(m_autowrap);
    case 9: return state(m_mouse == Mouse::X10);
    case 12: return state(m_cursorBlinks);
    case 25: return state(m_cursorVisible);
    case 47:
    case 1047:
    case 1049: return state(m_alternate);
    case 66: return state(m_appKeypad);
    case 69: return state(m_leftRightMargins);
    case 95: return state(m_keepOnColumnChange);
    case 1000: return state(m_mouse == Mouse::Click);
    case 1002: return state(m_mouse == Mouse::Drag);
    case 1003: return state(m_mouse == Mouse::Motion);
    case 1004: return state(m_focusReports);
    case 1005: return state(m_mouseProtocol == MouseProtocol::Utf8);
    case 1006: return state(m_mouseProtocol == MouseProtocol::Sgr);
    case 1015: return state(m_mouseProtocol == MouseProtocol::Urxvt);
    case 1048: return 2;
    case 2004: return state(m_bracketedPaste);
    case 2026: return state(m_synchronized);
    case 2027: return state(m_graphemeClusters);
    default: return 0;
    }
}

// DECRQM: 1 set, 2 reset, 0 not recognised.
void TerminalState::requestMode(const TerminalSequence &s)
{
    // A visible cursor gives "\x1b[?25;1$y"; any leader but '?' is taken as an ANSI mode.
    const int mode = s.arg(0);
    const bool dec = s.leader == '?';
    const int value = dec ? decModeState(mode) : ansiModeState(mode);
    reply("\x1b[" + QByteArray(dec ? "?" : "") + number(mode) + ';' + number(value) + "$y");
}

// The digit loop stops at 100000, and the digit left over then fails the ';' test. No digits, or
// digits followed by anything but ';', drop the payload. "2;hi" sets the title "hi"; a bare "52"
// goes on with an empty value.
void TerminalState::osc(const std::string &payload)
{
    size_t i = 0;
    int command = 0;
    while (i < payload.size() && payload[i] >= '0' && payload[i] <= '9' && command < 100000)
        command = command * 10 + (payload[i++] - '0');
    if (i == 0 || (i < payload.size() && payload[i] != ';'))
        return;
    const size_t start = std::min(i + 1, payload.size());
    const QByteArray value(payload.data() + start, qsizetype(payload.size() - start));
    if (command == 0 || command == 2)
        m_listener.setTitle(QString::fromUtf8(value));
    else if (command == 8)
        hyperlink(value);
    else if (command != 1) // the icon name is not shown
        m_listener.osc(command, value);
}

// OSC 8: "params;URI" opens a link over the text that follows, an empty URI ends it. The params
// (an id that joins the parts of one link) are not needed to open it.
void TerminalState::hyperlink(const QByteArray &value)
{
    // Only the first ';' splits, so later semicolons stay in the URI; with no ';' at all the link
    // is cleared.
    const qsizetype separator = value.indexOf(';');
    m_link = separator < 0 ? QByteArray() : value.mid(separator + 1);
    applyExtras();
}

// DECRQSS for the settings programs ask about; anything else is answered as not valid.
void TerminalState::dcs(const TerminalSequence &s, unsigned char final, const std::string &payload)
{
    // Only DECRQSS ("$q", no leader) is answered. Margins go out 1-based, the exclusive bottom and
    // right unchanged: m_top 0 and m_bottom 24 give "1;24r". Blinking shapes get DECSCUSR's odd
    // numbers, steady ones the even.
    if (s.intermediate != '$' || final != 'q' || s.leader)
        return;
    QByteArray answer;
    if (payload == "r")
        answer = number(m_top + 1) + ';' + number(m_bottom) + 'r';
    else if (payload == "s")
        answer = number(m_left + 1) + ';' + number(m_right) + 's';
    else if (payload == " q")
        answer = number(m_cursorShape == TerminalCursorShape::Block       ? (m_cursorBlinks ? 1 : 2)
                        : m_cursorShape == TerminalCursorShape::Underline ? (m_cursorBlinks ? 3 : 4)
                                                                          : (m_cursorBlinks ? 5 : 6))
               + " q";
    else if (payload == "m")
        answer = "0m";
    // An empty answer means not recognised: DCS 0$r, else DCS 1$r with the setting.
    if (answer.isEmpty())
        reply("\x1bP0$r\x1b\\");
    else
        reply("\x1bP1$r" + answer + "\x1b\\");
}

TerminalMouseEncoding TerminalState::mouseEncoding() const
{
    switch (m_mouseProtocol) {
    case MouseProtocol::Sgr: return TerminalMouseEncoding::Sgr;
    case MouseProtocol::Urxvt: return TerminalMouseEncoding::Urxvt;
    default: return TerminalMouseEncoding::X10;
    }
}

// Modifiers fill bits 2 to 4. Except in SGR a release cannot name its button: the low bits become
// 3 and 0x40 is cleared, so button 1 released with modifier value 1 gives 0 | 4, then 7, sent as
// 0x27.
void TerminalState::mouseReport(int code, bool pressed, TerminalModifiers modifiers, int row, int column)
{
    code |= int(modifiers & 7u) << 2;
    switch (m_mouseProtocol) {
    case MouseProtocol::X10: {
        if (!pressed)
            code = 3 | (code & ~3 & ~0x40);
        // Clamping to 222 keeps 222 + 0x21 = 255 within a byte.
        const char report[] = {'\x1b',
                               '[',
                               'M',
                               char(code + 0x20),
                               char(std::min(column, 222) + 0x21),
                               char(std::min(row, 222) + 0x21)};
        m_listener.output(report, sizeof report);
        break;
    }
    case MouseProtocol::Utf8: {
        if (!pressed)
            code = 3 | (code & ~3 & ~0x40);
        QString text;
        // 2014 + 0x21 = 2047, the most a two-byte UTF-8 sequence holds.
        for (int v : {code + 0x20, std::min(column, 2014) + 0x21, std::min(row, 2014) + 0x21})
            text.append(QChar(char16_t(v)));
        reply("\x1b[M" + text.toUtf8());
        break;
    }
    case MouseProtocol::Sgr:
        reply("\x1b[<" + number(code) + ';' + number(column + 1) + ';' + number(row + 1)
              + (pressed ? 'M' : 'm'));
        break;
    case MouseProtocol::Urxvt:
        if (!pressed)
            code = 3 | (code & ~3 & ~0x40);
        reply("\x1b[" + number(code + 0x20) + ';' + number(column + 1) + ';' + number(row + 1) + 'M');
        break;
    }
}

// Reports only on entering another cell, and in Drag mode only while a button is held. The code
// names the lowest held button, 3 for none, plus 0x20: with button 2 alone held it is 0x21.
void TerminalState::mouseMove(int row, int column, TerminalModifiers modifiers)
{
    if (row == m_mouseRow && column == m_mouseColumn)
        return;
    m_mouseRow = row;
    m_mouseColumn = column;
    const bool report = (m_mouse == Mouse::Drag && m_mouseButtons) || m_mouse == Mouse::Motion;
    if (!report)
        return;
    const int button = m_mouseButtons & 1 ? 0 : m_mouseButtons & 2 ? 1 : m_mouseButtons & 4 ? 2 : 3;
    mouseReport(button + 0x20, true, modifiers, row, column);
}

// Buttons 1 to 3 are tracked even while reporting is off, so Drag motion knows what is held; a
// repeated press or a release of an unheld button is dropped. Buttons 4 to 7 send presses only, as
// 0x40 + button - 4.
void TerminalState::mouseButton(int row, int column, int button, bool pressed,
                                TerminalModifiers modifiers)
{
    m_mouseRow = row;
    m_mouseColumn = column;
    if (m_mouse == Mouse::X10) {
        // Presses of the three buttons only, without modifiers.
        if (pressed && button >= 1 && button <= 3)
            mouseReport(button - 1, true, NoModifier, row, column);
        return;
    }
    const unsigned before = m_mouseButtons;
    if (button >= 1 && button <= 3) {
        const unsigned bit = 1u << (button - 1);
        m_mouseButtons = pressed ? m_mouseButtons | bit : m_mouseButtons & ~bit;
        if (m_mouseButtons == before)
            return;
    }
    if (m_mouse == Mouse::Off)
        return;
    if (button <= 3)
        mouseReport(button - 1, pressed, modifiers, row, column);
    else if (button < 8 && pressed)
        mouseReport(button - 4 + 0x40, true, modifiers, row, column);
}

// Sent only while mode 1004 is set.
void TerminalState::focusIn()
{
    if (m_focusReports)
        reply("\x1b[I");
}

void TerminalState::focusOut()
{
    if (m_focusReports)
        reply("\x1b[O");
}

} // namespace wendlark
