#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QWidget>

namespace wendlark {

// One row of the shortcuts list: the key chip centred in a slot at least 88 wide, then the action.
// The chip is always one line at its natural width: the action wraps beside it, or goes under it
// when the chip leaves it too little room, and a word wider than its line is elided. Only a row
// narrower than the chip itself sets the chip's text a little smaller, never on two lines.
class ShortcutRow : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal minSlotWidth = 88;
    static constexpr qreal chipPaddingX = 8;
    static constexpr qreal chipPaddingY = 4;
    static constexpr qreal spacing = 8;
    // Less room than this beside the chip puts the action under it.
    static constexpr qreal minActionWidth = 64;
    static constexpr qreal stackedGap = 4;

    struct Colors {
        QColor muted;
        QColor chipText;
        QColor chipFill;
    };

    ShortcutRow(const QString &key, const QString &action, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString &key);
    QString action() const { return m_action; }
    void setColors(const Colors &colors);

    // Where the chip and the action text lie at the row's width now.
    QRectF chipRect() const { return layoutAt(width()).chip; }
    QRectF actionRect() const { return layoutAt(width()).action; }
    // The action's lines as drawn.
    QStringList actionLines() const { return layoutAt(width()).actionLines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout {
        QFont keyFont;
        QRectF chip;
        QStringList actionLines;
        QRectF action;
        qreal height = 0;
    };
    Layout layoutAt(qreal width) const;

    QString m_key;
    QString m_action;
    Colors m_colors;
};

} // namespace wendlark
