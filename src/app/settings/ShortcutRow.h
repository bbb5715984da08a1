#pragma once

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QWidget>

namespace wendlark {

// One row of the shortcuts list: the key chip centred in a slot at least 88 wide, then the action.
// The chip keeps its natural size (it never shrinks or wraps) and the action wraps beside it; the
// one exception is a chip wider than the row leaves room for, which breaks at its spaces rather
// than being cut off. Both stay aligned to the row's top.
class ShortcutRow : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal minSlotWidth = 88;
    static constexpr qreal chipPaddingX = 8;
    static constexpr qreal chipPaddingY = 4;
    static constexpr qreal spacing = 8;
    // What a broken chip leaves for the action text at the least.
    static constexpr qreal minActionWidth = 64;

    struct Colors {
        QColor muted;
        QColor chipText;
        QColor chipFill;
    };

    ShortcutRow(const QString &key, const QString &action, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    QString action() const { return m_action; }
    void setColors(const Colors &colors);

    // Where the chip and the action text lie at the row's width now.
    QRectF chipRect() const { return layoutAt(width()).chip; }
    QRectF actionRect() const { return layoutAt(width()).action; }
    QStringList chipLines() const { return layoutAt(width()).keyLines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout {
        QStringList keyLines;
        QRectF chip;
        QRectF action;
        qreal height = 0;
    };
    Layout layoutAt(qreal width) const;

    QString m_key;
    QString m_action;
    Colors m_colors;
};

} // namespace wendlark
