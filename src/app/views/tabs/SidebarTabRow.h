#pragma once

#include "base/LarkStateTypes.h"
#include "models/TerminalSession.h"
#include "views/tabs/SidebarRowFrame.h"


#include <optional>

class QMenu;

namespace wendlark {

class AttentionPulse;
class LarkTheme;
class TerminalSession;

// One terminal session in the sidebar: its status dot (pulsing while it waits on the user), its
// full title cut by width, and a close mark while it is active or hovered. A click selects it;
// the context menu renames or closes it, with the same dialogs and close rule as the top bar's
// tab. The sidebar does not reorder, so a row offers no drag.
class SidebarTabRow : public SidebarRowFrame {
    Q_OBJECT

public:
    static constexpr qreal dotSize = 8;
    static constexpr qreal glowRadius = 4;
    static constexpr qreal glowOpacity = 0.53;

    // How the dot looks for an effective status.
    struct DotLook {
        QColor color;
        std::optional<QColor> glow;
        bool followsPulse = false;
    };
    static DotLook dotLook(SessionStatus effectiveStatus, const LarkTheme &theme);

    explicit SidebarTabRow(TerminalSession &session, QWidget *parent = nullptr);

    TerminalSession &session() const { return m_session; }
    void setActive(bool active);
    bool isActive() const { return m_isActive; }
    // The dot's opacity now: the pulse's while attn, else 1.
    qreal dotOpacity() const;
    bool isPulsing() const;

    // The close mark's and "Close Tab"'s way: asks first while a process is at work.
    void requestClose();
    void requestRename();

signals:
    void selectRequested();
    void closeRequested();
    void renameRequested(const QString &title);

protected:
    bool looksActive() const override { return m_isActive; }
    bool hasTopHighlight() const override { return true; }
    bool closeMarkPresent() const override { return m_isActive || isHovered(); }
    QString titleText() const override;
    bool titleIsEmphasized() const override { return m_isActive; }
    void paintLeading(QPainter &painter, const QRectF &place) const override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    TerminalSession &m_session;
    bool m_isActive = false;
    AttentionPulse *m_pulse;
};

} // namespace wendlark
