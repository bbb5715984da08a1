#include "views/terminal/BoxDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wendlark {

namespace {

enum Style : char { None = '0', Light = '1', Heavy = '2', Double = '3' };

// The arms of U+2500-U+254B and U+2550-U+257F, up, right, down and left; empty for the dashes and
// diagonals, which are drawn another way.
constexpr std::array<const char *, 0x80> kArms = {
    "0101", "0202", "1010", "2020", "",     "",     "",     "",     "", "", "", "", // 2500-250B
    "0110", "0210", "0120", "0220", "0011", "0012", "0021", "0022", // 250C-2513
    "1100", "1200", "2100", "2200", "1001", "1002", "2001", "2002", // 2514-251B
    "1110", "1210", "2110", "1120", "2120", "2210", "1220", "2220", // 251C-2523
    "1011", "1012", "2011", "1021", "2021", "2012", "1022", "2022", // 2524-252B
    "0111", "0112", "0211", "0212", "0121", "0122", "0221", "0222", // 252C-2533
    "1101", "1102", "1201", "1202", "2101", "2102", "2201", "2202", // 2534-253B
    "1111", "1112", "1211", "1212", "2111", "1121", "2121", "2112", // 253C-2543
    "2211", "1122", "1221", "2212", "1222", "2122", "2221", "2222", // 2544-254B
    "",     "",     "",     "", // 254C-254F
    "0303", "3030", "0310", "0130", "0330", "0013", "0031", "0033", // 2550-2557
    "1300", "3100", "3300", "1003", "3001", "3003", "1310", "3130", // 2558-255F
    "3330", "1013", "3031", "3033", "0313", "0131", "0333", "1303", // 2560-2567
    "3101", "3303", "1313", "3131", "3333", // 2568-256C
    "0110", "0011", "1001", "1100", // 256D-2570, rounded drawn square
    "",     "",     "", // 2571-2573
    "0001", "1000", "0100", "0010", "0002", "2000", "0200", "0020", // 2574-257B
    "0201", "1020", "0102", "2010", // 257C-257F
};

int strokeWidth(Style s, int light)
{
    return s == Heavy ? 2 * light : s == None ? 0 : light;
}

// Where a horizontal arm meets the vertical strokes at the centre of its cell. Rects are in
// (along, across) coordinates: x runs along the arm; vertical arms are transposed by the caller.
struct Junction {
    int along;
    int t;
    bool positive; // the arm runs from the junction to the far edge (right or down)

