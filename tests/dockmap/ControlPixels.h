#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace wendlark::test {

// What a hand-drawn control puts on screen, read back from its own drawing: rendered alone onto a
// transparent image, so a pixel's alpha is how much of it the control covers.
inline QImage drawnAlone(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Coverage summed down a column (rows y0 to y1 inclusive), in pixels.
inline double columnCover(const QImage &image, int x, int y0, int y1)
{
    double sum = 0;
    for (int y = y0; y <= y1; ++y)
        sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

// Coverage summed along a row, in pixels.
inline double rowCover(const QImage &image, int y, int x0, int x1)
{
    double sum = 0;
    for (int x = x0; x <= x1; ++x)
        sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

// The middle of what is drawn along a row, weighted by coverage, in the image's coordinates.
inline double drawnMiddle(const QImage &image, int y)
{
    double weighted = 0;
    double total = 0;
    for (int x = 0; x < image.width(); ++x) {
        const double a = qAlpha(image.pixel(x, y)) / 255.0;
        weighted += a * (x + 0.5);
        total += a;
    }
    return total > 0 ? weighted / total : -1;
}

// The colour of a pixel with its coverage taken out.
inline QColor opaqueColour(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Rough colour equality, for antialiased pixels whose colour channels lose a little precision.
inline bool sameHue(const QColor &a, const QColor &b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// How a control shows focus and hover.
enum class Ring { none, hover, focus };

// The ring's coverage where it crosses a column: its line width times its colour's opacity, which
// tells the focus ring (1.5 at full opacity) from the hover ring (1 at 0.55) and from no ring.
inline Ring ringFromCover(double cover)
{
    if (cover < 0.2)
        return Ring::none;
    return cover < 1.0 ? Ring::hover : Ring::focus;
}

} // namespace wendlark::test

Q_DECLARE_METATYPE(wendlark::test::Ring)
