#pragma once

#include "TerminalSession.h"

#include <QPointer>
#include <QWidget>

namespace wendlark {

class TerminalWrapperView;

// The room kept clear at the bottom of a terminal area for the scroll buttons; the scroll
// indicator that stands in for the terminal's own scroll bar stays above it.
inline constexpr qreal scrollBarBottomInset = 64;

// Shows one tab's long-lived terminal view. Each TerminalSessionView has its own wrapper; showing
// a session moves that session's one terminal view into it, screen and scrollback included.
class TerminalSessionView : public QWidget {
    Q_OBJECT

public:
    explicit TerminalSessionView(TerminalSession *session, QWidget *parent = nullptr);

    TerminalSession *session() const { return m_session; }
    // Shows another session here, moving its terminal view in; showing the same session again
    // takes its terminal back if another view took it meanwhile.
    void setSession(TerminalSession *session);
    TerminalWrapperView *wrapper() const { return m_wrapper; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TerminalWrapperView *makeWrapper();

    QPointer<TerminalSession> m_session;
    TerminalWrapperView *m_wrapper = nullptr;
};

} // namespace wendlark
