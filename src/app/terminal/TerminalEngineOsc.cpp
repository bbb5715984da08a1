// TerminalEngine: operating system commands the engine itself answers: the working directory
// and the colours a program asks about or sets.
#include "terminal/TerminalEngine.h"

namespace wendlark {

namespace {

// "rgb:RR/GG/BB" (1-4 hex digits a channel) or "#RRGGBB"; false for anything else.
bool parseColor(const QByteArray &spec, TerminalRgb &out)
{
    if (spec.startsWith('#') && spec.size() == 7) {
        bool ok = false;
        const uint32_t v = spec.mid(1).toUInt(&ok, 16);
        out = TerminalRgb::fromHex(v);
        return ok;
    }
    if (!spec.startsWith("rgb:"))
        return false;
    const QList<QByteArray> fields = spec.mid(4).split('/');
    if (fields.size() != 3)
        return false;
    uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const QByteArray &p = fields[i];
        bool ok = false;
        const uint32_t v = p.toUInt(&ok, 16);
        if (!ok || p.isEmpty() || p.size() > 4)
            return false;
        const uint32_t max = (1u << (4 * p.size())) - 1;
        channels[i] = uint8_t((v * 255 + max / 2) / max);
    }
    out = {channels[0], channels[1], channels[2]};
    return true;
}

} // namespace

void TerminalEngine::osc(int command, const QByteArray &payload)
{
    switch (command) {
    case 4: paletteCommand(payload); break;
    case 7:
        m_directory = QString::fromUtf8(payload);
        emit directoryChanged(m_directory);
        break;
    case 10:
    case 11:
    case 12: {
        // Each following value goes to the next of the three, as xterm reads them.
        int slot = command;
        for (const QByteArray &value : payload.split(';')) {
            if (slot > 12)
                break;
            const TerminalRgb current = slot == 11 ? m_colors.background() : m_colors.foreground();
            if (value == "?")
                replyWithColor("\x1b]" + QByteArray::number(slot), current);
            else if (slot != 12) // the cursor is drawn in the text colour
                setProgramColor(slot == 10 ? kForegroundSlot : kBackgroundSlot, value);
            ++slot;
        }
        break;
    }
    case 104: {
        size_t erased = 0;
        if (payload.isEmpty()) {
            erased = std::erase_if(m_programColors, [](const auto &c) { return c.first < 256; });
        } else {
            for (const QByteArray &index : payload.split(';'))
                erased += m_programColors.erase(index.toInt());
        }
        if (erased)
            applyColors();
        break;
    }
    case 110:
    case 111:
        if (m_programColors.erase(command == 110 ? kForegroundSlot : kBackgroundSlot))
            applyColors();
        break;
    case 52: clipboardCommand(payload); break;
    default: break;
    }
}

// OSC 52 "<targets>;<base64>": the text goes on the clipboard. A query ("?") is never answered,
// so a program cannot read what the user copied; nor is an empty or oversized one acted on.
void TerminalEngine::clipboardCommand(const QByteArray &payload)
{
    const qsizetype separator = payload.indexOf(';');
    if (separator < 0)
        return;
    const QByteArray data = payload.mid(separator + 1);
    if (data.isEmpty() || data == "?" || data.size() > kMaxClipboardBytes / 3 * 4 + 4)
        return;
    const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxClipboardBytes)
        return;
    emit clipboardTextSet(QString::fromUtf8(decoded.decoded));
}

// OSC 4: pairs of an index and a colour or "?".
void TerminalEngine::paletteCommand(const QByteArray &payload)
{
    const QList<QByteArray> fields = payload.split(';');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        bool ok = false;
        const int index = fields[i].toInt(&ok);
        if (!ok || index < 0 || index > 255)
            continue;
        if (fields[i + 1] == "?")
            replyWithColor("\x1b]4;" + fields[i], m_colors.indexed(index));
        else
            setProgramColor(index, fields[i + 1]);
    }
}

void TerminalEngine::setProgramColor(int slot, const QByteArray &spec)
{
    TerminalRgb color;
    if (!parseColor(spec, color))
        return;
    m_programColors[slot] = color;
    applyColors();
}

void TerminalEngine::applyColors()
{
    m_colors = m_appColors;
    TerminalRgb fg = m_colors.foreground();
    TerminalRgb bg = m_colors.background();
    for (const auto &[slot, color] : m_programColors) {
        if (slot < 256)
            m_colors.setIndexed(slot, color);
        else
            (slot == kForegroundSlot ? fg : bg) = color;
    }
    m_colors.setDefaults(fg, bg);
    active().markAllDamaged();
    emit colorsChanged();
}

// Programs such as editors ask for the text and background colours to pick a light or dark scheme.
void TerminalEngine::replyWithColor(const QByteArray &prefix, TerminalRgb c)
{
    auto channel = [](int value) { return QByteArray::number(value * 257, 16).rightJustified(4, '0'); };
    const QByteArray reply = prefix + ";rgb:" + channel(c.red) + '/' + channel(c.green) + '/'
                           + channel(c.blue) + "\x1b\\";
    output(reply.constData(), size_t(reply.size()));
}

} // namespace wendlark
