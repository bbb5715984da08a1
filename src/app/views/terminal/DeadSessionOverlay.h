#pragma once

#include "style/LarkTheme.h"
#include "style/TimingCurve.h"
#include "views/terminal/TerminalOverlay.h"

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace wendlark {

// The "Restart" button of the ended overlay: a rounded fill that deepens while the pointer is on it.
class RestartButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int hoverMs = TimingCurve::hoverFadeMs;

    explicit RestartButton(const LarkTheme &theme, QWidget *parent = nullptr);
    void setTheme(const LarkTheme &theme);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    LarkTheme m_theme;
    bool m_hovered = false;
    qreal m_hoverMix = 0;
    QVariantAnimation *m_hover;
};

// Covers the terminal of a tab whose shell has ended, or never started: "Session ended" and a
// "Restart" button over a scrim.
class DeadSessionOverlay : public TerminalOverlay {
    Q_OBJECT

public:
    DeadSessionOverlay(bool isDark, std::function<void()> onRestart, QWidget *parent = nullptr);
    void setDark(bool dark);
    RestartButton *restartButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Stack {
        QRectF symbol;
        QRectF title;
        QRectF button;
    };
    Stack stack() const;

    LarkTheme m_theme;
    RestartButton *m_button;
};

} // namespace wendlark
