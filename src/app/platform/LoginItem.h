#pragma once

#include <QByteArray>
#include <QString>

namespace wendlark {

// Launch at login through an XDG autostart entry, "wendlark.desktop" in the autostart folder
// ($XDG_CONFIG_HOME/autostart, XDG_CONFIG_HOME defaulting to ~/.config). Errors are dropped: a
// following read shows the real state. Works on any desktop that follows the XDG autostart rules,
// with or without X11.
class LoginItem {
public:
    static constexpr const char *fileName = "wendlark.desktop";

    // `executable` empty means this application's own absolute path, as it is when this is made.
    explicit LoginItem(const QString &autostartFolder = defaultFolder(),
                       const QString &executable = QString());

    static QString defaultFolder();

    QString filePath() const;

    // True when the entry exists and neither hides itself nor is switched off.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // The entry's text, starting `executable`.
    static QByteArray desktopEntry(const QString &executable);
    // `path` as the Exec key holds it: quoted when it needs quoting, then escaped as every string
    // value of a desktop entry is.
    static QString execValue(const QString &path);

private:
    QString m_folder;
    QString m_executable;
};

} // namespace wendlark
