#pragma once

#include "state/LarkState.h"
#include "TestDirs.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>

#include <memory>

namespace wendlark::test {

// Temporary settings, a fake clock and fake screens for a LarkState, and no daemon unless a test
// gives a socket path of a daemon it started.
struct StateFixture {
    TempDir dir;
    std::unique_ptr<QSettings> settings = std::make_unique<QSettings>(
        dir.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
    qint64 clock = 1000000;
    // The wall clock notes are saved at.
    QDateTime wallClock = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    ScreenLayout screens = layoutWithVisibleFrame(ScreenRect(0, 0, 1440, 875));
    // No daemon unless a test starts one: the tabs show ended from the start, and stay so.
    QString socketPath;
    DaemonLauncher *launcher = nullptr;
    // What the phone's address shows; a documentation address, never reached.
    std::optional<QString> localAddress = QStringLiteral("192.0.2.7");
    // The documents folder the feedback form writes into, never the user's own.
    QString documents = dir.file(QStringLiteral("Documents"));

    static ScreenLayout layoutWithVisibleFrame(const ScreenRect &visible)
    {
        const ScreenRect frame(visible.minX(), visible.minY(), visible.size.width(),
                               visible.size.height() + 25);
        return ScreenLayout({{frame, visible}}, 0);
    }

    LarkStateEnvironment environment()
    {
        LarkStateEnvironment env;
        env.settings = settings.get();
        env.screens = [this] { return screens; };
        env.endpoint = {socketPath, launcher};
        env.nowMs = [this] { return clock; };
        env.now = [this] { return wallClock; };
        env.remoteLoopbackOnly = true;
        env.localAddress = [this] { return localAddress; };
        env.feedback = FeedbackStore(documents);
        return env;
    }

    std::unique_ptr<LarkState> make() { return std::make_unique<LarkState>(environment()); }

    // Where a sent feedback lands inside `documents`.
    QString feedbackFolder() const
    {
        return QDir(documents).filePath(QStringLiteral("Wendlark/Feedback"));
    }

    void store(const QString &key, const QByteArray &value) { settings->setValue(key, value); }
    QByteArray stored(const QString &key) const { return settings->value(key).toByteArray(); }
};

} // namespace wendlark::test
