#include "help/CmdEntry.h"

namespace wendlark {

CmdEntry CmdEntry::make(const QString &cmd, const QString &args, const QString &desc)
{
    return CmdEntry{QUuid::createUuid(), cmd, args, desc};
}

QString CmdEntry::commandText() const
{
    return args.isEmpty() ? cmd : cmd + QLatin1Char(' ') + args;
}

QString CmdEntry::typedText() const
{
    const QString shown = commandText();
    QString typed;
    typed.reserve(shown.size());
    // Control characters (C0, DEL and C1) are all single UTF-16 units, so a unit-wise pass keeps
    // every surrogate pair whole.
    for (const QChar c : shown) {
        if (c.category() != QChar::Other_Control)
            typed.append(c);
    }
    return typed;
}

} // namespace wendlark
