/*
 * Each emulator report (grid size, title, directory) is captured by value and handed to post,
 * which runs it on a later event-loop turn against whatever session m_session names then.
 */
#include "SessionCoordinator.h"

#include "TerminalSession.h"

#include <QTimer>

namespace wendlark {

template <typename F>
void SessionCoordinator::post(F &&report)
{
    // The session changes after the emulator's current call has returned.
    QTimer::singleShot(0, this, [this, report = std::forward<F>(report)] {
        // The QPointer reads null once the session is destroyed, so a late report is dropped.
        if (TerminalSession *session = m_session)
            report(session);
    });
}

void SessionCoordinator::sizeChanged(int columns, int rows)
{
    post([columns, rows](TerminalSession *s) { s->handleSizeReport(columns, rows); });
}

void SessionCoordinator::titleChanged(const QString &title)
{
    post([title](TerminalSession *s) { s->handleTitleReport(title); });
}

void SessionCoordinator::directoryChanged(const std::optional<QString> &directory)
{
    post([directory](TerminalSession *s) { s->handleDirectoryReport(directory); });
}

} // namespace wendlark
