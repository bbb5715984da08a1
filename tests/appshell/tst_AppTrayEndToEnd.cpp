// The tray item's glyph on light and dark trays: the real application under Xvfb with openbox and
// trayer, whose bar is tinted for each case. A tray that announces the colour of its icons (in
// _NET_SYSTEM_TRAY_COLORS on its window, as trays of the freedesktop kind do) has the property
// set before the application starts. Pictures of each tray go to the artifacts.

#include "AppProcess.h"
#include "AppRig.h"
#include "platform/DesktopLook.h"
#include "style/TrayGlyphTone.h"
#include "TestDirs.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

XServer *server = nullptr;

// The tray item: small, on trayer's bar at the foot of the screen.
bool isTrayItem(const QRect &g)
{
    return g.width() < 64 && g.height() < 64 && g.top() > 800;
}

// The item's menu: wider than the item, lower than the panel.
bool isMenu(const QRect &g)
{
    return g.height() > 40 && g.height() < 200 && g.width() > 100 && g.width() < 450;
}

QImage grabScreen(const QRect &crop)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(crop);
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = TrayGlyphTone::relativeLuminance(a);
    const double lb = TrayGlyphTone::relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many of the item's pixels stand out from the bar by the 3:1 that graphics need, lighter
// than the bar (`lighter`) or darker.
int standingOut(const QImage &item, const QColor &bar, bool lighter)
{
    const double barLuminance = TrayGlyphTone::relativeLuminance(bar);
    int count = 0;
    for (int y = 0; y < item.height(); ++y) {
        for (int x = 0; x < item.width(); ++x) {
            const QColor c(item.pixel(x, y));
            const bool isLighter = TrayGlyphTone::relativeLuminance(c) > barLuminance;
            count += contrast(c, bar) >= 3 && isLighter == lighter;
        }
    }
    return count;
}

// The colours of _NET_SYSTEM_TRAY_COLORS (foreground, error, warning, success) with `foreground`
// first, as xprop takes them.
QString announcedColours(int foreground)
{
    const QString f = QString::number(foreground);
    return QStringList{f, f, f, "65535", "0", "0", "65535", "32768", "0", "0", "49152", "0"}.join(u',');
}

} // namespace

class tst_AppTrayEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void theGlyphStandsOutOnItsTray_data()
    {
        QTest::addColumn<QString>("tint");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<bool>("lightGlyph");
        QTest::addColumn<QString>("picture");

        QTest::newRow("light tray, light theme")
            << "0xe6e6e6" << QString() << false << "tray-icon-on-light-tray.png";
        QTest::newRow("dark tray announcing light icons")
            << "0x202124" << announcedColours(65535) << true << "tray-icon-on-dark-tray.png";
        QTest::newRow("white tray announcing dark icons")
            << "0xffffff" << announcedColours(0) << false
            << "tray-icon-on-white-tray-announcing-dark.png";
    }

    void theGlyphStandsOutOnItsTray()
    {
        QFETCH(QString, tint);
        QFETCH(QString, announced);
        QFETCH(bool, lightGlyph);
        QFETCH(QString, picture);

        QVERIFY(server->startTrayHost(tint));
        quint64 tray = 0;
        QTRY_VERIFY_WITH_TIMEOUT((tray = DesktopLook::systemTray()) != 0, waitMs);
        if (!announced.isEmpty())
            QVERIFY(server->run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), QString::number(tray), QStringLiteral("-f"),
                                 QStringLiteral("_NET_SYSTEM_TRAY_COLORS"), QStringLiteral("32c"),
                                 QStringLiteral("-set"), QStringLiteral("_NET_SYSTEM_TRAY_COLORS"),
                                 announced}));

        AppRig rig(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
        QVERIFY(rig.daemonStarted());
        QVERIFY(rig.app.launch(rig.options(), waitMs));
        QRect item;
        QTRY_VERIFY_WITH_TIMEOUT(!(item = rig.app.findWindow(isTrayItem)).isEmpty(), waitMs);

        // The bar beside the item, as the screen shows it.
        const QColor bar(grabScreen(QRect(item.left() - 6, item.center().y(), 1, 1)).pixel(0, 0));
        QCOMPARE(TrayGlyphTone::relativeLuminance(bar) < TrayGlyphTone::equalContrastLuminance,
                 lightGlyph);
        QTRY_VERIFY_WITH_TIMEOUT(standingOut(grabScreen(item), bar, lightGlyph) >= 40, waitMs);

        QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
        const QImage corner = grabScreen(
            QRect(item.right() - 120, item.top() - 12, 128, item.height() + 24));
        QVERIFY(QPixmap::fromImage(corner.scaled(corner.size() * 4))
                    .save(QStringLiteral(ARTIFACTS_DIR "/") + picture));

        // The item's menu, as it opens over this tray.
        QVERIFY(rig.app.openTrayMenu(waitMs));
        QRect menu;
        QTRY_VERIFY_WITH_TIMEOUT(!(menu = rig.app.findWindow(isMenu)).isEmpty(), waitMs);
        QVERIFY(QPixmap::fromImage(grabScreen(menu.united(item).adjusted(-8, -8, 8, 8)))
                    .save(QStringLiteral(ARTIFACTS_DIR "/menu-") + picture));
        QVERIFY(server->key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.app.trayMenuShown(), waitMs);
        QVERIFY(rig.app.terminate(waitMs));
    }
};

int main(int argc, char **argv)
{
    return runTestOnXServer<QGuiApplication, tst_AppTrayEndToEnd>(argc, argv, {.windowManager = true},
                                                                  server);
}

#include "tst_AppTrayEndToEnd.moc"
