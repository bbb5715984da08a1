/*
 * Tracks faint, concealed and X10 mouse mode by running the output through a state machine shaped
 * like libvterm's parser. scan skips plain text with memchr, swallows whole CSI sequences that
 * inertSequence shows cannot matter, and feeds every other byte to step. step hands each finished
 * sequence to dispatchEscape or dispatchCsi, which update m_state, m_saved and m_event. scan
 * returns just after the first byte that changes the state or raises an event, so the caller calls
 * it again on the rest. When a seventeenth argument begins, scan stops in CsiDrop mode and returns
 * 0 until dropArguments has consumed those bytes.
 */
#include "terminal/TerminalAttributeScan.h"

#include <algorithm>
#include <cstring>

namespace wendlark {

namespace {

// libvterm keeps arguments as longs with a "more follows" flag (a colon) in bit 31 and the value
// in the bits below; an argument without digits reads as "missing".
constexpr int64_t kMore = int64_t(1) << 31;
constexpr int64_t kValueMask = kMore - 1;
// Equals kValueMask, so value() of a missing argument is still kMissing and the SGR walk can
// compare against it.
constexpr int64_t kMissing = kMore - 1;

int64_t value(int64_t arg) { return arg & kValueMask; }
bool hasMore(int64_t arg) { return arg & kMore; }

constexpr unsigned char kEsc = 0x1b;

} // namespace

void TerminalAttributeScan::reset()
{
    // Clears the saved pen as well, so a restore after a reset gives plain attributes.
    m_state = State();
    m_saved = State();
    m_mode = Mode::Ground;
}

size_t TerminalAttributeScan::scan(const char *bytes, size_t length)
{
    size_t i = 0;
    while (i < length && m_mode != Mode::CsiDrop) {
        if (m_mode == Mode::Ground) {
            // Text is most of the stream: jump to the next escape.
            const void *esc = std::memchr(bytes + i, kEsc, length - i);
            if (!esc)
                return length;
            i = size_t(static_cast<const char *>(esc) - bytes);
            if (const size_t inert = inertSequence(bytes + i, length - i)) {
                i += inert;
                continue;
            }
        }
        // A true step means a change or an event; counting this byte lets the caller act exactly
        // after it.
        if (step(static_cast<unsigned char>(bytes[i])))
            return i + 1;
        // In CsiDrop the separator is not counted, so the returned length stops before it and
        // dropArguments reads it first.
        if (m_mode != Mode::CsiDrop)
            ++i;
    }
    return i;
}

size_t TerminalAttributeScan::dropArguments(const char *bytes, size_t length)
{
    if (m_mode != Mode::CsiDrop)
        return 0;
    size_t i = 0;
    // Bytes 0x30-0x3f (digits, colon, semicolon and the leader range) are argument bytes. The
    // unsigned wrap sends anything below 0x30 out of range.
    while (i < length && static_cast<unsigned char>(bytes[i] - 0x30) < 0x10)
        ++i;
    // If every byte was an argument, the mode stays CsiDrop and the next chunk must come here too.
    if (i < length)
        m_mode = Mode::CsiArgs; // what ends the arguments is read as usual
    return i;
}

size_t TerminalAttributeScan::inertSequence(const char *p, size_t n) const
{
    // scan found ESC at p[0]; at least '[' and one more byte must follow.
    if (n < 3 || p[1] != '[')
        return 0;
    // Arguments, leaders and intermediates (0x20-0x3f), then the final byte.
    size_t end = 2;
    // The unsigned wrap keeps only bytes 0x20-0x3f.
    while (end < n && static_cast<unsigned char>(p[end] - 0x20) < 0x20)
        ++end;
    // An unfinished sequence goes to step, which keeps its place across chunks.
    if (end == n)
        return 0;
    const unsigned char final = static_cast<unsigned char>(p[end]);
    // Finals outside 0x40-0x7e (a control or an ESC inside the sequence) and the finals
    // dispatchCsi acts on besides m (h, l, p, J) always go byte by byte.
    if (final < 0x40 || final > 0x7e || final == 'h' || final == 'l' || final == 'p' || final == 'J')
        return 0;
    // Each separator is one byte, so counting is needed only when the parameter text is at least
    // kMaxArgs long. Sixteen separators mean seventeen arguments, which step must see so it can
    // drop them.
    if (end - 2 >= kMaxArgs
        && std::count_if(p + 2, p + end, [](char c) { return c == ';' || c == ':'; }) >= kMaxArgs)
        return 0; // too many arguments: read byte by byte, which drops the extra ones
    // With h, l, p, J and m excluded, dispatchCsi acts on none of these finals, whatever the
    // leader or intermediate.
    if (final != 'm')
        return end + 1;
    // Only 2, 8, 22 and 28 set or clear faint and concealed, and 0 or nothing clears both.
    const bool anySet = m_state.faint || m_state.concealed;
    int value = -1;
    const auto mayChange = [&] {
        // value is -1 for an empty argument, so value <= 0 covers both 'CSI m' and 'CSI 0 m'.
        return value == 2 || value == 8 || value == 22 || value == 28 || (value <= 0 && anySet);
    };
    for (size_t i = 2; i < end; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            // Capped at 1000 so a long digit run cannot overflow. No capped value is one of those
            // checked.
            value = value < 0 ? c - '0' : std::min(value * 10 + (c - '0'), 1000);
        } else if (c == ';' || c == ':') {
            // Stricter than the SGR walk: in 38;5;2 the 2 is a colour index, yet the sequence
            // still goes to step, which reads it correctly.
            if (mayChange())
                return 0;
            value = -1;
        } else {
            return 0; // a leader or an intermediate
        }
    }
    return mayChange() ? 0 : end + 1;
}

