/*
 * Tells whether the session runs sway, and writes the sway line that binds a hot-key chord to the
 * toggle command.
 */
#include "platform/CompositorBinding.h"

#include "platform/X11Support.h"

namespace wendlark::CompositorBinding {

bool isSway()
{
    return !qEnvironmentVariable("SWAYSOCK").isEmpty();
}

QString swayLine(const HotKey::Chord &chord)
{
    const char *name = XKeysymToString(chord.keysym);
    if (!name)
        return QString();
    QStringList parts;
    // Modifiers join in a fixed order, Mod4, Ctrl, Mod1, Shift, then the key name, so Ctrl with
    // grave gives "Ctrl+grave".
    if (chord.modifiers & HotKey::mod4Mask)
        parts << QStringLiteral("Mod4");
    if (chord.modifiers & HotKey::controlMask)
        parts << QStringLiteral("Ctrl");
    if (chord.modifiers & HotKey::mod1Mask)
        parts << QStringLiteral("Mod1");
    if (chord.modifiers & HotKey::shiftMask)
        parts << QStringLiteral("Shift");
    parts << QString::fromLatin1(name);
    return QStringLiteral("bindsym %1 exec %2").arg(parts.join(u'+'), QLatin1String(toggleCommand));
}

} // namespace wendlark::CompositorBinding
