/*
 * Turns a byte stream into calls on the handler, keeping its state between feed calls so a
 * sequence may be split at any byte. feed hands runs of printable ASCII in ground state straight
 * to printAscii and passes every other byte to step. step sends high bytes, and any byte while a
 * UTF-8 sequence is pending, to stepUtf8 outside strings. It applies CAN, SUB and ESC in every
 * state, gathers OSC and DCS payloads in m_string, and dispatches the rest by state. param and
 * collect fill m_seq, which enter clears for each new sequence; finishControl and endString
 * deliver it.
 */
#include "terminal/TerminalParser.h"

#include <algorithm>

namespace wendlark {

namespace {

constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1a;
constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kDel = 0x7f;
constexpr char32_t kReplacement = 0xFFFD;
// param clamps with std::min, so digits never overflow: 9999 then '9' gives 99999, kept as 65535,
// and later digits stay there.
constexpr int32_t kMaxValue = 65535;

bool isFinal(unsigned char c)
{
    return c >= 0x40 && c <= 0x7e;
}
bool isIntermediate(unsigned char c)
{
    return c >= 0x20 && c <= 0x2f;
}
bool isParam(unsigned char c)
{
    return (c >= '0' && c <= '9') || c == ';' || c == ':';
}
bool isLeader(unsigned char c)
{
    return c >= 0x3c && c <= 0x3f;
}

} // namespace

void TerminalParser::reset()
{
    // Zeroing m_need also drops a half-read UTF-8 sequence.
    m_state = State::Ground;
    m_need = 0;
    m_string.clear();
    clearSequence();
}

void TerminalParser::feed(const char *bytes, size_t length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    size_t i = 0;
    while (i < length) {
        // Skipped while a UTF-8 sequence is pending, since the next byte must go through stepUtf8
        // to end it.
        if (m_state == State::Ground && m_need == 0) {
            // Plain text is most of the stream: a printable ASCII run goes on in one call.
            size_t j = i;
            // The subtraction wraps bytes below 0x20 to large values, so one compare keeps
            // 0x20-0x7e: ESC (0x1b) becomes 0xfb and DEL gives exactly 0x5f, and both fail.
            while (j < length && static_cast<unsigned char>(p[j] - 0x20) < 0x5f)
                ++j;
            if (j > i) {
                m_handler.printAscii(bytes + i, j - i);
                i = j;
                continue;
            }
        }
        step(p[i++]);
    }
}

void TerminalParser::clearSequence()
{
    m_seq.leader = 0;
    m_seq.intermediate = 0;
    m_seq.moreIntermediates = false;
    m_seq.count = 0;
    m_seq.colonAfter = 0;
    // A new sequence after an overlong one takes arguments again.
    m_dropping = false;
}

void TerminalParser::enter(State state)
{
    m_state = state;
    switch (state) {
    case State::Escape:
    case State::CsiEntry:
    // DCS parameters stay in m_seq through DcsPassthrough until endString passes them to dcs.
    case State::DcsEntry: clearSequence(); break;
    case State::OscString:
    case State::IgnoredString: m_string.clear(); break;
    default: break;
    }
}

void TerminalParser::endString()
{
    if (m_state == State::OscString)
        m_handler.osc(m_string);
    else if (m_state == State::DcsPassthrough)
        m_handler.dcs(m_seq, m_dcsFinal, m_string);
    m_string.clear();
}

void TerminalParser::step(unsigned char c)
{
    const bool inString = m_state == State::OscString || m_state == State::DcsPassthrough
                       || m_state == State::DcsIgnore || m_state == State::IgnoredString;
    // Inside strings, high bytes are stored raw in the payload rather than decoded.
    if ((c >= 0x80 || m_need > 0) && !inString) {
        stepUtf8(c);
        return;
    }
    // Controls that act in every state.
    if (c == kCan || c == kSub) {
        // The cancelled string is dropped undelivered; CAN and SUB never reach execute.
        m_string.clear();
        m_state = State::Ground;
        return;
    }
    if (c == kEsc) {
        // Any ESC ends a string, so ST (ESC \) delivers the payload here and its backslash then
        // reaches escape as a final.
        if (inString)
            endString();
        enter(State::Escape);
        return;
    }
    if (inString) {
        // BEL ends only OSC; DCS, DcsIgnore and IgnoredString keep swallowing until ESC, CAN or
        // SUB.
        if (c == kBel && m_state == State::OscString) {
            endString();
            m_state = State::Ground;
        } else if ((m_state == State::OscString || m_state == State::DcsPassthrough)
                   && (c >= 0x20 || c == '\t') && m_string.size() < kMaxString) {
            m_string.push_back(char(c));
        }
        return;
    }
    // C0 controls act mid-sequence without leaving it: ESC [ 1 LF 2 A executes LF, then gets
    // arguments "12".
    if (c < 0x20) {
        m_handler.execute(c);
        return;
    }
    if (c == kDel)
        return;

    switch (m_state) {
    case State::Ground: ground(c); return;
    case State::Escape:
        switch (c) {
        case '[': enter(State::CsiEntry); return;
        case ']': enter(State::OscString); return;
        case 'P': enter(State::DcsEntry); return;
        case 'X':
        case '^':
        case '_': enter(State::IgnoredString); return;
        default: break;
        }
        // Any other byte after ESC is treated as after an intermediate: collected if one, else
        // delivered as the final.
        [[fallthrough]];
    case State::EscapeIntermediate:
        if (isIntermediate(c)) {
            collect(c);
            m_state = State::EscapeIntermediate;
        } else {
            m_state = State::Ground;
            m_handler.escape(m_seq, c);
        }
        return;
    case State::CsiEntry:
    case State::DcsEntry:
        if (isLeader(c)) {
            m_seq.leader = char(c);
            m_state = m_state == State::CsiEntry ? State::CsiParam : State::DcsParam;
            return;
        }
        // A non-leader first byte is reprocessed as a parameter byte; a leader after the first
        // byte sends the sequence to an ignore state.
        m_state = m_state == State::CsiEntry ? State::CsiParam : State::DcsParam;
        [[fallthrough]];
    case State::CsiParam:
    case State::DcsParam: {
        const bool csi = m_state == State::CsiParam;
        if (isParam(c)) {
            param(c);
        } else if (isIntermediate(c)) {
            collect(c);
            m_state = csi ? State::CsiIntermediate : State::DcsIntermediate;
        } else if (isFinal(c)) {
            finishControl(csi, c);
        } else {
            m_state = csi ? State::CsiIgnore : State::DcsIgnore;
        }
        return;
    }
    case State::CsiIntermediate:
    case State::DcsIntermediate: {
        const bool csi = m_state == State::CsiIntermediate;
        if (isIntermediate(c)) {
            collect(c);
        } else if (isFinal(c)) {
            finishControl(csi, c);
        } else {
            m_state = csi ? State::CsiIgnore : State::DcsIgnore;
        }
        return;
    }
    case State::CsiIgnore:
        // An ignored CSI ends at its final byte without reaching csi.
        if (isFinal(c))
            m_state = State::Ground;
        return;
    default: return;
    }
}

void TerminalParser::collect(unsigned char c)
{
    // Only the last intermediate is kept; moreIntermediates tells the handler others were lost.
    if (m_seq.intermediate)
        m_seq.moreIntermediates = true;
    m_seq.intermediate = char(c);
}

void TerminalParser::finishControl(bool csi, unsigned char final)
{
    if (csi) {
        m_state = State::Ground;
        m_handler.csi(m_seq, final);
        return;
    }
    // A device control string's data follows its final byte.
    m_dcsFinal = final;
    m_string.clear();
    m_state = State::DcsPassthrough;
}

void TerminalParser::param(unsigned char c)
{
    TerminalSequence &s = m_seq;
    if (m_dropping)
        return;
    // The first parameter byte opens slot 0: "CSI ;5H" gives count 2, values {-1, 5}, and arg(0,
    // 1) returns 1.
    if (s.count == 0) {
        s.count = 1;
        s.values[0] = TerminalSequence::kMissing;
    }
    if (c >= '0' && c <= '9') {
        int32_t &v = s.values[s.count - 1];
        v = v == TerminalSequence::kMissing ? c - '0' : std::min(v * 10 + (c - '0'), kMaxValue);
        return;
    }
    // Digits still build the thirtieth slot; only a later separator starts dropping.
    if (s.count == TerminalSequence::kMaxParams) {
        m_dropping = true; // the rest is dropped
        return;
    }
    // "4:3" yields values {4, 3} with bit 0 of colonAfter set.
    if (c == ':')
        s.colonAfter |= 1u << (s.count - 1);
    s.values[s.count++] = TerminalSequence::kMissing;
}

void TerminalParser::ground(char32_t codepoint)
{
    m_handler.printCodepoint(codepoint);
}

void TerminalParser::stepUtf8(unsigned char c)
{
    // Outside ground, a bad or valid UTF-8 character inside a sequence is swallowed without
    // changing state.
    auto bad = [this] {
        m_need = 0;
        if (m_state == State::Ground)
            ground(kReplacement);
    };
    if (m_need > 0) {
        if ((c & 0xC0) == 0x80) {
            m_codepoint = m_codepoint << 6 | (c & 0x3F);
            if (--m_need > 0)
                return;
            const char32_t cp = m_codepoint;
            // m_lowest rejects overlong forms: E0 80 80 decodes to 0, below 0x800, and prints
            // U+FFFD in ground.
            if (cp < m_lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                bad();
            } else if (cp >= 0x80 && cp <= 0x9F) {
                // A C1 control written as UTF-8: neither acted on nor drawn (xterm 379).
            } else if (m_state == State::Ground) {
                ground(cp);
            }
            return;
        }
        // The sequence broke off: it reads as one bad character, and this byte starts afresh.
        bad();
        // With m_need zero, the byte is reread as ASCII, a control or a new lead byte.
        step(c);
        return;
    }
    if (c < 0x80) {
        step(c);
        return;
    }
    // Lead bytes 0xC0, 0xC1 and 0xF5-0xFF, and stray continuation bytes, fall to bad.
    if (c >= 0xC2 && c <= 0xDF) {
        m_codepoint = c & 0x1F, m_need = 1, m_lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        m_codepoint = c & 0x0F, m_need = 2, m_lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        m_codepoint = c & 0x07, m_need = 3, m_lowest = 0x10000;
    } else {
        bad();
    }
}

} // namespace wendlark
