#pragma once

#include "style/SpringCurve.h"
#include "style/TimingCurve.h"

#include <QObject>

class QAbstractAnimation;
class QVariantAnimation;

namespace wendlark {

// A value between 0 and 1 that the notes views draw with: how far a panel is unfolded, how far
// a card shows its hover. Whatever it stands for changes at once; this is only how the drawing
// follows. A move turns round from where the value stands, never finishing the last move first.
class NotesMotion : public QObject {
    Q_OBJECT

public:
    // Folds spring; hover looks ease out quickly. With reduced motion both only fade, linearly,
    // as the rest of the app does.
    static constexpr SpringCurve foldSpring{0.35, 0.78};
    static constexpr int hoverEaseMs = TimingCurve::hoverFadeMs;
    static constexpr int reducedMotionFadeMs = TimingCurve::hoverFadeMs;
    static int foldSpringMs();

    enum class Curve { spring, easeOut, linear };

    explicit NotesMotion(qreal value, QObject *parent = nullptr);

    // Where the drawing stands now; a spring passes its target a little before it settles.
    qreal value() const { return m_value; }
    qreal target() const { return m_target; }
    bool isRunning() const;
    // The clock of the move under way: it runs from 0 to the move's length in milliseconds.
    QAbstractAnimation *animation() const;

    // A fold to `target`: the spring, or a short linear fade with reduced motion.
    void fold(qreal target, bool reduceMotion);
    // A hover look to `target`: a short ease-out, or as short a linear fade with reduced motion.
    void ease(qreal target, bool reduceMotion);
    void move(qreal target, Curve curve, int durationMs);
    // Straight to `target`, as when nothing is on the screen to watch the move.
    void jump(qreal target);

signals:
    void valueChanged(qreal value);
    // The value stands at its target and stays there.
    void settled(qreal target);

private:
    double progressAt(int ms) const;
    void setValue(qreal value);
    void settle();

    QVariantAnimation *m_clock;
    Curve m_curve = Curve::linear;
    qreal m_value;
    qreal m_from;
    qreal m_target;
};

} // namespace wendlark
