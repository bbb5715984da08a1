#pragma once

#include "base/LarkStateTypes.h"
#include "views/frame/PillStatus.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPropertyAnimation;
class QVariantAnimation;

namespace wendlark {

class PanelStore;
class PreferencesStore;
class TabList;
class TerminalSession;

// The collapsed panel: a dark bar against the docked edge, square towards the edge and as round
// as it allows on the exposed side, with a status capsule that summarises the tabs (attention,
// live, else idle) and breathes while a tab waits for the user. The bar keeps its fixed size and
// sits in the corner of the widget named by PanelStore::pillCorner, so the widget may be larger.
// Reads the state and the tabs' signals; never writes them, and takes no pointer input.
class PillView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal capsuleOpacity READ capsuleOpacity WRITE setCapsuleOpacity)

public:
    // How long the capsule takes back to full opacity when the breathing stops.
    static constexpr int settleMs = 350;

    PillView(const PanelStore &panel, const TabList &tabs, const PreferencesStore &preferences,
             QWidget *parent = nullptr);

    // The bar and the capsule within this widget, in widget coordinates.
    QRectF barRect() const;
    QRectF capsuleRect() const;

    PillStatus::Kind statusKind() const { return m_kind; }
    // Whether the capsule is breathing.
    bool isPulsing() const { return m_pulse; }
    qreal capsuleOpacity() const { return m_capsuleOpacity; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void watchSessions();
    void refreshStatus();
    void setPulse(bool pulse);
    void setCapsuleOpacity(qreal opacity);

    const PanelStore &m_panel;
    const TabList &m_tabs;
    const PreferencesStore &m_preferences;
    QList<QPointer<TerminalSession>> m_watched;
    PillStatus::Kind m_kind = PillStatus::Kind::idle;
    bool m_pulse = false;
    qreal m_capsuleOpacity = 1;
    QVariantAnimation *m_breath = nullptr;
    QPropertyAnimation *m_settle = nullptr;
};

} // namespace wendlark
