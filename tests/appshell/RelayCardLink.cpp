#include "RelayCardLink.h"

#include "AppProcess.h"
#include "QrReader.h"
#include "settings/SettingsPopoverView.h"
#include "views/controls/LarkPopoverWindow.h"
#include "XServer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace wendlark::test {

bool isSettingsPopover(const QRect &g)
{
    return g.width() == SettingsPopoverView::popoverWidth + 2 * LarkPopoverWindow::border
                            + LarkPopoverWindow::arrowHeight
        && g.height() > 100
        && g.height() <= SettingsPopoverView::maxHeight + 2 * LarkPopoverWindow::border;
}

QString linkFromRelayCard(const XServer &server, AppProcess &app,
                          const std::function<bool(const QString &)> &wanted, const QString &shotPath,
                          int waitMs)
{
    if (!server.key(QStringLiteral("ctrl+shift+comma")))
        return QString();
    QRect popover;
    if (!QTest::qWaitFor([&] { return !(popover = app.findWindow(isSettingsPopover)).isEmpty(); }, waitMs))
        return QString();
    const QPoint back = app.panelGeometry().adjusted(20, 20, -20, -20).bottomLeft();
    QString link;
    int looks = 0;
    (void)QTest::qWaitFor([&] {
        // Down the popover's column a few notches each look, and some way back up every sixth, so
        // that a code cut off at one place is seen whole at another.
        (void)server.moveTo(popover.center());
        for (int notch = 0; notch < 3; ++notch)
            (void)server.clickAt(popover.center(), looks % 6 == 5 ? 4 : 5);
        ++looks;
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).copy(popover).toImage();
        (void)shot.save(shotPath);
        // The card draws the code in a fixed square, at about two pixels a module for a link this
        // long; the reader finds it at a larger scale, as a camera close to the screen does.
        const QImage larger = shot.scaled(shot.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        for (const QString &text : decodeQrCodes(shot) + decodeQrCodes(larger)) {
            if (wanted(text))
                link = text;
        }
        return !link.isEmpty();
    }, 2 * waitMs);
    // Back onto the panel first, or it folds away once the popover no longer holds the pointer.
    (void)server.moveTo(popover.contains(back) ? app.panelGeometry().center() : back);
    (void)server.key(QStringLiteral("Escape"));
    (void)QTest::qWaitFor([&] { return app.findWindow(isSettingsPopover).isEmpty(); }, waitMs);
    return link;
}

} // namespace wendlark::test
