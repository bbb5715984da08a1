// The real application under a real X server (Xvfb with openbox), driven by xdotool like a user:
// the settings popover opens from the keyboard, the font size, the accent and the panel height
// changed by clicks in it apply at once, and they are back after a SIGTERM and a restart.
// Screenshots of the open popover in both appearances are left for a person to look at. Phone
// access on a new install: nothing of the application listens (as the system's tables show for
// its pid) until the switch is clicked, and the port stays the same across restarts.

#include "AppProcess.h"
#include "AppRig.h"
#include "ListeningPorts.h"
#include "geometry/ResizeGeometry.h"
#include "models/SettingsSnapshot.h"
#include "QrReader.h"
#include "settings/SettingsPopoverView.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "views/controls/LarkPopoverWindow.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;
XServer *server = nullptr;

const QString settingsKey = QStringLiteral("Wendlark.Settings");

// The popover's window, beside the sidebar's gear with its arrow on its left edge: the column's
// fixed width inside the popup's border and the arrow.
bool isSettingsPopover(const QRect &g)
{
    return g.width()
            == SettingsPopoverView::popoverWidth + 2 * LarkPopoverWindow::border
                   + LarkPopoverWindow::arrowHeight
        && g.height() > 100
        && g.height() <= SettingsPopoverView::maxHeight + 2 * LarkPopoverWindow::border;
}

// Saves what the screen shows of the open popover (`popover`, its window's frame) under `name`
// in the test artifacts and returns the file's path, empty when it could not be saved. The image
// is the popover at the screen's own scale, so a code drawn in it (the phone's address) can be read
// back from the file by a decoder such as zbarimg.
QString popoverScreenshot(const QRect &popover, const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || popover.isEmpty())
        return QString();
    const QPixmap shot = screen->grabWindow(0).copy(popover);
    const QString path = artifactPath(name);
    return shot.save(path) ? path : QString();
}

// Where the popover's controls lie inside its column: the same view built here, on the same X
// server with the same fonts, with the application's default settings. The first three cards do
// not depend on anything else the popover shows.
class PopoverMap {
public:
    PopoverMap() : m_state(m_fixture.make()), m_view(*m_state)
    {
        m_view.resize(m_view.sizeHint());
        m_view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_view));
    }

    // The screen point of the named control's spot `at` (0..1 of its size), in the popover whose
    // window lies at `popover`.
    QPoint point(const QRect &popover, const QString &name, QPointF at = {0.5, 0.5}) const
    {
        const QWidget *w = m_view.findChild<QWidget *>(name);
        if (!w)
            return QPoint();
        const QPoint local(int(w->width() * at.x()), int(w->height() * at.y()));
        return popover.topLeft()
             + QPoint(LarkPopoverWindow::arrowHeight + LarkPopoverWindow::border,
                      LarkPopoverWindow::border)
             + w->mapTo(&m_view, local);
    }

private:
    StateFixture m_fixture;
    std::unique_ptr<LarkState> m_state;
    SettingsPopoverView m_view;
};

} // namespace

class tst_SettingsX11 : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void changesInThePopoverApplyAtOnceAndComeBackAfterARestart();
    void newInstallListensOnlyOnceSwitchedOnAndKeepsItsPort();

private:
    QString socket() const { return m_rig->socket(); }
    QString settingsDir() const { return m_rig->settingsDir(); }
    AppProcess::Options options() const;
    std::optional<SettingsSnapshot> storedSettings() const;
    void storeAppearance(Appearance appearance) const;
    // Opens the popover with its shortcut and returns its window's frame; empty when it did not
    // appear.
    QRect openPopover() const;
    // A point inside the panel that the popover does not cover.
    QPoint pointInPanelBeside(const QRect &popover) const;
    // "rows columns" of the active tab's terminal, as its shell reports it into a file.
    QString shellSize(const QString &name) const;

    std::unique_ptr<AppRig> m_rig;
};

void tst_SettingsX11::init()
{
    m_rig = std::make_unique<AppRig>(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(m_rig->daemonStarted());
}

void tst_SettingsX11::cleanup()
{
    m_rig.reset();
}

AppProcess::Options tst_SettingsX11::options() const
{
    AppProcess::Options o = m_rig->options();
    o.errorOutputFile = m_rig->dir.file(QStringLiteral("app.log"));
    return o;
}

std::optional<SettingsSnapshot> tst_SettingsX11::storedSettings() const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    return SettingsSnapshot::decode(disk.value(settingsKey).toByteArray());
}

void tst_SettingsX11::storeAppearance(Appearance appearance) const
{
    QSettings disk(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat);
    auto record = SettingsSnapshot::decode(disk.value(settingsKey).toByteArray());
    QVERIFY(record);
    record->appearance = appearance;
    disk.setValue(settingsKey, record->encode());
}

