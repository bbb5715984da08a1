#include "base/LogText.h"

namespace wendlark {

QString loggableText(QStringView text, qsizetype maxCharacters)
{
    QString shown;
    shown.reserve(std::min(text.size(), maxCharacters) + 1);
    qsizetype taken = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (taken == maxCharacters)
            return shown + u'…';
        const QChar c = text[i];
        const char16_t unit = c.unicode();
        // C0, DEL and C1 controls: each can start an escape sequence or a line in a terminal.
        if (unit < 0x20 || (unit >= 0x7f && unit < 0xa0))
            shown += QStringLiteral("\\x%1").arg(unsigned(unit), 2, 16, QLatin1Char('0'));
        else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            shown += text.mid(i++, 2);
        else if (c.isSurrogate())
            shown += QChar::ReplacementCharacter;
        else
            shown += c;
        ++taken;
    }
    return shown;
}

} // namespace wendlark
