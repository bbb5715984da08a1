#pragma once

#include "style/TimingCurve.h"
#include "views/controls/HoverAnimation.h"
#include "views/controls/LarkSheet.h"

#include <QPointer>
#include <QWidget>


namespace wendlark {


class PreferencesStore;

// A sidebar row that stands in for repository browsing, which is not offered yet: a click only
// tells the user so in a sheet over the panel. It signs nobody in, stores nothing and sends
// nothing.
class GitHubSignInView : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 32;
    static constexpr int padding = 8;
    static constexpr int spacing = 8;
    static constexpr int hoverFadeMs = TimingCurve::hoverFadeMs;

    explicit GitHubSignInView(const PreferencesStore &preferences, QWidget *parent = nullptr);

    bool isHovered() const { return m_hover->isHovered(); }
    // The highlight's strength now, 0 to 1; it eases after the hover flag.
    qreal hoverProgress() const { return m_hover->value(); }
    // The "Coming Soon" sheet while it is shown.
    LarkSheet *comingSoonAlert() const { return m_alert; }
    bool showComingSoon() const { return m_alert != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void openAlert();

    const PreferencesStore &m_preferences;
    bool m_pressed = false;
    HoverAnimation *m_hover;
    QPointer<LarkSheet> m_alert;
};

} // namespace wendlark