bool TerminalAttributeScan::step(unsigned char c)
{
    // Controls act inside any sequence. In String mode every byte lands here, so a string's
    // contents are skipped until BEL, CAN, SUB or ESC.
    if (c < 0x20 || c == 0x7f || m_mode == Mode::String) [[unlikely]] {
        if (c == 0x18 || c == 0x1a) { // CAN, SUB
            m_mode = Mode::Ground;
        } else if (c == kEsc) {
            // ESC abandons any unfinished sequence and starts a new one.
            m_mode = Mode::Escape;
            m_intermediate = 0;
            m_intermediateOther = false;
        } else if (m_mode == Mode::String && c == 0x07) {
            m_mode = Mode::Ground;
        }
        return false; // other controls act without ending a sequence
    }
    switch (m_mode) {
    case Mode::Ground:
    case Mode::String:
    case Mode::CsiDrop:
        return false;
    case Mode::Escape:
        // After ESC, 0x40-0x5f completes a two-byte sequence: '[' opens a CSI, the string
        // introducers open String, and any other byte (such as '\' closing a string) returns to
        // Ground.
        if (c >= 0x40 && c < 0x60) {
            if (c == '[') {
                m_mode = Mode::CsiLeader;
                m_leader = 0;
                m_leaderOther = false;
            } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
                m_mode = Mode::String;
            } else {
                m_mode = Mode::Ground;
            }
            return false;
        }
        // Any other byte after ESC is read as an intermediate or a final.
        [[fallthrough]];
    case Mode::EscapeIntermediate:
        if (c >= 0x20 && c <= 0x2f) {
            if (m_intermediate)
                m_intermediateOther = true;
            m_intermediate = char(c);
            m_mode = Mode::EscapeIntermediate;
        } else if (c >= 0x30 && c < 0x7f) {
            m_mode = Mode::Ground;
            if (!m_intermediate)
                return dispatchEscape(c);
        }
        return false;
    case Mode::CsiLeader:
        // Leader bytes are < = > ?. A second one marks the sequence so dispatchCsi ignores it.
        if (c >= 0x3c && c <= 0x3f) {
            if (m_leader)
                m_leaderOther = true;
            m_leader = char(c);
            return false;
        }
        // The first byte that is not a leader starts the first argument and is read again as one.
        m_argCount = 0;
        m_args[0] = kMissing;
        m_mode = Mode::CsiArgs;
        [[fallthrough]];
    case Mode::CsiArgs:
        if (c >= '0' && c <= '9') {
            int64_t &arg = m_args[m_argCount];
            if (arg == kMissing)
                arg = 0;
            // Multiplied as unsigned so a long digit run wraps instead of overflowing a signed
            // value.
            arg = int64_t(uint64_t(arg) * 10 + (c - '0'));
            return false;
        }
        if (c == ':' || c == ';') {
            // m_argCount 15 is the sixteenth argument. Its separator would open the seventeenth,
            // so the scan stops here.
            if (m_argCount == kMaxArgs - 1) {
                m_mode = Mode::CsiDrop;
                return false;
            }
            // A colon flags this argument as followed by a sub-argument, which the SGR walk skips.
            if (c == ':')
                m_args[m_argCount] |= kMore;
            ++m_argCount;
            m_args[m_argCount] = kMissing;
            return false;
        }
        // Any other byte ends the arguments: the last one is counted, so 'CSI m' has one missing
        // argument, and the byte is read again as an intermediate or a final.
        ++m_argCount;
        m_intermediate = 0;
        m_intermediateOther = false;
        m_mode = Mode::CsiIntermediate;
        [[fallthrough]];
    case Mode::CsiIntermediate:
        if (c >= 0x20 && c <= 0x2f) {
            if (m_intermediate)
                m_intermediateOther = true;
            m_intermediate = char(c);
            return false;
        }
        m_mode = Mode::Ground;
        // A byte outside 0x40-0x7e, such as a digit after an intermediate, ends the sequence
        // undispatched.
        return c >= 0x40 && c <= 0x7e && dispatchCsi(c);
    }
    return false;
}

