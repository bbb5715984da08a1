/*
 * Writes stamped lines to stderr, and cuts client text down for logging.
 */
#include "Log.h"

#include <QByteArray>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace wendlark::log {

void line(const char *format, ...)
{
    char buffer[1024];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    size_t used = std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ ", &utc);
    used += size_t(
        std::snprintf(buffer + used, sizeof(buffer) - used, "wendlarkd[%d]: ", int(getpid())));
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer + used, sizeof(buffer) - used, format, args);
    va_end(args);
    if (n > 0)
        used = std::min(sizeof(buffer) - 2, used + size_t(n));
    buffer[used++] = '\n';
    const char *p = buffer;
    // Loops because a write to stderr may take only part of the line.
    while (used > 0) {
        const ssize_t w = ::write(STDERR_FILENO, p, used);
        if (w <= 0)
            return; // nowhere to report a failing log
        p += w;
        used -= size_t(w);
    }
}

QByteArray printable(QByteArrayView text)
{
    constexpr qsizetype limit = 160;
    QByteArray out = text.first(std::min(text.size(), limit)).toByteArray();
    for (char &c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes, DEL and quotes become '?', so "a\tb" logs as "a?b".
        if (u < 0x20 || u == 0x7f || c == '"')
            c = '?';
    }
    if (text.size() > limit)
        out.append("...");
    return out;
}

} // namespace wendlark::log
