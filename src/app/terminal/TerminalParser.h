#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wendlark {

// The arguments and markers of one escape or control sequence, as the parser collected them.
struct TerminalSequence {
    // xterm keeps thirty; the rest of a longer list is dropped.
    static constexpr int kMaxParams = 30;
    static constexpr int kMissing = -1;

    char leader = 0; // '?', '>', '<' or '=' before the arguments
    char intermediate = 0; // the last intermediate byte (0x20-0x2f)
    bool moreIntermediates = false;
    int count = 0; // arguments and sub-arguments, each its own slot
    int32_t values[kMaxParams] = {};
    // Bit i: slot i is followed by a colon, so slot i + 1 is one of its sub-arguments.
    uint32_t colonAfter = 0;

    // Argument `i` (a slot), or `fallback` when it is missing or zero-length.
    int arg(int i, int fallback = 0) const
    {
        return i < count && values[i] != kMissing ? values[i] : fallback;
    }
    // Argument `i` with 0 read as 1, as most cursor counts are.
    int count1(int i) const
    {
        const int v = arg(i, 1);
        return v == 0 ? 1 : v;
    }
    bool hasSub(int i) const { return i < count && (colonAfter >> i & 1u); }
};

// What the parser found, in stream order.
class TerminalParserHandler {
public:
    virtual ~TerminalParserHandler() = default;
    // Printable ASCII (0x20-0x7e), a run in one call.
    virtual void printAscii(const char *text, size_t length) = 0;
    // Any other printable character, decoded from UTF-8 (U+FFFD for bytes that are not).
    virtual void printCodepoint(char32_t codepoint) = 0;
    // A C0 control.
    virtual void execute(unsigned char control) = 0;
    virtual void escape(const TerminalSequence &sequence, unsigned char final) = 0;
    virtual void csi(const TerminalSequence &sequence, unsigned char final) = 0;
    virtual void osc(const std::string &payload) = 0;
    virtual void dcs(const TerminalSequence &sequence, unsigned char final,
                     const std::string &payload) = 0;
};

// The DEC/ANSI parser state machine (as the VT500 family and xterm read a stream), in UTF-8 mode:
// ground, escape, CSI with colon sub-arguments, OSC, DCS, and SOS/PM/APC strings, which are
// swallowed. C0 controls act inside sequences; CAN and SUB cancel one. C1 controls written as
// UTF-8 (U+0080-U+009F) are dropped, as xterm 379 drops them in UTF-8 mode; their raw bytes are
// not UTF-8 and print U+FFFD. A sequence may be split across calls at any byte.
class TerminalParser {
public:
    // A string longer than this is cut (its end still ends it).
    static constexpr size_t kMaxString = 1 << 20;

    explicit TerminalParser(TerminalParserHandler &handler) : m_handler(handler) {}

    void feed(const char *bytes, size_t length);
    void reset();

private:
    enum class State : uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        OscString,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        IgnoredString,
    };

    void step(unsigned char byte);
    void stepUtf8(unsigned char byte);
    void ground(char32_t codepoint);
    void enter(State state);
    void clearSequence();
    void param(unsigned char byte);
    void collect(unsigned char byte);
    // The final byte of a control sequence or of a device control string's introducer.
    void finishControl(bool csi, unsigned char final);
    void endString();

    TerminalParserHandler &m_handler;
    State m_state = State::Ground;
    TerminalSequence m_seq;
    bool m_dropping = false; // past the last slot
    std::string m_string;
    unsigned char m_dcsFinal = 0;
    // A UTF-8 sequence under way: what it has so far and how many bytes it still needs.
    char32_t m_codepoint = 0;
    int m_need = 0;
    char32_t m_lowest = 0; // the smallest value its length may encode
};

} // namespace wendlark