bool TerminalAttributeScan::dispatchEscape(unsigned char final)
{
    // Comparing before and after keeps a save or restore that changes nothing from stopping scan.
    const State before = m_state;
    if (final == 'c')
        reset();
    else if (final == '7')
        saveCursor();
    else if (final == '8')
        restoreCursor();
    return !(m_state == before);
}

bool TerminalAttributeScan::dispatchCsi(unsigned char final)
{
    // Sequences with more than one leader, or more than one intermediate, are ignored.
    if (m_leaderOther || m_intermediateOther)
        return false;
    const State before = m_state;
    // CSI s and CSI u do not save or restore the pen in libvterm 0.1.4, so they are not read here.
    if (!m_leader && !m_intermediate && final == 'm') {
        selectGraphicRendition();
    } else if (m_leader == '?' && !m_intermediate && (final == 'h' || final == 'l')) {
        setDecModes(final == 'h');
    } else if (!m_leader && !m_intermediate && final == 'J') {
        // Only ED with the single argument 3 is an event; CSI 3;1 J is not.
        if (m_argCount == 1 && value(m_args[0]) == 3)
            m_event = Event::EraseSaved;
    } else if (!m_leader && m_intermediate == '!' && final == 'p') {
        // A soft reset starts a plain rendition, as DEC's terminals do (libvterm 0.1.4 keeps its
        // own attributes through it).
        m_state.faint = false;
        m_state.concealed = false;
    }
    // An event counts as a change, so scan stops right after it even when the attributes stayed
    // the same.
    return !(m_state == before) || m_event != Event::None;
}

// The same walk as libvterm's: a colour's own arguments are skipped, and so are the
// sub-arguments after any argument.
void TerminalAttributeScan::selectGraphicRendition()
{
    // Example 38;5;2;1: at i=0 palette 5 with rest 2 uses 1, so i jumps to 2; the inner loop steps
    // past the index to 3, where 1 is read. The 2 never sets faint.
    const int count = m_argCount;
    int i = 0;
    while (i < count) {
        const int64_t arg = value(m_args[i]);
        if (arg == kMissing || arg == 0) {
            m_state.faint = false;
            m_state.concealed = false;
        } else if (arg == 2) {
            m_state.faint = true;
        } else if (arg == 22) {
            m_state.faint = false;
        } else if (arg == 8) {
            m_state.concealed = true;
        } else if (arg == 28) {
            m_state.concealed = false;
        } else if (arg == 38 || arg == 48) {
            const int rest = count - i - 2;
            const int64_t palette = i + 1 < count ? value(m_args[i + 1]) : kMissing;
            int used = 0;
            if (palette == 2)
                used = rest < 3 ? rest : 3;
            else if (palette == 5)
                used = rest != 0 ? 1 : 0;
            // A 38 or 48 that is the last argument ends the walk.
            if (i + 1 >= count)
                return; // nothing follows that could be read
            i += 1 + used;
        }
        // Steps past the current argument and its colon-joined sub-arguments, so 4:3 advances two.
        while (i < count && hasMore(m_args[i++])) {
        }
        if (i >= count)
            return;
    }
}

void TerminalAttributeScan::setDecModes(bool on)
{
    for (int i = 0; i < m_argCount; ++i) {
        switch (value(m_args[i])) {
        case 9: m_state.x10Mouse = on; break;
        case 1000:
        case 1002:
        // Setting or resetting 1000, 1002 or 1003 clears X10 mode.
        case 1003: m_state.x10Mouse = false; break;
        case 1048:
        case 1049:
            // 1048 and 1049 save the pen when set and restore it when reset. Only resetting 1049
            // raises the event.
            if (on)
                saveCursor();
            else
                restoreCursor();
            if (!on && value(m_args[i]) == 1049)
                m_event = Event::AlternateScreenLeft;
            break;
        default: break;
        }
    }
}

void TerminalAttributeScan::restoreCursor()
{
    // Only the pen is restored; x10Mouse keeps its current value.
    m_state.faint = m_saved.faint;
    m_state.concealed = m_saved.concealed;
}

} // namespace wendlark
