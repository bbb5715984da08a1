#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace wendlark {

namespace {

// Characters that make an Exec argument need double quotes.
bool needsQuotes(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return argument.isEmpty()
        || std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
}

// The value of a "Key=value" line without the blanks around it; the boolean values read here
// carry no escapes.
QString readValue(const QByteArray &line)
{
    return QString::fromUtf8(line.mid(line.indexOf('=') + 1)).trimmed();
}

} // namespace

LoginItem::LoginItem(const QString &autostartFolder, const QString &executable)
    : m_folder(autostartFolder)
    ,
    // Taken when the application starts, while the file it runs is surely there: an upgrade of
    // the installed package replaces that file under the running process.
    m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable)
{
}

QString LoginItem::defaultFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative path.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString LoginItem::filePath() const
{
    return QDir(m_folder).filePath(QLatin1String(fileName));
}

bool LoginItem::isEnabled() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    bool sawEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const QByteArray key = line.left(line.indexOf('=')).trimmed();
        if (key == "Hidden" && readValue(line) == QLatin1String("true"))
            return false;
        if (key == "X-GNOME-Autostart-enabled" && readValue(line) == QLatin1String("false"))
            return false;
    }
    return sawEntry;
}

void LoginItem::setEnabled(bool enabled)
{
    if (!enabled) {
        QFile::remove(filePath());
        return;
    }
    if (m_executable.isEmpty() || !QDir().mkpath(m_folder))
        return;
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(desktopEntry(m_executable));
    file.commit();
}

QByteArray LoginItem::desktopEntry(const QString &executable)
{
    QByteArray text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Wendlark\n";
    text += "Comment=Floating terminal panel\n";
    text += "Exec=" + execValue(executable).toUtf8() + '\n';
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

QString LoginItem::execValue(const QString &path)
{
    QString argument;
    if (needsQuotes(path)) {
        argument += QLatin1Char('"');
        for (const QChar c : path) {
            // Inside double quotes these four are backslash-escaped.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = path;
    }
    // A literal percent sign is doubled, since % starts a field code.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));

    // Then the escapes of every string value of the file.
    QString value;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

} // namespace wendlark
