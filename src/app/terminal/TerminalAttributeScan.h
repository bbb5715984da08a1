#pragma once

#include <cstddef>
#include <cstdint>

namespace wendlark {

// What libvterm 0.1.4 parses but does not report: faint (SGR 2/22), concealed (SGR 8/28) and the
// X10 mouse mode (DEC mode 9). A byte-level state machine that follows libvterm's own parser
// (escape, CSI with leader, arguments, colon sub-arguments and intermediates, strings, C0 inside
// sequences) and its SGR walk (38/48 consume their colour arguments), so it reads the same
// sequences libvterm reads. Its state carries over between calls: a sequence may be split at any
// byte.
class TerminalAttributeScan {
public:
    struct State {
        bool faint = false;
        bool concealed = false;
        bool x10Mouse = false;
        friend bool operator==(const State &, const State &) = default;
    };

    // Sequences the caller must act on where they stand, which libvterm 0.1.4 ignores or cannot
    // place: ED 3 (erase the saved lines) and leaving the alternate screen with mode 1049.
    enum class Event : uint8_t { None, EraseSaved, AlternateScreenLeft };

    // Reads from `bytes` up to and including the first sequence that changes the state or is an
    // event, so the caller can act exactly there; returns how many bytes it read. Stops before
    // the separator of a seventeenth argument: libvterm 0.1.4 writes past its sixteen and
    // crashes, so those arguments are dropped (dropArguments) and never reach it.
    size_t scan(const char *bytes, size_t length);
    // The bytes from `bytes` on that belong to arguments past the sixteenth, to be skipped.
    size_t dropArguments(const char *bytes, size_t length);
    const State &state() const { return m_state; }
    Event takeEvent()
    {
        const Event event = m_event;
        m_event = Event::None;
        return event;
    }
    // A terminal reset from outside the byte stream.
    void reset();

private:
    enum class Mode : uint8_t {
        Ground, Escape, EscapeIntermediate, CsiLeader, CsiArgs, CsiIntermediate, String, CsiDrop
    };
    static constexpr int kMaxArgs = 16;

    // The length of the complete CSI sequence at `p` when it cannot change the state (most of a
    // program's escapes are colours and cursor moves), read at once; 0 to read it byte by byte.
    size_t inertSequence(const char *p, size_t n) const;
    // Each returns whether the state changed.
    bool step(unsigned char c);
    bool dispatchCsi(unsigned char final);
    bool dispatchEscape(unsigned char final);
    void selectGraphicRendition();
    void setDecModes(bool on);
    void saveCursor() { m_saved = m_state; }
    void restoreCursor();

    State m_state;
    State m_saved;
    Event m_event = Event::None;
    Mode m_mode = Mode::Ground;
    char m_leader = 0;
    bool m_leaderOther = false;
    char m_intermediate = 0;
    bool m_intermediateOther = false;
    int m_argCount = 0;
    int64_t m_args[kMaxArgs + 1] = {};
};

} // namespace wendlark
