#pragma once

#include <QImage>
#include <QWidget>

namespace wendlark {

// A QR code drawn at a fixed size without smoothing, so its modules stay sharp squares at any
// scale a reader's camera sees.
class QrCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 84;

    explicit QrCodeView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace wendlark
