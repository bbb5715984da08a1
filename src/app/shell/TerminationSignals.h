#pragma once

#include <QObject>

class QSocketNotifier;

namespace wendlark {

// SIGTERM, SIGINT and SIGHUP as a Qt signal on the main thread, so that a termination by the
// system runs the same path as quitting from the menu. The handler only writes the signal's number
// to a pipe (nothing else is safe there); the event loop reads it.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Restores the default handling.
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace wendlark