    int centre(int thickness) const
    {
        const int start = (along - thickness) / 2;
        return positive ? start : start + thickness;
    }
    // The perpendicular double line nearer to the arm's side, and the one beyond it.
    int nearLine() const { return positive ? (along - 3 * t) / 2 + 2 * t : (along - 3 * t) / 2 + t; }
    int outerLine() const { return positive ? (along - 3 * t) / 2 : (along - 3 * t) / 2 + 3 * t; }
    QRect span(int from, int y, int thickness) const
    {
        return positive ? QRect(from, y, along - from, thickness) : QRect(0, y, from, thickness);
    }
};

// `before` and `after` are the perpendicular arms on either side of this one (up and down for a
// horizontal arm); `opposite` is whether the arm continues through the cell.
void addArm(QList<QRect> &out, Style s, const Junction &j, int across, Style before, Style after,
            bool opposite)
{
    const int t = j.t;
    const int perpendicular = std::max(strokeWidth(before, t), strokeWidth(after, t));
    const bool anyDouble = before == Double || after == Double;
    if (s != Double) {
        const int w = strokeWidth(s, t);
        int from;
        if (!anyDouble)
            from = j.centre(perpendicular ? perpendicular : w);
        else if (opposite)
            from = j.centre(w); // a single line crossing a double one runs straight through
        else
            from = before == Double && after == Double ? j.nearLine() : j.outerLine();
        out.append(j.span(from, (across - w) / 2, w));
        return;
    }
    // A double arm is two lines; each turns into the perpendicular double line on its own side
    // (inner corner) or runs to the far one (outer corner).
    const int plain = j.centre(perpendicular ? perpendicular : t);
    const int first = (across - 3 * t) / 2;
    const int beforeFrom = before == Double ? j.nearLine() : after == Double ? j.outerLine() : plain;
    const int afterFrom = after == Double ? j.nearLine() : before == Double ? j.outerLine() : plain;
    out.append(j.span(beforeFrom, first, t));
    out.append(j.span(afterFrom, first + 2 * t, t));
}

QRect transposed(const QRect &r)
{
    return QRect(r.y(), r.x(), r.height(), r.width());
}

void addLines(QList<BoxPiece> &out, const char *arms, QSize cell, int light)
{
    const Style up = Style(arms[0]), right = Style(arms[1]), down = Style(arms[2]),
                left = Style(arms[3]);
    QList<QRect> rects;
    const int w = cell.width(), h = cell.height();
    if (right != None)
        addArm(rects, right, {w, light, true}, h, up, down, left != None);
    if (left != None)
        addArm(rects, left, {w, light, false}, h, up, down, right != None);
    const qsizetype horizontal = rects.size();
    if (down != None)
        addArm(rects, down, {h, light, true}, w, left, right, up != None);
    if (up != None)
        addArm(rects, up, {h, light, false}, w, left, right, down != None);
    for (qsizetype i = 0; i < rects.size(); ++i)
        out.append({i < horizontal ? rects[i] : transposed(rects[i])});
}

// Dashed lines: `count` dashes per cell, spaced evenly so the pattern runs on into the next cell.
void addDashes(QList<BoxPiece> &out, bool vertical, bool heavy, int count, QSize cell, int light)
{
    const int along = vertical ? cell.height() : cell.width();
    const int across = vertical ? cell.width() : cell.height();
    const int w = heavy ? 2 * light : light;
    for (int i = 0; i < count; ++i) {
        const int start = along * i / count, end = along * (i + 1) / count;
        const int gap = std::max(1, (end - start) / 3);
        QRect r(start + gap / 2, (across - w) / 2, std::max(1, end - start - gap), w);
        out.append({vertical ? transposed(r) : r});
    }
}

void addBlock(QList<BoxPiece> &out, char32_t c, QSize cell)
{
    const int w = cell.width(), h = cell.height();
    const auto x = [w](int eighths) { return int(std::lround(w * eighths / 8.0)); };
    const auto y = [h](int eighths) { return int(std::lround(h * eighths / 8.0)); };
    const auto fill = [&](int x0, int y0, int x1, int y1, int alpha = 255) {
        out.append({QRect(x0, y0, x1 - x0, y1 - y0), alpha});
    };
    if (c == 0x2580)
        fill(0, 0, w, y(4));
    else if (c <= 0x2588)
        fill(0, y(8 - int(c - 0x2580)), w, h); // lower eighths up to the full block
    else if (c <= 0x258F)
        fill(0, 0, x(8 - int(c - 0x2588)), h); // left eighths
    else if (c == 0x2590)
        fill(x(4), 0, w, h);
    else if (c <= 0x2593)
        fill(0, 0, w, h, 64 * int(c - 0x2590)); // shades
    else if (c == 0x2594)
        fill(0, 0, w, y(1));
    else if (c == 0x2595)
        fill(x(7), 0, w, h);
    else {
        // Quadrants: bits upper left, upper right, lower left, lower right.
        static constexpr std::array<int, 10> kQuadrants = {0b0010, 0b0001, 0b1000, 0b1011, 0b1001,
                                                           0b1110, 0b1101, 0b0100, 0b0110, 0b0111};
        const int q = kQuadrants[size_t(c - 0x2596)];
        if (q & 0b1000)
            fill(0, 0, x(4), y(4));
        if (q & 0b0100)
            fill(x(4), 0, w, y(4));
        if (q & 0b0010)
            fill(0, y(4), x(4), h);
        if (q & 0b0001)
            fill(x(4), y(4), w, h);
    }
}

} // namespace

int boxLightStroke(int cellHeight)
{
    return std::max(1, int(std::lround(cellHeight / 16.0)));
}

QList<BoxPiece> boxDrawingPieces(char32_t c, QSize cell, int light)
{
    QList<BoxPiece> pieces;
    if (!isBoxDrawing(c) || cell.isEmpty())
        return pieces;
    if (c >= 0x2580) {
        addBlock(pieces, c, cell);
        return pieces;
    }
    const size_t index = size_t(c - 0x2500);
    if (*kArms[index] != 0) {
        addLines(pieces, kArms[index], cell, light);
    } else if (c >= 0x2504 && c <= 0x250B) {
        const int k = int(c - 0x2504);
        addDashes(pieces, k % 4 >= 2, k % 2 == 1, k < 4 ? 3 : 4, cell, light);
    } else if (c >= 0x254C && c <= 0x254F) {
        const int k = int(c - 0x254C);
        addDashes(pieces, k >= 2, k % 2 == 1, 2, cell, light);
    }
    return pieces;
}

} // namespace wendlark
