#include "services/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendlark::SettingsFile {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "com.wendlark.Settings", QtInfoMsg)

constexpr mode_t privateMode = 0600;
const QString unreadableSuffix = QStringLiteral(".unreadable");

// A key as QSettings spells it in an INI file: letters, digits and "_-." stay, "/" becomes "\",
// everything else is %XX or %UXXXX.
QByteArray escapedKey(QStringView key)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')
                   || ch == u'_' || ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xff) {
            out += '%';
            out += hex[ch / 16];
            out += hex[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(ch >> shift) & 0xf];
        }
    }
    return out;
}

// Writes `bytes` into a new file that only its owner can read; never follows or replaces
// anything already at `path`.
bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateMode);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool whole = written == bytes.size();
    return ::close(fd) == 0 && whole;
}

// Where `bytes` are to be copied aside: "<file>.unreadable", numbered when an earlier copy holds
// something else; empty when a copy of them is there already.
std::optional<QString> copyAsidePath(const QString &path, const QByteArray &bytes)
{
    const QString first = path + unreadableSuffix;
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? first
                                              : first + QLatin1Char('.') + QString::number(number);
        QFile earlier(candidate);
        if (!earlier.exists())
            return candidate;
        if (earlier.open(QIODevice::ReadOnly) && earlier.readAll() == bytes)
            return std::nullopt;
    }
}

// A file that QSettings could not parse would lose what it could not read at its next save.
void copyAsideIfUnparsable(const QSettings &settings)
{
    // QSettings parses the lines inside a section only when asked for its keys.
    (void)settings.allKeys();
    if (settings.status() != QSettings::FormatError)
        return;
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings, "The settings file cannot be parsed or read; it will be rewritten");
        return;
    }
    const QByteArray whole = file.readAll();
    const std::optional<QString> copy = copyAsidePath(settings.fileName(), whole);
    if (!copy)
        return;
    if (writePrivateFile(*copy, whole))
        qCWarning(lcSettings, "The settings file cannot be parsed; it was copied aside");
    else
        qCWarning(lcSettings, "The settings file cannot be parsed nor copied aside: %s",
                  std::strerror(errno));
}

} // namespace

std::unique_ptr<QSettings> open(const QString &path)
{
    auto settings = path.isEmpty()
                      ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                    QStringLiteral("Wendlark"),
                                                    QStringLiteral("Wendlark"))
                      : std::make_unique<QSettings>(path, QSettings::IniFormat);
    // QSettings has read the file and written nothing yet.
    copyAsideIfUnparsable(*settings);
    if (!makePrivate(settings->fileName()))
        qCWarning(lcSettings, "The settings file cannot be made private: %s", std::strerror(errno));
    keepUnloadableValuesAside(*settings);
    return settings;
}

bool makePrivate(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        // The folder holds the file's lock and its atomic save's temporary: ours alone too.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, privateMode);
    if (fd < 0)
        return false;
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    if (ok && (status.st_mode & 0777) != privateMode)
        ok = ::fchmod(fd, privateMode) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

std::optional<QString> rawValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Keys with a "/" live in the section named by their first part; the others in [General].
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QByteArray wantedSection = slash < 0 ? QByteArray() : escapedKey(QStringView(key).left(slash));
    const QByteArray wantedKey = escapedKey(slash < 0 ? QStringView(key)
                                                      : QStringView(key).mid(slash + 1));
    QByteArray section;
    std::optional<QString> found;
    for (const QByteArray &rawLine : file.readAll().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            const qsizetype end = line.indexOf(']');
            section = end < 0 ? QByteArray() : line.mid(1, end - 1).trimmed();
            if (section == "General")
                section.clear();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || section != wantedSection || line.left(equals).trimmed() != wantedKey)
            continue;
        // The last line of a key wins, as when QSettings reads it.
        found = QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return found;
}

void keepUnloadableValuesAside(QSettings &settings)
{
    for (const QString &key : settings.allKeys()) {
        if (settings.value(key).isValid())
            continue;
        const std::optional<QString> raw = rawValue(settings.fileName(), key);
        if (!raw)
            continue;
        settings.setValue(key + unreadableSuffix, *raw);
        // Removed, or QSettings would write it back as its invalid placeholder.
        settings.remove(key);
    }
}

void keepUnreadable(QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.isValid()) {
        settings.setValue(key + QStringLiteral(".unreadable"), value);
        return;
    }
    // QSettings would write a value it cannot load as its invalid placeholder: the text is kept.
    settings.setValue(key + QStringLiteral(".unreadable"),
                      rawValue(settings.fileName(), key).value_or(QString()));
    settings.remove(key);
}

std::optional<bool> parseBool(const QVariant &stored)
{
    // A value set in this run and not read back from the file yet is still a bool.
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = stored.toString();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

bool readBool(QSettings &settings, const QString &key, bool fallback)
{
    if (!settings.contains(key))
        return fallback;
    if (const std::optional<bool> value = parseBool(settings.value(key)))
        return *value;
    keepUnreadable(settings, key);
    // Gone, so the fallback is what the file says too, and the text aside stays what was there.
    settings.remove(key);
    return fallback;
}

} // namespace wendlark::SettingsFile
