#include "relay/RelayAddress.h"

namespace wendlark {

QString trimmedRelayAddress(const QString &typed)
{
    const auto horizontal = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar::LineSeparator
            && c != QChar::ParagraphSeparator && c != u'\v' && c != u'\f';
    };
    qsizetype begin = 0;
    qsizetype end = typed.size();
    while (begin < end && horizontal(typed.at(begin)))
        ++begin;
    while (end > begin && horizontal(typed.at(end - 1)))
        --end;
    return typed.mid(begin, end - begin);
}

} // namespace wendlark
