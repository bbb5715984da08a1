#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;

namespace wendlark {

class GitHubSignInView;
class LarkPopover;
class LarkState;
class NavUpdateButton;
class SidebarIconButton;
class SidebarTabList;

// The left column of the sidebar tab layout, 180 wide, top to bottom: the header (window buttons,
// update pill, switch to the top bar) on the panel's drag handle, the icon row (new tab,
// appearance, pin, settings), the tab list, the notes and command-line help sections, the
// repositories row and the version line. It keeps no state: every control calls LarkState.
class SidebarNavView : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 180;
    static constexpr int headerHeight = 32;
    static constexpr qreal hairline = 0.5;
    static const QString versionText;

    explicit SidebarNavView(LarkState &state, QWidget *parent = nullptr);

    // The gear, for the settings popover to attach to.
    QWidget *settingsButton() const;
    SidebarTabList *tabList() const { return m_tabList; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildIconRow();
    QWidget *divider();
    void applyState();

    LarkState &m_state;
    NavUpdateButton *m_update = nullptr;
    SidebarIconButton *m_layoutButton = nullptr;
    SidebarIconButton *m_newTab = nullptr;
    SidebarIconButton *m_appearance = nullptr;
    SidebarIconButton *m_pin = nullptr;
    SidebarIconButton *m_settings = nullptr;
    LarkPopover *m_settingsPopover = nullptr;
    SidebarTabList *m_tabList = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_version = nullptr;
    QList<QWidget *> m_dividers;
};

} // namespace wendlark
