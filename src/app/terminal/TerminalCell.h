#pragma once

#include <cstdint>
#include <cstring>

namespace wendlark {

// A cell colour in 32 bits: the kind in the top byte, then a palette index or 0xRRGGBB. The top
// six bits are not part of the colour: a cell keeps its own flag and part of its extras' number
// there (its first word is full), so kind, equality and isDefault look past them.
class TerminalColor {
public:
    enum class Kind : uint8_t { Default = 0, Indexed = 1, Rgb = 2 };

    constexpr TerminalColor() = default;
    static constexpr TerminalColor indexed(uint8_t index) { return TerminalColor(1u << 24 | index); }
    static constexpr TerminalColor rgb(uint8_t r, uint8_t g, uint8_t b)
    {
        return TerminalColor(2u << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
    }

    constexpr Kind kind() const { return Kind(m_value >> 24 & 0x3); }
    constexpr bool isDefault() const { return (m_value & kColorBits) == 0; }
    constexpr uint8_t index() const { return uint8_t(m_value); }
    constexpr uint32_t rgbValue() const { return m_value & 0xFFFFFF; }

    friend constexpr bool operator==(TerminalColor a, TerminalColor b)
    {
        return (a.m_value & kColorBits) == (b.m_value & kColorBits);
    }

    constexpr bool cellFlag() const { return m_value & kCellFlag; }
    constexpr void setCellFlag(bool on) { m_value = on ? m_value | kCellFlag : m_value & ~kCellFlag; }
    // Five spare bits (26-30).
    constexpr uint32_t spare() const { return m_value >> kSpareShift & kSpareMask; }
    constexpr void setSpare(uint32_t bits)
    {
        m_value = (m_value & ~(kSpareMask << kSpareShift)) | (bits & kSpareMask) << kSpareShift;
    }
    // The colour alone, without the cell's bits.
    constexpr TerminalColor plain() const { return TerminalColor(m_value & kColorBits); }

private:
    static constexpr uint32_t kCellFlag = 1u << 31;
    static constexpr int kSpareShift = 26;
    static constexpr uint32_t kSpareMask = 0x1F;
    static constexpr uint32_t kColorBits = 0x03FFFFFF;
    constexpr explicit TerminalColor(uint32_t value) : m_value(value) {}
    uint32_t m_value = 0;
};

// One character cell. Twelve bytes, so a 10,000-line scrollback at 200 columns stays near 24 MB.
// codepoint 0 is a blank that was never written; width 0 is the right half of a wide character.
struct TerminalCell {
    uint32_t codepoint : 21 = 0;
    uint32_t width : 2 = 1;
    uint32_t bold : 1 = 0;
    uint32_t italic : 1 = 0;
    uint32_t underline : 2 = 0; // 0 off, 1 single, 2 double, 3 curly
    uint32_t inverse : 1 = 0;
    uint32_t strike : 1 = 0;
    uint32_t combining : 1 = 0; // marks follow in the row's side list
    uint32_t blink : 1 = 0; // kept for phones' screens, whose spans split on it; not drawn
    uint32_t dim : 1 = 0; // faint (SGR 2), the first word's last bit
    // The first word is full, and the character needs its 21 bits. The colour's kind uses two
    // bits of its top byte, so concealed (SGR 8) rides in the foreground's top bit, which every
    // colour comparison masks; the hot store copies it with the colours like any other bit.
    TerminalColor fg;
    TerminalColor bg;

    bool concealed() const { return fg.cellFlag(); }
    void setConcealed(bool on) { fg.setCellFlag(on); }
    // The background's top bit: this cell goes on with the grapheme cluster of the one before it
    // (a character with a width of its own, kept in its own cells as wcwidth counts it).
    bool joinsCluster() const { return bg.cellFlag(); }
    void setJoinsCluster(bool on) { bg.setCellFlag(on); }
    // A number for the rare attributes kept beside the grid (TerminalCellExtras): an underline
    // colour, a hyperlink. 0 is none. Ten bits, in the colours' spare bits, so printing copies it
    // with the pen for nothing and the scrollback packs it with the colours.
    static constexpr uint32_t kMaxExtras = 1023;
    uint32_t extras() const { return fg.spare() | bg.spare() << 5; }
    void setExtras(uint32_t id)
    {
        fg.setSpare(id);
        bg.setSpare(id >> 5);
    }

    // This cell with another character; built in registers (the hot path of printing text).
    TerminalCell withCodepoint(char32_t c) const
    {
        TerminalCell cell;
        storeWithCodepoint(cell, c);
        return cell;
    }
    // The same, stored straight into `to` as two plain stores: the word holding the character
    // and the flags, then the two colours.
    void storeWithCodepoint(TerminalCell &to, char32_t c) const
    {
        uint32_t first;
        uint64_t colours;
        std::memcpy(&first, this, sizeof first);
        std::memcpy(&colours, reinterpret_cast<const char *>(this) + 4, sizeof colours);
        first = (first & ~0x1FFFFFu) | (uint32_t(c) & 0x1FFFFFu);
        std::memcpy(reinterpret_cast<char *>(&to), &first, sizeof first);
        std::memcpy(reinterpret_cast<char *>(&to) + 4, &colours, sizeof colours);
    }

    // Same drawing attributes (everything but the character itself).
    bool sameStyle(const TerminalCell &o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline && inverse == o.inverse
            && strike == o.strike && dim == o.dim && concealed() == o.concealed() && fg == o.fg
            && bg == o.bg && extras() == o.extras();
    }
};

static_assert(sizeof(TerminalCell) == 12);

} // namespace wendlark
