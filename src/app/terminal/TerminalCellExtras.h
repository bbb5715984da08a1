#pragma once

#include "terminal/TerminalCell.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <vector>

namespace wendlark {

// The attributes few cells carry: an underline colour (SGR 58) and a hyperlink (OSC 8). A cell
// names its entry by a number in its spare bits (TerminalCell::extras), so plain cells stay twelve
// bytes. Entries are shared by every cell with the same pair; when the numbers run out, those no
// cell uses any more are given again, and past that what does not fit is dropped: the text keeps
// its underline in the text's colour and no link, never another cell's link.
class TerminalCellExtras {
public:
    struct Entry {
        TerminalColor underline; // default: drawn in the text's colour
        QByteArray link; // the URI as the program sent it; empty for none
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    // A link longer than this is not kept (browsers cut theirs near here too).
    static constexpr qsizetype kMaxLinkBytes = 2048;

    // Calls `mark` with each number some cell still holds; asked only when the numbers run out.
    using Collector = std::function<void(const std::function<void(uint32_t)> &mark)>;
    void setCollector(Collector collector) { m_collect = std::move(collector); }

    // The number for this pair: 0 for none, and when none is free.
    uint32_t intern(TerminalColor underline, const QByteArray &link);
    // Lines went away in bulk (the scrollback was erased): numbers may be free again.
    void linesDropped() { m_skipCollect = 0; }
    // The entry a cell's number names (an empty one for 0 and for numbers not given).
    const Entry &at(uint32_t id) const
    {
        static const Entry none;
        return id > 0 && id <= m_entries.size() ? m_entries[id - 1] : none;
    }

private:
    void collect();

    std::vector<Entry> m_entries; // number - 1
    std::vector<uint32_t> m_free;
    QHash<QByteArray, uint32_t> m_ids; // by key(entry)
    Collector m_collect;
    // A collection that freed nothing is not tried again for this many pairs, so a flood of new
    // links over a full scrollback does not walk it for each one.
    static constexpr int kCollectPause = 256;
    int m_skipCollect = 0;
};

} // namespace wendlark
