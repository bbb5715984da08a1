#pragma once

#include <QPointer>
#include <QWidget>

namespace wendlark {

class LarkState;
class TerminalSession;
class TerminalSessionView;

// The terminal area of the active tab. For now it only hosts the tab's terminal.
class TerminalContainerView : public QWidget {
    Q_OBJECT

public:
    // `state` may be null; the find bar needs it.
    explicit TerminalContainerView(LarkState *state, QWidget *parent = nullptr);

    TerminalSession *session() const;
    void setSession(TerminalSession *session);
    void setDark(bool dark);
    TerminalSessionView *terminalSessionView() const { return m_terminal; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<LarkState> m_state;
    TerminalSessionView *m_terminal = nullptr;
    bool m_dark = true;
};

} // namespace wendlark
