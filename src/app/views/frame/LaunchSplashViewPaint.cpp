/*
 * Paints the splash by building each frame in an offscreen layer. First comes a cached backdrop: a
 * blurred drop shadow, the dark canvas, a grid and two glows. Then, clipped to the canvas, the
 * logo, the product name and the card, with its growing rule and typed line. The layer is drawn
 * onto the window at the frame's opacity. The backdrop and the rendered logo are cached and
 * rebuilt only when the device pixel ratio changes.
 */
#include "views/frame/LaunchSplashView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace wendlark {

namespace {

// The canvas's drop shadow: black at 0.3, blur radius 32, 16 points down.
constexpr qreal shadowRadius = 32;
constexpr qreal shadowDrop = 16;
constexpr qreal shadowOpacity = 0.3;
// The shadow is blurred at a quarter of the size and drawn scaled up, which softens it further.
constexpr qreal shadowScale = 0.25;

// One pass of a box blur of the alpha channel along rows (or columns).
void boxBlurAlpha(std::vector<int> &alpha, int width, int height, int radius, bool rows)
{
    // Rows and columns swap their roles, so one routine serves both passes.
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    // The line is copied first, so each sum reads unblurred values while the results are written
    // back in place.
    std::vector<int> line(length);
    for (int i = 0; i < lines; ++i) {
        auto at = [&](int j) -> int & { return rows ? alpha[i * width + j] : alpha[j * width + i]; };
        for (int j = 0; j < length; ++j)
            line[j] = at(j);
        int sum = 0;
        // This primes the window for position 0. Indices beyond the ends are clamped, which
        // repeats the edge pixel: with radius 4, indices −4 to −1 all read line[0].
        for (int k = -radius; k <= radius; ++k)
            sum += line[std::clamp(k, 0, length - 1)];
        for (int j = 0; j < length; ++j) {
            // Integer division truncates, so the blur can only lose a little alpha, never add any.
            at(j) = sum / (2 * radius + 1);
            // The window slides by one: it adds the sample entering on the right and drops the one
            // leaving on the left, both clamped to the line.
            sum += line[std::min(j + radius + 1, length - 1)];
            sum -= line[std::max(j - radius, 0)];
        }
    }
}

// A soft shadow of a rounded rectangle of `size`, `pad` larger on every side.
QImage blurredShadow(QSizeF size, qreal cornerRadius, qreal pad)
{
    // With the 600 by 400 canvas and a pad of 48, this is 696 by 496 scaled by a quarter, or 174
    // by 124 pixels.
    const QSize small = ((size + QSizeF(2 * pad, 2 * pad)) * shadowScale).toSize();
    QImage mask(small, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // The rounded rectangle is drawn in full-size coordinates and scaled down onto the small
        // mask.
        p.scale(shadowScale, shadowScale);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, shadowOpacity));
        p.drawRoundedRect(QRectF(QPointF(pad, pad), size), cornerRadius, cornerRadius);
    }
    const int w = mask.width();
    const int h = mask.height();
    // Only alpha is blurred. The mask holds premultiplied black, so its colour channels stay 0 and
    // qRgba(0, 0, 0, a) is still valid premultiplied data.
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(row[x]);
    }
    // Three box passes come close to a Gaussian of sigma about radius / 2.
    const int radius = std::max(1, int(std::lround(shadowRadius / 2 * shadowScale)));
    // The radius is 32 / 2 × 0.25 = 4 pixels on the small mask. Each pass blurs the rows, then the
    // columns.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(alpha, w, h, radius, true);
        boxBlurAlpha(alpha, w, h, radius, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgba(0, 0, 0, alpha[size_t(y) * w + x]);
    }
    return mask;
}

