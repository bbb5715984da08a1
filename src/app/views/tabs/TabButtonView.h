#pragma once

#include "views/tabs/TabButtonBase.h"

#include <QPixmap>

class QMenu;
class QMimeData;

namespace wendlark {

class AttentionPulse;
class TerminalSession;

// The strip's tab of one terminal session: its status dot (pulsing while it waits on the user),
// its title cut at 22 characters, and a close mark shown while it is selected or hovered. Clicks
// select it; the close mark and the context menu's "Close Tab" close it, asking first while a
// process is at work; "Rename Tab" asks for a new title. The tab can be dragged (it carries its
// session id as text) and takes text drops, which it hands to the bar unread.
class TabButtonView : public TabButtonBase {
    Q_OBJECT

public:
    static constexpr int maxTitleChars = 22;
    static constexpr int fadeMs = 150;

    TabButtonView(TerminalSession &session, QWidget *parent = nullptr);

    TerminalSession &session() const { return m_session; }
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    QString displayedTitle() const override;
    qreal dotOpacity() const;
    bool closeMarkClickable() const override;
    // What a drag of this tab carries.
    QMimeData *makeDragData() const;
    // What the pointer carries while the tab is dragged: the card alone, its corners clear.
    QPixmap dragImage();

    // The two actions of the context menu, as the menu runs them.
    void requestRename();
    void requestClose();

signals:
    void onSelect();
    // The user closed the tab (after the confirmation where one is asked).
    void onClose();
    void onRename(const QString &title);
    // Text dropped on this tab, as it came.
    void textDropped(const QString &text);

protected:
    QSizeF leadingSize() const override;
    void paintLeading(QPainter &painter, const QRectF &rect, const LarkTheme &theme) override;
    const QFont &titleFont() const override;
    QColor titleColor(const LarkTheme &theme) const override;
    bool looksActive() const override { return m_isActive; }
    bool hasTopHighlight() const override { return true; }
    qreal closeMarkOpacity() const override;
    void bodyClicked() override;
    void closeMarkClicked() override;

    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TerminalSession &m_session;
    bool m_isActive = false;
    AttentionPulse *m_pulse;
};

} // namespace wendlark
