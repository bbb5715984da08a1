#pragma once

#include "style/TimingCurve.h"

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace wendlark {

// A labelled button that opens and closes a popover: symbol, label (never cut), an optional
// trailing widget, and a chevron that turns to point up while the popover is open. 24 high,
// padded 8 on both sides; hover eases in over 0.12 s and the chevron turns over 0.15 s.
class NavTriggerButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 24;
    static constexpr int padding = 8;
    static constexpr int spacing = 8;
    static constexpr int hoverFadeMs = TimingCurve::hoverFadeMs;
    static constexpr int chevronTurnMs = 150;

    NavTriggerButton(const QString &icon, const QString &label, QWidget *parent = nullptr);

    // The widget shown after the label; the button takes it over and lets clicks pass through it.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }
    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    void setDark(bool dark);
    bool isHovered() const { return m_hovered; }
    // The chevron's turn in degrees: 0 pointing down, 180 pointing up.
    qreal chevronAngle() const { return m_chevronAngle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal iconSide() const;
    qreal chevronSide() const;
    int labelWidth() const;
    void placeTrailing();

    QString m_icon;
    QString m_label;
    QPointer<QWidget> m_trailing;
    bool m_isOn = false;
    bool m_dark = true;
    bool m_hovered = false;
    qreal m_hoverAmount = 0;
    qreal m_chevronAngle = 0;
    QVariantAnimation *m_hoverFade;
    QVariantAnimation *m_chevronTurn;
};

} // namespace wendlark
