/*
 * Copies a chunk byte by byte and replaces each whole CSI sequence whose final is m and whose
 * parameter text is one of four dark-background forms with its light-background form. Every other
 * byte and sequence is copied as it stands.
 */
#include "terminal/LightAppearanceRewrite.h"

namespace wendlark {

QByteArray rewriteDarkColorsForLight(const QByteArray &chunk, Appearance appearance)
{
    if (appearance != Appearance::light)
        return chunk;
    const qsizetype n = chunk.size();
    const char *data = chunk.constData();
    QByteArray out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        if (data[i] != '\x1b' || i + 1 >= n || data[i + 1] != '[') {
            out.append(data[i++]);
            continue;
        }
        qsizetype j = i + 2;
        // Parameters are digits and semicolons. The first other byte is taken as the final, so ESC
        // [ ? 25 h ends at '?' and is copied unchanged.
        while (j < n && ((data[j] >= '0' && data[j] <= '9') || data[j] == ';'))
            ++j;
        // A CSI still open at the chunk's end is copied raw, and the scan stops there.
        if (j == n) {
            out.append(data + i, n - i);
            break;
        }
        const QByteArrayView params(data + i + 2, j - i - 2);
        if (data[j] == 'm' && (params == "37" || params == "97"))
            out.append("\x1b[30m");
        else if (data[j] == 'm' && (params == "48;5;0" || params == "48;5;8"))
            out.append("\x1b[48;5;7m");
        else
            out.append(data + i, j + 1 - i);
        i = j + 1;
    }
    return out;
}

} // namespace wendlark
