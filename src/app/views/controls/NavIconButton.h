#pragma once

#include "style/TimingCurve.h"
#include "views/controls/LarkButtonTone.h"

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace wendlark {

// The bar's square icon button: a 28 by 28 box with an on look, a hover look that eases in over
// 0.12 s, and a call-to-action tone. A click emits clicked(); the button holds no state but its
// hover flag.
class NavIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int boxSize = 28;
    static constexpr int hoverFadeMs = TimingCurve::hoverFadeMs;

    NavIconButton(const QString &icon, LarkButtonTone tone = LarkButtonTone::normal,
                  QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    void setColors(const QColor &fgMuted, const QColor &fgActive);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);
    LarkButtonTone tone() const { return m_tone; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_icon;
    LarkButtonTone m_tone;
    bool m_isOn = false;
    bool m_dark = true;
    bool m_hovered = false;
    QColor m_fgMuted;
    QColor m_fgActive;
    qreal m_hoverAmount = 0;
    QVariantAnimation *m_hoverFade;
};

} // namespace wendlark
