#include "style/HexColor.h"

#include <algorithm>
#include <cmath>

namespace wendlark {

namespace {

// Blanks that separate words on a line: every Unicode space separator and the tab.
bool isLineBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The accepted forms of an unsigned base-16 integer text: an optional sign, then at least one
// digit. A minus sign is accepted only for the value 0, since the number is unsigned.
std::optional<quint32> parseUnsignedHex(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QColor> colorFromHex(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLineBlank(text.at(begin)))
        ++begin;
    while (end > begin && isLineBlank(text.at(end - 1)))
        --end;
    QStringView digits = QStringView(text).sliced(begin, end - begin);
    if (digits.startsWith(u'#'))
        digits = digits.sliced(1);

    // Counting UTF-16 units instead of user-perceived characters gives the same verdict: any text
    // where the two counts differ holds a character that is neither a sign nor a hex digit.
    if (digits.size() != 6)
        return std::nullopt;
    const std::optional<quint32> value = parseUnsignedHex(digits);
    if (!value)
        return std::nullopt;
    return QColor(int((*value >> 16) & 0xff), int((*value >> 8) & 0xff), int(*value & 0xff));
}

QString hexString(const QColor &color)
{
    if (!color.isValid())
        return {};
    // redF() and friends convert any other colour model to RGB and keep an extended-range colour's
    // components outside 0..1; each is clamped, so the text is always two digits a component.
    const auto byte = [](float component) {
        return int(std::clamp(std::lround(double(component) * 255.0), 0L, 255L));
    };
    return QString::asprintf("#%02x%02x%02x", byte(color.redF()), byte(color.greenF()),
                             byte(color.blueF()));
}

} // namespace wendlark
