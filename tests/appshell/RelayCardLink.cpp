#include "RelayCardLink.h"

#include "AppProcess.h"
#include "QrReader.h"
#include "base/PairedDevice.h"
#include "models/PreferencesStore.h"
#include "settings/SettingsPopoverView.h"
#include "StateFixture.h"
#include "views/controls/LarkPopoverWindow.h"
#include "XServer.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <cstdlib>

namespace wendlark::test {

bool isSettingsPopover(const QRect &g)
{
    return g.width()
            == SettingsPopoverView::popoverWidth + 2 * LarkPopoverWindow::border
                   + LarkPopoverWindow::arrowHeight
        && g.height() > 100
        && g.height() <= SettingsPopoverView::maxHeight + 2 * LarkPopoverWindow::border;
}

bool lookThroughSettings(const XServer &server, AppProcess &app,
                         const std::function<bool(const QImage &shot, const QRect &popover)> &look,
                         const QString &shotPath)
{
    if (!server.key(QStringLiteral("ctrl+shift+comma")))
        return false;
    QRect popover;
    if (!QTest::qWaitFor([&] { return !(popover = app.findWindow(isSettingsPopover)).isEmpty(); },
                         waitMs))
        return false;
    const QPoint back = app.panelGeometry().adjusted(20, 20, -20, -20).bottomLeft();
    const auto grab = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0).copy(popover).toImage();
    };
    // What the popover shows once its column stopped moving: a busy machine draws a scroll late.
    const auto settledShot = [&] {
        QImage shot = grab();
        for (QDeadlineTimer settle(2000); !settle.hasExpired();) {
            QTest::qWait(100);
            QImage next = grab();
            if (next == shot)
                break;
            shot = std::move(next);
        }
        return shot;
    };
    // Down the popover's column a few notches each look, and back up once at its end, so that every
    // part of it is seen, and a code cut off at one place is seen whole at another.
    int button = 5;
    QImage previous;
    const bool found = QTest::qWaitFor(
        [&] {
        const QImage shot = settledShot();
        (void)shot.save(shotPath);
        if (look(shot, popover))
            return true;
        if (shot == previous)
            button = button == 5 ? 4 : 5;
        previous = shot;
        (void)server.moveTo(popover.center());
        for (int notch = 0; notch < 3; ++notch)
            (void)server.clickAt(popover.center(), button);
        return false;
        },
        3 * waitMs);
    // Back onto the panel first, or it folds away once the popover no longer holds the pointer.
    (void)server.moveTo(popover.contains(back) ? app.panelGeometry().center() : back);
    (void)server.key(QStringLiteral("Escape"));
    (void)QTest::qWaitFor([&] { return app.findWindow(isSettingsPopover).isEmpty(); }, waitMs);
    return found;
}

QString linkFromRelayCard(const XServer &server, AppProcess &app,
                          const std::function<bool(const QString &)> &wanted, const QString &shotPath)
{
    QString link;
    (void)lookThroughSettings(
        server, app,
        [&](const QImage &shot, const QRect &) {
        // The card draws the code in a fixed square, at about two pixels a module for a link this
        // long; the reader finds it at a larger scale, as a camera close to the screen does.
        const QImage larger = shot.scaled(shot.size() * 4, Qt::IgnoreAspectRatio,
                                          Qt::FastTransformation);
        for (const QString &text : decodeQrCodes(shot) + decodeQrCodes(larger)) {
            if (wanted(text))
                link = text;
        }
        return !link.isEmpty();
        },
        shotPath);
    return link;
}

QImage forgetButtonLook()
{
    StateFixture fixture;
    const std::unique_ptr<LarkState> state = fixture.make();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    state->preferences().addPairedDevice(
        {QStringLiteral("look"), QStringLiteral("Phone"), QByteArray(32, 'k'), when, when});
    SettingsPopoverView view(*state);
    view.resize(view.sizeHint());
    view.move(40, 40);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return QImage();
    QWidget *forget = view.findChild<QWidget *>(QStringLiteral("forgetPhone"));
    if (!forget)
        return QImage();
    view.findChild<QScrollArea *>()->ensureWidgetVisible(forget);
    view.repaint();
    QImage look;
    // Drawn once the window's content reached the X server.
    (void)QTest::qWaitFor(
        [&] {
        look = QGuiApplication::primaryScreen()
                   ->grabWindow(0)
                   .copy(QRect(forget->mapToGlobal(QPoint(0, 0)), forget->size()))
                   .toImage();
        return look.pixel(0, 0) != look.pixel(look.width() / 2, look.height() / 2)
            || look.pixel(0, 0) != look.pixel(look.width() / 3, look.height() / 2);
        },
        5000);
    return look.convertToFormat(QImage::Format_RGB32);
}

std::optional<QPoint> findInShot(const QImage &shotImage, const QImage &partImage)
{
    const QImage shot = shotImage.convertToFormat(QImage::Format_RGB32);
    const QImage part = partImage.convertToFormat(QImage::Format_RGB32);
    if (part.isNull() || part.width() > shot.width() || part.height() > shot.height())
        return std::nullopt;
    constexpr int tolerance = 24;
    const int allowed = part.width() * part.height() / 50;
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
            && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
    };
    for (int y = 0; y + part.height() <= shot.height(); ++y) {
        for (int x = 0; x + part.width() <= shot.width(); ++x) {
            int misses = 0;
            for (int py = 0; py < part.height() && misses <= allowed; ++py) {
                const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y + py)) + x;
                const auto *want = reinterpret_cast<const QRgb *>(part.constScanLine(py));
                for (int px = 0; px < part.width() && misses <= allowed; ++px)
                    misses += near(row[px], want[px]) ? 0 : 1;
            }
            if (misses <= allowed)
                return QPoint(x + part.width() / 2, y + part.height() / 2);
        }
    }
    return std::nullopt;
}

bool clickForgetInRelayCard(const XServer &server, AppProcess &app, const QImage &forgetLook,
                            const std::function<bool()> &forgotten, const QString &shotPath)
{
    const auto grab = [](const QRect &popover) {
        return QGuiApplication::primaryScreen()->grabWindow(0).copy(popover).toImage();
    };
    return lookThroughSettings(
        server, app,
        [&](const QImage &shot, const QRect &popover) {
        // "Forget" asks first; the same word under the question forgets. The question may open
        // below the popover's edge, or a scroll drawn late may move the column under a click: a
        // later look goes on from what it sees, and the phone forgotten ends the looks.
        QImage seen = shot;
        for (int click = 0; click < 2 && !forgotten(); ++click) {
            std::optional<QPoint> at = findInShot(seen, forgetLook);
            // The column may still be scrolling: clicked only where two looks in a row agree.
            for (std::optional<QPoint> again;
                 at && (again = findInShot(grab(popover), forgetLook)) != at;)
                at = again;
            if (!at || !server.clickAt(popover.topLeft() + *at))
                break;
            // A click that took leaves no "Forget" there: the question took its place, then the
            // one phone listed is gone.
            (void)QTest::qWaitFor(
                [&] { return forgotten() || findInShot(seen = grab(popover), forgetLook) != at; },
                waitMs);
        }
        return forgotten();
        },
        shotPath);
}

} // namespace wendlark::test
