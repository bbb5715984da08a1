#include "settings/BrowserLink.h"

#include <QDesktopServices>
#include <QUrl>

namespace wendlark {

bool openInBrowser(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Only web pages: the desktop's handler for other schemes could run or open anything.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace wendlark