QRect tst_SettingsX11::openPopover() const
{
    QRect popover;
    if (!server->key(QStringLiteral("ctrl+shift+comma")))
        return QRect();
    (void)QTest::qWaitFor(
        [&] { return !(popover = m_rig->app.findWindow(isSettingsPopover)).isEmpty(); }, waitMs);
    return popover;
}

QPoint tst_SettingsX11::pointInPanelBeside(const QRect &popover) const
{
    const QRect panel = m_rig->app.panelGeometry().adjusted(20, 20, -20, -20);
    for (const QPoint p : {panel.bottomLeft(), panel.bottomRight(), panel.topLeft(), panel.topRight()}) {
        if (!popover.contains(p))
            return p;
    }
    return panel.center();
}

QString tst_SettingsX11::shellSize(const QString &name) const
{
    const QString file = m_rig->dir.file(name);
    const bool written = m_rig->app.typeUntil(QStringLiteral("stty size > ") + file,
                                              [&] { return !fileText(file).isEmpty(); });
    return written ? fileText(file) : QString();
}

void tst_SettingsX11::changesInThePopoverApplyAtOnceAndComeBackAfterARestart()
{
    const PopoverMap map;
    // The popover shows the phone's address and its code.
    m_rig->turnPhoneAccessOn();
    QVERIFY(m_rig->app.launch(options(), waitMs) && m_rig->app.openPanel(waitMs));
    const QString sizeBefore = shellSize(QStringLiteral("size-before"));
    QVERIFY(!sizeBefore.isEmpty());
    const int heightBefore = m_rig->app.panelGeometry().height();

    QRect popover = openPopover();
    QVERIFY(!popover.isEmpty());
    const QString darkShot = popoverScreenshot(popover, QStringLiteral("settings-popover-dark.png"));
    QVERIFY(!darkShot.isEmpty());
    // What a phone's camera reads off the screen is this install's address: the server's port
    // and the token stored for this install.
    // The code lies below the popover's height limit: the user scrolls down to it, then back.
    const QByteArray where = server
                                 ->run(QStringLiteral("xdotool"),
                                       {QStringLiteral("getmouselocation"), QStringLiteral("--shell")})
                                 .value_or(QByteArray());
    static const QRegularExpression xy(QStringLiteral("X=(\\d+)\\nY=(\\d+)"));
    const QRegularExpressionMatch at = xy.match(QString::fromLatin1(where));
    QVERIFY2(at.hasMatch(), where.constData());
    const QPoint pointerAtTheShot(at.captured(1).toInt(), at.captured(2).toInt());
    QVERIFY(server->moveTo(popover.center()));
    std::optional<QString> scanned;
    QTRY_VERIFY_WITH_TIMEOUT(server->xdotool({QStringLiteral("click"), QStringLiteral("5")})
                                 && (scanned = decodeQr(QImage(popoverScreenshot(
                                         popover, QStringLiteral("settings-popover-dark-code.png"))))),
                             waitMs);
    QVERIFY(server->xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("30"),
                             QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("4")}));
    // Back where the first picture was taken: its top cards stand where they stood (the scroll
    // bar beside them may still be fading).
    QVERIFY(server->moveTo(pointerAtTheShot));
    const auto topCards = [](const QImage &shot) { return shot.copy(0, 0, shot.width() * 4 / 5, 120); };
    QTRY_VERIFY_WITH_TIMEOUT(
        topCards(QImage(popoverScreenshot(popover, QStringLiteral("settings-popover-dark-top.png"))))
            == topCards(QImage(darkShot)),
        waitMs);

    QVERIFY(server->clickAt(map.point(popover, QStringLiteral("fontSizePlus"))));
    QVERIFY(server->clickAt(map.point(popover, QStringLiteral("accentSwatch:#f0b429"))));
    // A press at the slider's left end is the lowest height.
    QVERIFY(server->clickAt(map.point(popover, QStringLiteral("panelHeightSlider"), {0.0, 0.5})));
    const int lowest = int(ResizeGeometry::minExpandedSize.height());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig->app.panelGeometry().height(), lowest, waitMs);
    QVERIFY(heightBefore != lowest);

    // Closed, the popover gives the keys back to the tab, whose shell already sees the larger
    // font as fewer columns (and the lower panel as fewer rows). The pointer goes back onto the
    // lower panel first, or the panel would fold away once the popover no longer holds it.
    QVERIFY(server->moveTo(pointInPanelBeside(popover)));
    QVERIFY(server->key(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->app.findWindow(isSettingsPopover).isEmpty(), waitMs);
    const QString sizeAfter = shellSize(QStringLiteral("size-after"));
    QVERIFY(!sizeAfter.isEmpty());
    const auto columns = [](const QString &size) { return size.section(QLatin1Char(' '), 1).toInt(); };
    QVERIFY2(columns(sizeAfter) < columns(sizeBefore), qPrintable(sizeBefore + " -> " + sizeAfter));

    QVERIFY(m_rig->app.terminate(waitMs));
    const QString token = QSettings(AppProcess::settingsFile(settingsDir()), QSettings::IniFormat)
                              .value(QStringLiteral("Wendlark.remoteToken"))
                              .toString();
    QVERIFY(!token.isEmpty());
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("Remote server started on port (\\d+)"))
            .match(fileText(m_rig->dir.file(QStringLiteral("app.log"))));
    QVERIFY(port.hasMatch());
    QCOMPARE(*scanned, QStringLiteral("http://127.0.0.1:%1/?t=%2").arg(port.captured(1), token));
    auto stored = storedSettings();
    QVERIFY(stored);
    QCOMPARE(stored->fontSize.value_or(-1), 15.0);
    QCOMPARE(stored->accentHex.value_or(QString()), QStringLiteral("#f0b429"));
    QCOMPARE(stored->expandedSize.value_or(QSizeF()).height(), ResizeGeometry::minExpandedSize.height());

    // Back after a restart, in the light appearance this time.
    storeAppearance(Appearance::light);
    QVERIFY(m_rig->app.launch(options(), waitMs) && m_rig->app.openPanel(waitMs));
    QCOMPARE(m_rig->app.panelGeometry().height(), int(ResizeGeometry::minExpandedSize.height()));
    popover = openPopover();
    QVERIFY(!popover.isEmpty());
    QVERIFY(!popoverScreenshot(popover, QStringLiteral("settings-popover-light.png")).isEmpty());
    // The popover shows the stored values: the amber swatch carries its ring.
    const QImage light = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint amberRing = map.point(popover, QStringLiteral("accentSwatch:#f0b429"), {0.02, 0.5});
    QCOMPARE(QColor(light.pixel(amberRing)).name(), QStringLiteral("#f0b429"));
    QVERIFY(server->key(QStringLiteral("Escape")));
    QVERIFY(m_rig->app.terminate(waitMs));
    stored = storedSettings();
    QVERIFY(stored);
    QCOMPARE(stored->fontSize.value_or(-1), 15.0);
    QCOMPARE(stored->accentHex.value_or(QString()), QStringLiteral("#f0b429"));
    QVERIFY(stored->appearance == Appearance::light);
}

