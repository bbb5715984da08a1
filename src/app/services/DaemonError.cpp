/*
 * Turns a daemon link error into text: the three system-call failures show their errno, a rejected
 * session appends the daemon's text, and the rest have fixed wording.
 */
#include "services/DaemonError.h"

namespace wendlark {

QString DaemonError::description() const
{
    switch (m_code) {
    case Code::socketFailed: return QStringLiteral("socket() failed: errno=%1").arg(m_systemError);
    case Code::connectFailed: return QStringLiteral("connect() failed: errno=%1").arg(m_systemError);
    case Code::writeFailed: return QStringLiteral("write() failed: errno=%1").arg(m_systemError);
    case Code::sessionRejected: return QStringLiteral("session rejected: ") + m_text;
    case Code::pathTooLong: return QStringLiteral("socket path too long");
    case Code::notConnected: return QStringLiteral("not connected to daemon");
    case Code::disconnected: return QStringLiteral("daemon disconnected");
    }
    // Reached only by a code outside the enumerators, and then the text is empty.
    return QString();
}

} // namespace wendlark
