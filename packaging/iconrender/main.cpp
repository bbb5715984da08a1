// Renders the application's drawing into the square PNG of one size that a desktop's icon theme
// holds, at build time, so the PNGs never drift from the drawing they come from.
//
//   wendlark-icon-render DRAWING.svg SIZE OUTPUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: wendlark-icon-render DRAWING.svg SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    // A build machine may have no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    bool sizeOk = false;
    const int size = QByteArray(argv[2]).toInt(&sizeOk);
    QSvgRenderer drawing(QString::fromLocal8Bit(argv[1]));
    if (!sizeOk || size <= 0 || !drawing.isValid()) {
        std::fprintf(stderr, "wendlark-icon-render: cannot render %s at %s\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawing.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "wendlark-icon-render: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
