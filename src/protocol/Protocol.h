#pragma once

#include <QLatin1String>

// The names and limits of the daemon's wire format, for both of its ends.
namespace wendlark::protocol {

// Longest line either end takes; a longer one ends the connection.
inline constexpr qsizetype maxLineLength = qsizetype(64) * 1024 * 1024;

// How long the daemon lets a client leave its output unread before it closes the connection. A
// client that attached to its sessions and goes on taking output, however slowly, is slow, not
// stuck: its sessions are held back instead.
inline constexpr qint64 stallLimitMs = 5000;

// The "type" of each message.
namespace type {
inline constexpr QLatin1String createSession("create_session");
inline constexpr QLatin1String resizeSession("resize_session");
inline constexpr QLatin1String sessionInput("session_input");
inline constexpr QLatin1String closeSession("close_session");
inline constexpr QLatin1String listSessions("list_sessions");
inline constexpr QLatin1String sessionOutput("session_output");
inline constexpr QLatin1String sessionClosed("session_closed");
inline constexpr QLatin1String sessionList("session_list");
inline constexpr QLatin1String sessionDirectory("session_directory");
inline constexpr QLatin1String sessionForeground("session_foreground");
} // namespace type

} // namespace wendlark::protocol
