/*
 * Registers the compiled-in icon resources once, on first lookup, and maps a symbol name to its
 * SVG resource path. paint() looks up an image keyed by symbol, colour and device-pixel size. On a
 * miss, render() scales the drawing to fit, centres it and recolours every drawn pixel. A missing
 * or invalid drawing caches a transparent image.
 */
#include "views/controls/LarkIcon.h"

#include "style/LarkType.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Q_INIT_RESOURCE declares a function of the global namespace, so it is called from here.
static void initIcons()
{
    Q_INIT_RESOURCE(icons);
}

namespace wendlark::LarkIcon {

namespace {

void ensureLoaded()
{
    // A function-local static is initialised exactly once, so the resource registration runs on
    // the first call only.
    static const bool loaded = [] {
        initIcons();
        return true;
    }();
    Q_UNUSED(loaded);
}

struct Key {
    QString symbol;
    QRgb color;
    int width;
    int height;
    // The defaulted equality compares all four fields, matching the fields that qHash combines.
    bool operator==(const Key &other) const = default;
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.symbol, key.color, key.width, key.height);
}

QImage render(const QString &symbol, const QColor &color, QSize pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString file = path(symbol);
    if (file.isEmpty())
        return image;
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return image;
    // Fitting keeps the aspect ratio: a 24x24 drawing in 32x20 pixels becomes 20x20, offset 6
    // pixels from the left.
    QSizeF drawn = QSizeF(renderer.defaultSize()).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    QRectF target((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2,
                  drawn.width(), drawn.height());
    QPainter p(&image);
    renderer.render(&p, target);
    // SourceIn keeps the drawing's alpha and replaces its colour, so antialiased edges keep their
    // coverage in the new colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

} // namespace

QString path(const QString &symbol)
{
    ensureLoaded();
    const QString candidate = QStringLiteral(":/icons/%1.svg").arg(symbol);
    return QFile::exists(candidate) ? candidate : QString();
}

bool exists(const QString &symbol)
{
    return !path(symbol).isEmpty();
}

qreal glyphSize(const QFont &font)
{
    // A symbol stands as tall as the font's capitals plus a little, as a text glyph would.
    return std::round(QFontMetricsF(font).capHeight() * 1.35);
}

QRectF trailingChevronRect(const QSizeF &row, qreal padding)
{
    // How much of its square the chevron's drawing spans across.
    constexpr qreal drawingWidth = 14.0 / 24.0;
    const qreal glyph = QFontInfo(LarkType::chevron()).pixelSize();
    // For example, a 12 px chevron font gives 12 / (14/24) = 20.57, which rounds to a square of
    // 21, and the right edge moves 4.5 px into the padding.
    const qreal square = std::round(glyph / drawingWidth);
    const qreal right = row.width() - padding + (square - glyph) / 2;
    return QRectF(std::round(right - square), std::round(row.height() / 2 - square / 2), square, square);
}

void paint(QPainter &painter, const QRectF &rect, const QString &symbol, const QColor &color)
{
    if (rect.isEmpty() || !color.isValid())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Each side has at least one device pixel; a 16x16 rect at ratio 2 is keyed and rendered at
    // 32x32.
    const QSize pixels(qMax(1, qRound(rect.width() * dpr)), qMax(1, qRound(rect.height() * dpr)));
    static QHash<Key, QImage> cache;
    const Key key{symbol, color.rgba(), pixels.width(), pixels.height()};
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        // Colours and sizes come from a small fixed set, but keep the cache bounded anyway.
        if (cache.size() > 512)
            cache.clear();
        QImage image = render(symbol, color, pixels);
        // The ratio tag makes drawImage place the image at the rect's logical size.
        image.setDevicePixelRatio(dpr);
        found = cache.insert(key, image);
    }
    painter.drawImage(rect.topLeft(), *found);
}

} // namespace wendlark::LarkIcon
