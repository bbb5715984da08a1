#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

class QSettings;

namespace wendlark {

// Writes the settings and tells whether that worked. QSettings keeps the first error it met for
// the rest of its life, so once it has failed a later success shows only in the file itself:
// a write replaces the file (a new one renamed over it), which changes its identity on disk.
class SettingsSaveCheck {
public:
    // Writes what is pending; nothing when the file holds it all, else why it does not.
    std::optional<QString> sync(QSettings &settings);

    // What the user is told when the settings at `fileName` could not be written.
    static QString failureText(const QString &fileName);

private:
    struct Stamp {
        bool exists = false;
        ino_t inode = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        qint64 size = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &fileName);

    // The file as the last look found it; none before the first.
    std::optional<Stamp> m_lastSeen;
};

} // namespace wendlark
