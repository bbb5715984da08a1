#include "terminal/TerminalPackedRow.h"

#include <cstring>

namespace wendlark {

namespace {

// Layout: a header (cells, runs, marks, flags), then each run (its first column, the attribute
// bits of the cell's first word, both colours), then the characters, then each mark (column,
// length, characters). Everything is copied unaligned, in the machine's own byte order.
constexpr size_t kHeaderSize = 4 + 4 + 4 + 1;
constexpr size_t kRunSize = 4 + 4 + 8;
constexpr uint8_t kWrapped = 1;
constexpr uint8_t kWideOrMarks = 2;
constexpr uint8_t kFourByteText = 4;
constexpr int kLineSizeShift = 3; // two bits: TerminalLineSize

uint32_t firstWord(const TerminalCell &c)
{
    uint32_t word;
    std::memcpy(&word, &c, sizeof word);
    return word;
}

uint64_t colours(const TerminalCell &c)
{
    uint64_t value;
    std::memcpy(&value, reinterpret_cast<const char *>(&c) + 4, sizeof value);
    return value;
}

// The bits of the first word that the text holds (character, width, the combining flag); the
// rest of the word belongs to the run. Found from the cell itself, so no layout is assumed but
// the one the hot store already relies on: the character in the low bits.
uint32_t textBits()
{
    TerminalCell c;
    c.codepoint = 0x1FFFFF;
    c.width = 3;
    c.combining = 1;
    return firstWord(c);
}

// A one-column cell without marks whose character fits a byte: its text bits but that byte.
uint32_t narrowBits()
{
    return firstWord(TerminalCell().withCodepoint(0));
}

template<typename T>
void put(uint8_t *&at, T value)
{
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

template<typename T>
T take(const uint8_t *&at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

} // namespace

TerminalPackedRow::TerminalPackedRow(const TerminalRow &row)
{
    const uint8_t flags = (row.wrapped ? kWrapped : 0) | (row.hasWideOrMarks ? kWideOrMarks : 0)
                        | uint8_t(row.lineSize) << kLineSizeShift;
    if (row.cells.empty() && row.marks.empty() && flags == 0)
        return;
    const uint32_t text = textBits();
    const uint32_t narrow = narrowBits();
    const TerminalCell *cells = row.cells.data();
    const size_t count = row.cells.size();

    size_t runs = 0;
    bool fourBytes = false;
    for (size_t c = 0; c < count; ++c) {
        const uint32_t word = firstWord(cells[c]);
        fourBytes = fourBytes || (word & text & ~0xFFu) != narrow;
        if (c == 0 || (word & ~text) != (firstWord(cells[c - 1]) & ~text)
            || colours(cells[c]) != colours(cells[c - 1]))
            ++runs;
    }
    size_t size = kHeaderSize + runs * kRunSize + count * (fourBytes ? 4 : 1);
    for (const auto &m : row.marks)
        size += 8 + 4 * m.second.size();

    m_bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    uint8_t *at = m_bytes.get();
    put(at, uint32_t(count));
    put(at, uint32_t(runs));
    put(at, uint32_t(row.marks.size()));
    put(at, uint8_t(flags | (fourBytes ? kFourByteText : 0)));
    uint8_t *chars = at + runs * kRunSize;
    for (size_t c = 0; c < count; ++c) {
        const uint32_t word = firstWord(cells[c]);
        if (c == 0 || (word & ~text) != (firstWord(cells[c - 1]) & ~text)
            || colours(cells[c]) != colours(cells[c - 1])) {
            put(at, uint32_t(c));
            put(at, word & ~text);
            put(at, colours(cells[c]));
        }
        if (fourBytes)
            put(chars, word & text);
        else
            put(chars, uint8_t(word));
    }
    at = chars;
    for (const auto &m : row.marks) {
        put(at, uint32_t(m.first));
        put(at, uint32_t(m.second.size()));
        for (char32_t ch : m.second)
            put(at, uint32_t(ch));
    }
}

void TerminalPackedRow::unpack(TerminalRow &row) const
{
    row.marks.clear();
    if (!m_bytes) {
        row.cells.clear();
        row.wrapped = false;
        row.hasWideOrMarks = false;
        row.lineSize = TerminalLineSize::Single;
        return;
    }
    const uint8_t *at = m_bytes.get();
    const auto count = take<uint32_t>(at);
    const auto runs = take<uint32_t>(at);
    const auto marks = take<uint32_t>(at);
    const auto flags = take<uint8_t>(at);
    const bool fourBytes = flags & kFourByteText;
    const uint32_t narrow = narrowBits();
    row.cells.resize(count);
    TerminalCell *cells = row.cells.data();
    const uint8_t *chars = at + runs * kRunSize;
    for (uint32_t r = 0; r < runs; ++r) {
        const auto start = take<uint32_t>(at);
        const auto style = take<uint32_t>(at);
        const auto both = take<uint64_t>(at);
        uint32_t end = count;
        if (r + 1 < runs)
            std::memcpy(&end, at, sizeof end);
        for (uint32_t c = start; c < end; ++c) {
            const uint32_t word = style
                                | (fourBytes ? take<uint32_t>(chars) : narrow | take<uint8_t>(chars));
            char *to = reinterpret_cast<char *>(cells + c);
            std::memcpy(to, &word, sizeof word);
            std::memcpy(to + 4, &both, sizeof both);
        }
    }
    at = chars;
    for (uint32_t i = 0; i < marks; ++i) {
        const auto column = take<uint32_t>(at);
        const auto length = take<uint32_t>(at);
        std::u32string text(length, U'\0');
        for (char32_t &ch : text)
            ch = char32_t(take<uint32_t>(at));
        row.marks.emplace_back(int(column), std::move(text));
    }
    row.wrapped = flags & kWrapped;
    row.hasWideOrMarks = flags & kWideOrMarks;
    row.lineSize = TerminalLineSize(flags >> kLineSizeShift & 3);
}

bool TerminalPackedRow::wrapped() const
{
    return m_bytes && (m_bytes[kHeaderSize - 1] & kWrapped);
}

size_t TerminalPackedRow::byteSize() const
{
    if (!m_bytes)
        return 0;
    const uint8_t *at = m_bytes.get();
    const auto count = take<uint32_t>(at);
    const auto runs = take<uint32_t>(at);
    const auto marks = take<uint32_t>(at);
    const auto flags = take<uint8_t>(at);
    at += runs * kRunSize + count * ((flags & kFourByteText) ? 4 : 1);
    for (uint32_t i = 0; i < marks; ++i) {
        at += 4;
        at += 4 * size_t(take<uint32_t>(at));
    }
    return size_t(at - m_bytes.get());
}

} // namespace wendlark
