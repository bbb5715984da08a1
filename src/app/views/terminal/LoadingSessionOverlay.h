#pragma once

#include "style/LarkTheme.h"
#include "views/terminal/TerminalOverlay.h"

#include <QTimer>

namespace wendlark {

// Covers the terminal while its tab's shell is being started: "Starting terminal…" under a
// spinner, on the terminal's own background.
class LoadingSessionOverlay : public TerminalOverlay {
    Q_OBJECT

public:
    static constexpr int spinnerSteps = 12;
    static constexpr int spinnerStepMs = 80;

    explicit LoadingSessionOverlay(bool isDark, QWidget *parent = nullptr);
    void setDark(bool dark);
    static QString text();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    LarkTheme m_theme;
    QTimer m_spin;
    int m_step = 0;
};

} // namespace wendlark