// A glow: a circle filled with a radial gradient from the colour at 0.3 to nothing, then blurred;
// drawn as one wider gradient that falls off the way the blurred circle does.
void paintGlow(QPainter &p, QPointF centre, qreal endRadius, qreal blur, const QColor &color)
{
    // This keeps the glow's hue but replaces its alpha with the given stop value.
    auto at = [&](qreal alpha) {
        QColor c = color;
        c.setAlphaF(float(alpha));
        return c;
    };
    // The gradient reaches past the circle by the blur width; the purple glow, for example, spans
    // 150 + 60 = 210.
    const qreal radius = endRadius + blur;
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, at(0.26));
    gradient.setColorAt(0.3, at(0.2));
    gradient.setColorAt(0.6, at(0.09));
    gradient.setColorAt(0.85, at(0.025));
    gradient.setColorAt(1, at(0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, radius, radius);
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

void LaunchSplashView::paintEvent(QPaintEvent *)
{
    // Nothing is painted before the first tick or once the frame has faded out.
    if (m_frame.opacity <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    const Layout l = layout();

    // The splash fades as one layer, so overlapping parts do not show through each other.
    QImage layer((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    // The layer holds device pixels, and its pixel ratio lets the code draw in logical
    // coordinates.
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                         | QPainter::TextAntialiasing);
        // The backdrop goes on unclipped so the shadow outside the canvas shows. Only the
        // foreground is clipped to the rounded canvas.
        p.drawImage(QPointF(0, 0), backdrop(l, dpr));
        p.setClipPath(roundedRect(l.canvas, canvasRadius));
        paintForeground(p, l);
    }
    QPainter painter(this);
    // Opacity is applied to the finished layer in one go.
    painter.setOpacity(m_frame.opacity);
    painter.drawImage(QPointF(0, 0), layer);
}

const QImage &LaunchSplashView::backdrop(const Layout &l, qreal dpr)
{
    // The size is fixed, so a matching pixel ratio is enough to reuse the cache.
    if (!m_backdrop.isNull() && m_backdrop.devicePixelRatio() == dpr)
        return m_backdrop;
    m_backdrop = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_backdrop.setDevicePixelRatio(dpr);
    m_backdrop.fill(Qt::transparent);

    QPainter p(&m_backdrop);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    // The pad of 48 around the canvas leaves room for the blur to fade out before the image edge.
    const qreal pad = shadowRadius * 1.5;
    const QImage shadow = blurredShadow(l.canvas.size(), canvasRadius, pad);
    // The small shadow is stretched back over the padded canvas, 16 down, which adds the extra
    // softening.
    p.drawImage(l.canvas.adjusted(-pad, -pad + shadowDrop, pad, pad + shadowDrop), shadow);

    const QPainterPath canvas = roundedRect(l.canvas, canvasRadius);
    p.setClipPath(canvas);
    p.fillPath(canvas, splashBg());

    // Four columns and three rows; each cell draws its left and top edge.
    p.setOpacity(0.5);
    p.setPen(QPen(gridLine(), 1));
    // Cells are 150 by about 133.3. The 0.5 offset centres each 1-pixel line on a pixel row or
    // column. The clip cuts the lines at the rounded corners.
    const qreal cellWidth = l.canvas.width() / 4;
    const qreal cellHeight = l.canvas.height() / 3;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QPointF corner(l.canvas.left() + column * cellWidth + 0.5,
                                 l.canvas.top() + row * cellHeight + 0.5);
            p.drawLine(corner, corner + QPointF(0, cellHeight));
            p.drawLine(corner, corner + QPointF(cellWidth, 0));
        }
    }

    // The glows are painted at half strength over the grid.
    p.setOpacity(0.5);
    // The two glows sit near the canvas's top-left and bottom-right corners, with spans of 210 and
    // 175.
    paintGlow(p, l.canvas.topLeft() + QPointF(60, 80), 150, 60, brandPurple());
    paintGlow(p, l.canvas.topLeft() + QPointF(540, 340), 125, 50, brandGreen());
    return m_backdrop;
}

const QImage &LaunchSplashView::logoImage(qreal dpr)
{
    // A logo that failed to load stays null and is never retried. A logo that loaded is rendered
    // again when the pixel ratio changes.
    if (m_logoLoaded && (m_logo.isNull() || m_logo.devicePixelRatio() == dpr))
        return m_logo;
    m_logoLoaded = true;
    m_logo = QImage();
    QSvgRenderer renderer(m_options.logoPath);
    if (!renderer.isValid())
        return m_logo;
    QSizeF fitted = renderer.defaultSize();
    // The logo is fitted inside 100 by 100, keeping its aspect; an SVG of 200 by 100, for example,
    // becomes 100 by 50.
    fitted.scale(logoSize, logoSize, Qt::KeepAspectRatio);
    // The image is sized in device pixels but rendered into the logical fitted rectangle, so it
    // stays sharp.
    m_logo = QImage((fitted * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_logo.setDevicePixelRatio(dpr);
    m_logo.fill(Qt::transparent);
    QPainter p(&m_logo);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(), fitted));
    return m_logo;
}

