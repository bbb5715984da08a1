#include "TitleTracker.h"

#include <cstring>

namespace wendlark {

namespace {

constexpr char ESC = 0x1b;
constexpr char BEL = 0x07;
constexpr char CAN = 0x18;
constexpr char SUB = 0x1a;

} // namespace

void TitleTracker::feed(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        switch (m_state) {
        case State::Ground: {
            const void *esc = std::memchr(p, ESC, size_t(end - p));
            if (!esc)
                return;
            p = static_cast<const char *>(esc) + 1;
            m_state = State::Escape;
            break;
        }
        case State::Escape:
            // ESC ESC stays in Escape, so "\x1b\x1b]" still begins an OSC.
            if (*p == ']') {
                m_state = State::OscNumber;
                m_number = 0;
            } else if (*p != ESC) {
                m_state = State::Ground;
            }
            ++p;
            break;
        case State::OscNumber: {
            const char c = *p;
            // The bound keeps m_number from overflowing: once it reaches 10000, the next digit
            // falls to the last branch and the sequence is skipped.
            if (c >= '0' && c <= '9' && m_number < 10000) {
                m_number = m_number * 10 + (c - '0');
                ++p;
            } else if (c == ';') {
                // With no digits the number is 0, so "\x1b];x\x07" sets the title.
                // "\x1b]2;vim\x07" sets it to "vim".
                m_capturing = m_number == 0 || m_number == 2;
                m_pending.clear();
                m_state = m_capturing ? State::OscText : State::OscIgnore;
                ++p;
            } else {
                // Not a title sequence; skip it up to its terminator.
                m_capturing = false;
                // p is not advanced, so OscIgnore rescans this byte; a BEL right after the number
                // ends the sequence at once.
                m_state = State::OscIgnore;
            }
            break;
        }
        case State::OscText:
        case State::OscIgnore: {
            const char *q = p;
            while (q < end && *q != BEL && *q != ESC && *q != CAN && *q != SUB)
                ++q;
            if (m_state == State::OscText) {
                const qsizetype room = kMaxTitleBytes - m_pending.size();
                // Text beyond kMaxTitleBytes is scanned but dropped, so a 300-byte title keeps its
                // first 256 bytes.
                if (room > 0)
                    m_pending.append(p, std::min<qsizetype>(room, q - p));
            }
            p = q;
            // The state is kept, so the next feed goes on appending to the same title.
            if (p == end)
                return;
            const char c = *p++;
            if (c == BEL) {
                finishOsc();
                m_state = State::Ground;
            } else if (c == ESC) {
                m_state = State::OscEscape;
            } else {
                m_pending.clear(); // CAN and SUB cancel the sequence
                m_state = State::Ground;
            }
            break;
        }
        case State::OscEscape:
            if (*p == '\\') {
                finishOsc();
                m_state = State::Ground;
                ++p;
            } else {
                // Any other escape ends the string unfinished and starts a sequence of its own.
                m_pending.clear();
                // The byte after ESC is not consumed: Escape reads it again, so ESC ] right here
                // opens a new OSC.
                m_state = State::Escape;
            }
            break;
        }
    }
}

void TitleTracker::finishOsc()
{
    // Only an OSC 0 or 2 replaces the title, and an empty text sets an empty title.
    if (m_capturing) {
        m_title = m_pending;
    }
    m_pending.clear();
    m_capturing = false;
}

} // namespace wendlark
