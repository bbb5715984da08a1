/*
 * Gives small numbers to the rare cell attributes, an underline colour and a hyperlink, so a cell
 * can carry them in ten spare bits. intern looks up a pair by a text key and returns its existing
 * number, or hands out a freed or new one. Once all kMaxExtras numbers are taken, collect asks the
 * m_collect callback which numbers cells still hold and frees the rest. If collecting frees
 * nothing, the next kCollectPause full requests get 0 without trying again.
 */
#include "terminal/TerminalCellExtras.h"

namespace wendlark {

namespace {

QByteArray keyOf(TerminalColor underline, const QByteArray &link)
{
    // The key holds the colour's kind and value without the cell's bits: index 3 gives "1000003 "
    // followed by the link.
    const uint32_t colour = uint32_t(underline.kind()) << 24 | underline.rgbValue();
    return QByteArray::number(colour, 16) + ' ' + link;
}

} // namespace

uint32_t TerminalCellExtras::intern(TerminalColor underline, const QByteArray &link)
{
    underline = underline.plain();
    if (underline.isDefault() && link.isEmpty())
        return 0;
    // A link longer than kMaxLinkBytes is dropped, leaving the underline colour alone. If nothing
    // remains, the cell gets 0.
    const QByteArray kept = link.size() > kMaxLinkBytes ? QByteArray() : link;
    if (underline.isDefault() && kept.isEmpty())
        return 0;
    const QByteArray key = keyOf(underline, kept);
    if (const auto it = m_ids.constFind(key); it != m_ids.constEnd())
        return *it;
    if (m_free.empty() && m_entries.size() >= TerminalCell::kMaxExtras) {
        if (m_skipCollect > 0) {
            --m_skipCollect;
            return 0;
        }
        collect();
        if (m_free.empty())
            m_skipCollect = kCollectPause;
    }
    uint32_t id;
    if (!m_free.empty()) {
        id = m_free.back();
        m_free.pop_back();
        // Numbers start at 1, so entry id-1 belongs to number id.
        m_entries[id - 1] = {underline, kept};
    } else if (m_entries.size() < TerminalCell::kMaxExtras) {
        m_entries.push_back({underline, kept});
        id = uint32_t(m_entries.size());
    } else {
        return 0;
    }
    m_ids.insert(key, id);
    return id;
}

// Numbers no cell holds any more are given again. Rare: only once all are taken.
void TerminalCellExtras::collect()
{
    if (!m_collect)
        return;
    // Indexed by number, with slot 0 standing for none; numbers the callback reports beyond the
    // table are ignored.
    std::vector<bool> used(m_entries.size() + 1, false);
    m_collect([&used](uint32_t id) {
        if (id < used.size())
            used[id] = true;
    });
    m_free.clear();
    // Walking down leaves the lowest free number at the back, so it is handed out first.
    for (uint32_t id = uint32_t(m_entries.size()); id >= 1; --id) {
        if (used[id])
            continue;
        Entry &e = m_entries[id - 1];
        m_ids.remove(keyOf(e.underline, e.link));
        e = Entry();
        m_free.push_back(id);
    }
}

} // namespace wendlark
