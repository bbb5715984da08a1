/*
 * Turns the raw bytes of a program's hyperlink into a TerminalLink, a target to open plus the text
 * shown over it. File addresses pass through openableFile, which keeps only a local path that
 * resolves, through any symbolic links, to an ordinary file with no execute bit and no ".desktop"
 * name. Any other link opens only when it parses strictly as http, https or mailto. A refused link
 * still gets shown text: the link itself, cut to kShownLength, followed by the reason it does not
 * open.
 */
#include "views/terminal/TerminalLink.h"

#include "base/FileAddress.h"

#include <QFileInfo>

#include <optional>

namespace wendlark {

namespace {

// The longest target shown whole: a program may make its link as long as it likes.
constexpr qsizetype kShownLength = 300;

QString cut(const QString &text)
{
    // A link of 1000 characters shows its first 300 plus an ellipsis, 301 in all; one of exactly
    // 300 is shown unchanged.
    return text.size() <= kShownLength ? text : text.left(kShownLength) + u'…';
}

bool namesLauncher(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

// The file a file address opens, or nothing.
std::optional<QString> openableFile(const QString &address, const QString &localHostName)
{
    const std::optional<QString> path = FileAddress::localPath(address, localHostName);
    if (!path)
        return std::nullopt;
    // Kept apart from the resolved path because its file name is the link's own; both names are
    // tested below, so neither a ".desktop" link pointing at another name nor a plain name leading
    // to a launcher opens.
    const QFileInfo named(*path);
    // Empty when the path or a link on its way leads nowhere.
    const QString resolved = named.canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    const QFileInfo file(resolved);
    // A single execute bit for anyone refuses the file.
    constexpr QFileDevice::Permissions anyExecute = QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                  | QFileDevice::ExeOther | QFileDevice::ExeUser;
    if (!file.isFile() || (file.permissions() & anyExecute) || namesLauncher(named.fileName())
        || namesLauncher(file.fileName()))
        return std::nullopt;
    return resolved;
}

} // namespace

TerminalLink TerminalLink::from(const QByteArray &link, const QString &localHostName)
{
    TerminalLink result;
    // An empty link leaves both target and shown empty, so opens() is false and there is nothing
    // to show.
    if (link.isEmpty())
        return result;
    // UTF-8 text serves the file test and the shown text; the web case below parses the original
    // bytes strictly.
    const QString text = QString::fromUtf8(link);
    if (FileAddress::isFileAddress(text)) {
        if (const auto file = openableFile(text, localHostName)) {
            // The target is the resolved path, so a click opens the file that was checked and not
            // whatever the address points at by then.
            result.target = QUrl::fromLocalFile(*file);
            result.shown = cut(*file);
        } else {
            result.shown = cut(text)
                         + QStringLiteral("\nNot opened: only a file of this machine "
                                          "that is not a program opens from here");
        }
        return result;
    }
    const QUrl url = QUrl::fromEncoded(link, QUrl::StrictMode);
    // Lower-cased so "HTTPS" or "MailTo" pass the comparison.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto")) {
        result.target = url;
        result.shown = cut(url.toDisplayString());
    } else {
        result.shown = cut(text)
                     + QStringLiteral("\nNot opened: only web, mail and file "
                                      "addresses open from here");
    }
    return result;
}

} // namespace wendlark
