#pragma once

#include <QObject>

class QVariantAnimation;
class QWidget;

namespace wendlark {

// A control's hover highlight: the hover flag, and a strength from 0 to 1 that eases after it
// (ease-out over `durationMs`), repainting the owner as it moves.
class HoverAnimation : public QObject {
    Q_OBJECT

public:
    HoverAnimation(QWidget *owner, int durationMs);

    bool isHovered() const { return m_hovered; }
    qreal value() const { return m_value; }
    void setHovered(bool hovered);

private:
    QWidget *m_owner;
    QVariantAnimation *m_animation;
    bool m_hovered = false;
    qreal m_value = 0;
};

} // namespace wendlark
