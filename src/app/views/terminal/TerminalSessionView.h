#pragma once

#include "models/TerminalSession.h"

#include <QPointer>
#include <QWidget>

namespace wendlark {

class WendlarkTerminalView;

// The room kept clear at the bottom of a terminal area for the scroll buttons; the scroll
// indicator that stands in for the terminal's own scroll bar stays above it.
inline constexpr qreal scrollBarBottomInset = 64;

// Shows one tab: its terminal view is attached to the tab's engine, in the tab's font, and the
// view's size is the tab's size. Showing another tab attaches the same view to that tab's engine;
// the tab shown before runs on unchanged.
class TerminalSessionView : public QWidget {
    Q_OBJECT

public:
    explicit TerminalSessionView(TerminalSession *session, QWidget *parent = nullptr);

    TerminalSession *session() const { return m_session; }
    void setSession(TerminalSession *session);
    WendlarkTerminalView &terminalView() const { return *m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<TerminalSession> m_session;
    WendlarkTerminalView *m_view;
    QMetaObject::Connection m_fontConnection;
};

} // namespace wendlark