void tst_SettingsX11::newInstallListensOnlyOnceSwitchedOnAndKeepsItsPort()
{
    const PopoverMap map;
    const QString log = m_rig->dir.file(QStringLiteral("app.log"));
    // The pill comes after the splash, long after the launch asked for the phone server.
    QVERIFY(m_rig->app.launch(options(), waitMs) && m_rig->app.openPanel(waitMs));
    QCOMPARE(listeningTcpPorts(m_rig->app.pid()), QList<quint16>());
    QVERIFY(!fileText(log).contains(QStringLiteral("Remote server started")));

    const QRect popover = openPopover();
    QVERIFY(!popover.isEmpty());
    QVERIFY(server->clickAt(map.point(popover, QStringLiteral("phoneOnNetworkSwitch"))));
    QList<quint16> ports;
    QVERIFY(QTest::qWaitFor([&] { return !(ports = listeningTcpPorts(m_rig->app.pid())).isEmpty(); },
                            waitMs));
    QCOMPARE(ports.size(), 1);
    QVERIFY(
        fileText(log).contains(QStringLiteral("Remote server started on port %1").arg(ports.first())));
    // For a person to look at: the card with its address and code, once the popover has grown
    // to show them (one already at its highest keeps its height).
    (void)QTest::qWaitFor(
        [&] { return m_rig->app.findWindow(isSettingsPopover).height() != popover.height(); },
        waitMs / 5);
    QVERIFY(!popoverScreenshot(m_rig->app.findWindow(isSettingsPopover),
                               QStringLiteral("settings-phone-on-network.png"))
                 .isEmpty());
    QVERIFY(server->key(QStringLiteral("Escape")));
    QVERIFY(m_rig->app.terminate(waitMs));

    for (int restart = 1; restart <= 3; ++restart) {
        QVERIFY(m_rig->app.launch(options(), waitMs));
        QList<quint16> now;
        QVERIFY(QTest::qWaitFor([&] { return !(now = listeningTcpPorts(m_rig->app.pid())).isEmpty(); },
                                waitMs));
        QCOMPARE(now, ports);
        QVERIFY(m_rig->app.terminate(waitMs));
    }
}

int main(int argc, char **argv)
{
    return wendlark::test::runTestOnXServer<QApplication, tst_SettingsX11>(
        argc, argv, {.windowManager = true}, server);
}

#include "tst_SettingsX11.moc"
