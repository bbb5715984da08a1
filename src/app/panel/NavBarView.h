#pragma once

#include "geometry/PanelContentLayout.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace wendlark {

class ActiveTabReveal;
class DragHandleView;
class HelpTabButton;
class LarkPopover;
class LarkState;
class NavIconButton;
class NavTriggerButton;
class NavUpdateButton;
class NotesTabButton;
class TabButtonView;
class TrafficLightButtonsView;

// The header of the top-bar tab layout, a card of two rows. Row 1: the window buttons, the switch
// to the sidebar layout, the tab strip (notes tab, help tab, one tab per session, reordered by
// dropping one tab on another; it scrolls sideways without a scroll bar) and New Tab. Row 2: the
// Notes and Command Line Help popovers with the note counter, the update pill, appearance, pin
// and settings. The bar keeps no state of its own: it reads LarkState and every control acts on
// it. Session tabs are kept by session id, so their hover, pulse and dialogs live across changes.
class NavBarView : public QWidget {
    Q_OBJECT

public:
    // Outer padding, row 1, the divider, row 2 and the bottom padding.
    static constexpr int preferredHeight() { return PanelContentLayout::navBarHeight; }

    explicit NavBarView(LarkState &state, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The session tab of `id`, while the strip shows one.
    TabButtonView *tabButton(const QUuid &id) const { return m_tabs.value(id); }
    NotesTabButton *notesTab() const;
    HelpTabButton *helpTab() const;
    LarkPopover *popover(const QString &key) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect cardRect() const;
    void buildRowOne(QHBoxLayout *row);
    void buildRowTwo(QHBoxLayout *row);
    NavIconButton *makeIconButton(const QString &icon, const QString &name, bool cta);
    void attachPopovers();
    void applyTheme();
    void updateRowTwo();
    void updateNoteCounter();
    void rebuildStrip();
    TabButtonView *makeTab(const QUuid &id);
    // The strip's tab of what the content area shows.
    QWidget *selectedTab() const;
    void newTab();
    void dropOnTab(const QString &text, const QUuid &target);

    LarkState &m_state;
    DragHandleView *m_dragHandle = nullptr;
    TrafficLightButtonsView *m_windowButtons = nullptr;
    NavIconButton *m_layoutSwitch = nullptr;
    NavIconButton *m_newTab = nullptr;
    NavIconButton *m_appearance = nullptr;
    NavIconButton *m_pin = nullptr;
    NavIconButton *m_settings = nullptr;
    NavTriggerButton *m_notesTrigger = nullptr;
    NavTriggerButton *m_helpTrigger = nullptr;
    QLabel *m_noteCounter = nullptr;
    NavUpdateButton *m_update = nullptr;
    QScrollArea *m_strip = nullptr;
    QWidget *m_stripContent = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    ActiveTabReveal *m_reveal = nullptr;
    QPointer<NotesTabButton> m_notesTab;
    QPointer<HelpTabButton> m_helpTab;
    QHash<QUuid, TabButtonView *> m_tabs;
    LarkPopover *m_notesPopover = nullptr;
    LarkPopover *m_helpPopover = nullptr;
    LarkPopover *m_settingsPopover = nullptr;
    QList<QWidget *> m_dividers;
};

} // namespace wendlark
