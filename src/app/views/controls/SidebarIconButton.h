#pragma once

#include "style/TimingCurve.h"
#include "views/controls/HoverAnimation.h"
#include "views/controls/LarkButtonTone.h"

#include <QAbstractButton>
#include <QColor>


namespace wendlark {


// The sidebar's icon button: a symbol on a rounded square as wide as its place allows and 32
// high. The normal tone is clear until hovered and shows "on" only in its glyph colour; the
// call-to-action tone is always tinted.
class SidebarIconButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int height = 32;
    static constexpr int hoverFadeMs = TimingCurve::hoverFadeMs;

    SidebarIconButton(const QString &icon, LarkButtonTone tone, QWidget *parent = nullptr);

    void setIcon(const QString &icon);
    QString iconName() const { return m_icon; }
    void setOn(bool on);
    bool isOn() const { return m_isOn; }
    void setDark(bool dark);
    bool isDark() const { return m_isDark; }
    LarkButtonTone tone() const { return m_tone; }
    bool isHovered() const { return m_hover->isHovered(); }

    // The colours at rest (hover progress 0) and fully hovered (1).
    QColor glyphColor(qreal hover) const;
    QColor fillColor(qreal hover) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    LarkButtonTone m_tone;
    bool m_isOn = false;
    bool m_isDark = true;
    HoverAnimation *m_hover;
};

} // namespace wendlark
