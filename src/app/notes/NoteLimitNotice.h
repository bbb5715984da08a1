#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace wendlark {

// A short line over the bottom of the note editor that says why an edit was refused. It stays
// for shownMs after the latest refusal and then goes; it never takes the focus or a click.
class NoteLimitNotice : public QWidget {
    Q_OBJECT

public:
    static constexpr int shownMs = 4000;
    static constexpr int paddingX = 10;
    static constexpr int paddingY = 5;
    static constexpr qreal cornerRadius = 6;

    explicit NoteLimitNotice(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // Shows `text` (plain) and starts its time afresh.
    void showMessage(const QString &text);
    void setColors(const QColor &background, const QColor &border, const QColor &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_background;
    QColor m_border;
    QColor m_textColor;
    QTimer m_hideTimer;
};

} // namespace wendlark
