#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <cmath>
#include <cstdlib>

namespace wendlark::test {

// The colour that most pixels of `area` of `image` have (the whole image when `area` is empty):
// what a screenshot shows as its background.
inline QColor mostCommonColor(const QImage &image, QRect area = QRect())
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    area = area.isEmpty() ? rgb.rect() : area.intersected(rgb.rect());
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int count = ++counts[rgb.pixel(x, y)];
            if (count > bestCount) {
                bestCount = count;
                best = rgb.pixel(x, y);
            }
        }
    }
    return QColor(best);
}

// Whether two colours differ by at most `tolerance` in each of red, green and blue (rounding in
// blending and in the screen's depth).
inline bool nearColor(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// `top` drawn over the opaque `under`, as a translucent fill shows over what lies behind it.
inline QColor over(const QColor &top, const QColor &under)
{
    const double a = top.alphaF();
    const auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1.0 - a))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()),
                  mix(top.blue(), under.blue()));
}

// How many pixels of `image` are within `tolerance` of `color`.
inline int pixelsNear(const QImage &image, const QColor &color, int tolerance = 2)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            count += nearColor(QColor(rgb.pixel(x, y)), color, tolerance);
    }
    return count;
}

// How many pixels of `area` differ between two images (none where either is null): what changed
// on a screen between two screenshots.
inline int changedPixels(const QImage &before, const QImage &after, const QRect &area)
{
    const QImage then = before.convertToFormat(QImage::Format_RGB32);
    const QImage now = after.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area.intersected(then.rect()).intersected(now.rect());
    int changed = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(then.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(now.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            changed += a[x] != b[x] ? 1 : 0;
    }
    return changed;
}

} // namespace wendlark::test