void LaunchSplashView::paintForeground(QPainter &painter, const Layout &l)
{
    // The painter's device here is the layer, so this reads the layer's pixel ratio.
    const QImage &logo = logoImage(painter.device()->devicePixelRatioF());
    if (!logo.isNull() && m_frame.logoOpacity > 0) {
        const QSizeF size = logo.deviceIndependentSize();
        // The logo is scaled about the centre of its slot.
        QRectF target(QPointF(), size * m_frame.logoScale);
        target.moveCenter(l.logo.center());
        painter.save();
        painter.setOpacity(m_frame.logoOpacity);
        painter.drawImage(target, logo);
        painter.restore();
    }

    if (m_frame.brandOpacity > 0) {
        painter.save();
        painter.setOpacity(m_frame.brandOpacity);
        painter.setFont(brandFont());
        painter.setPen(Qt::white);
        // The name is shifted down by the frame's brandDrop.
        painter.drawText(l.brand.translated(0, m_frame.brandDrop), Qt::AlignCenter,
                         QStringLiteral("Wendlark"));
        painter.restore();
    }

    if (m_frame.cardOpacity > 0)
        paintCard(painter, l);
}

void LaunchSplashView::paintCard(QPainter &painter, const Layout &l) const
{
    painter.save();
    // The whole card, including its rule, line and cursor, moves down by cardDrop; the matching
    // restore at the end undoes this.
    painter.translate(0, m_frame.cardDrop);
    const qreal opacity = m_frame.cardOpacity;

    // The frosted glass, approximated by a translucent fill lighter at the top.
    const QPainterPath card = roundedRect(l.card, cardRadius);
    // The card's opacity carries through to the rule and the text drawn after it.
    painter.setOpacity(opacity);
    QLinearGradient glass(l.card.topLeft(), l.card.bottomLeft());
    glass.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.10f));
    glass.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.05f));
    painter.fillPath(card, glass);
    painter.setPen(QPen(cardBorder(), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card);

    // The rule grows from its left end; its gradient is scaled with it.
    if (m_frame.ruleScale > 0) {
        painter.save();
        painter.translate(l.rule.topLeft());
        // The gradient is defined across the full width in unscaled coordinates. At ruleScale 0.5,
        // for example, the whole purple-pink-green run fits in half the width.
        painter.scale(m_frame.ruleScale, 1);
        QLinearGradient colours(0, 0, l.rule.width(), 0);
        colours.setColorAt(0, brandPurple());
        colours.setColorAt(0.5, brandPink());
        colours.setColorAt(1, brandGreen());
        painter.fillPath(roundedRect(QRectF(QPointF(), l.rule.size()), 0.5), colours);
        painter.restore();
    }

    // Only the first subtitleCharacters characters of the subtitle are shown.
    const QString typed = SplashTimeline::typedPrefix(m_options.subtitle, m_frame.subtitleCharacters);
    const QFont font = subtitleFont();
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.8f));
    painter.drawText(l.subtitleRow, Qt::AlignLeft | Qt::AlignVCenter, typed);

    if (m_frame.cursorShown && m_frame.cursorOpacity > 0) {
        // The cursor's left edge sits right after the advance of the typed text.
        const qreal x = l.subtitleRow.left() + QFontMetricsF(font).horizontalAdvance(typed);
        const QRectF cursor(x, l.subtitleRow.center().y() - subCursorHeight / 2, subCursorWidth,
                            subCursorHeight);
        // The cursor's opacity is multiplied by the card's, so it fades together with the card.
        painter.setOpacity(opacity * m_frame.cursorOpacity);
        painter.fillRect(cursor, Qt::white);
    }
    painter.restore();
}

} // namespace wendlark
