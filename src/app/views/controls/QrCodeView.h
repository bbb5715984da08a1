#pragma once

#include <QImage>
#include <QWidget>

namespace wendlark {

// A QR code drawn in a fixed square without smoothing, each module a whole number of pixels (the
// most that fit), so its modules stay sharp and even squares a reader's camera can tell apart; a
// long link needs a larger square than a short address.
class QrCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 84;

    explicit QrCodeView(QWidget *parent = nullptr) : QrCodeView(side, parent) {}
    QrCodeView(int squareSide, QWidget *parent);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace wendlark
