#pragma once

#include "TerminalProcessDelegate.h"

#include <QObject>
#include <QPointer>

namespace wendlark {

class TerminalSession;

// The terminal view's process delegate: passes its reports to the session on a later turn of the
// main thread, and drops them once the session is gone.
class SessionCoordinator : public QObject, public TerminalProcessDelegate {
    Q_OBJECT

public:
    explicit SessionCoordinator(QObject *parent = nullptr) : QObject(parent) {}

    void setSession(TerminalSession *session) { m_session = session; }
    TerminalSession *session() const { return m_session; }

    void sizeChanged(int columns, int rows) override;
    void titleChanged(const QString &title) override;
    void directoryChanged(const std::optional<QString> &directory) override;

private:
    template <typename F>
    void post(F &&report);

    QPointer<TerminalSession> m_session;
};

} // namespace wendlark
