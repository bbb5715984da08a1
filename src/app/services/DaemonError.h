#pragma once

#include <QString>

namespace wendlark {

// An error of the daemon link that the caller must handle. A value: cheap to copy and compare.
class DaemonError {
public:
    enum class Code {
        socketFailed,
        connectFailed,
        writeFailed,
        sessionRejected,
        pathTooLong,
        notConnected,
        disconnected,
    };

    static DaemonError socketFailed(int systemError) { return {Code::socketFailed, systemError}; }
    static DaemonError connectFailed(int systemError) { return {Code::connectFailed, systemError}; }
    static DaemonError writeFailed(int systemError) { return {Code::writeFailed, systemError}; }
    static DaemonError sessionRejected(const QString &text) { return {Code::sessionRejected, 0, text}; }
    static DaemonError pathTooLong() { return {Code::pathTooLong}; }
    static DaemonError notConnected() { return {Code::notConnected}; }
    static DaemonError disconnected() { return {Code::disconnected}; }

    Code code() const { return m_code; }
    // The errno of socketFailed, connectFailed and writeFailed; 0 for the others.
    int systemError() const { return m_systemError; }
    // The text of sessionRejected; empty for the others.
    QString text() const { return m_text; }

    // The fixed text of each case, and nothing else.
    QString description() const;

    friend bool operator==(const DaemonError &, const DaemonError &) = default;

private:
    DaemonError(Code code, int systemError = 0, const QString &text = QString())
        : m_code(code)
        , m_systemError(systemError)
        , m_text(text)
    {
    }

    Code m_code;
    int m_systemError;
    QString m_text;
};

} // namespace wendlark
