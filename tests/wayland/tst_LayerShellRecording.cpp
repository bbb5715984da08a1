// The hot key recorded in the settings of the real application on a headless sway (or KWin, built
// with ON_KWIN, with the desktop portal and its KDE backend) with our layer-shell plugin, beside a
// native window of another application that covers the output, as a user does it: the panel opened
// by the chord bound now, its settings opened, scrolled to their end, the recorder's chip clicked
// and a new chord pressed on the compositor's keyboard. The chord is stored in the settings file and
// shown in the chip; on sway the configuration line the settings offer follows it (copied from them
// and pasted into the panel's shell, as a user copies it into sway's configuration, then given to
// sway), on KWin the portal binds it in KWin's global shortcuts; the new chord then closes and
// opens the panel, and the old one goes to the native window. Keys and the pointer come from the
// tests' own virtual devices (KWin's fake input there). Where the recorder's chip lies comes from
// the same settings view built here offscreen with the same fonts.

#include "LayerShellApp.h"
#include "AppProcess.h"
#include "OwnProcess.h"
#include "PeerWindow.h"
#include "StateFixture.h"
#include "TestDirs.h"
#include "base/HotKey.h"
#include "platform/CompositorBinding.h"
#include "settings/SettingsPopoverView.h"
#ifdef ON_KWIN
#include "KWinSession.h"
#include "platform/PortalHotKey.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QKeyCombination>
#else
#include "SwayServer.h"
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <optional>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

#ifdef ON_KWIN
using Compositor = KWinSession;
const QString compositorName = u"kwin"_s;
// A window rule of KWin's makes the peer cover the output.
const QByteArray peerRule = "[General]\ncount=1\nrules=1\n\n"
                            "[1]\nDescription=the tests' native window\n"
                            "wmclass=wendlark_x11_peer\nwmclassmatch=1\n"
                            "position=0,0\npositionrule=2\n"
                            "size=1280,800\nsizerule=2\n"
                            "noborder=true\nnoborderrule=2\n";
// KDE's portal names the component of our shortcuts after the application.
const QString component = u"wendlark"_s;

QStringList asCompositorUser(const QStringList &command)
{
    return KWinSession::asKWinUser(command);
}

bool giveToCompositorUser(const QString &path)
{
    return KWinSession::giveToKWinUser(path);
}
#else
using Compositor = SwayServer;
const QString compositorName = u"sway"_s;

// Sway refuses root, so as root the application runs as the compositor's user too.
QStringList asCompositorUser(const QStringList &command)
{
    return SwayServer::asSwayUser(command);
}

bool giveToCompositorUser(const QString &path)
{
    return SwayServer::giveToSwayUser(path);
}
#endif

const QSize outputSize(Compositor::outputWidth, Compositor::outputHeight);
// The peer's colour (Qt::darkCyan); it covers the whole output.
const QColor peerColour(0, 128, 128);
// A swatch of the settings' accent colours, a colour nothing else on the screen shows.
const QColor swatchColour(u"#e05a9b"_s);
// The pill is 9 pixels wide: its first 8 columns are the pill's, never the peer's.
constexpr int pillColumns = 8;
// A point the open panel covers and its settings do not.
const QPoint panelProbe(Compositor::outputWidth / 4, Compositor::outputHeight / 2 - 100);
// Control+Alt with the key that gives "y" on a US keyboard, as the recorder stores it.
const HotKey::Chord newChord{HotKey::controlMask | HotKey::mod1Mask, u"AD06"_s, 0x79};
// More notches than the settings are long: the wheel stops at their end.
constexpr int wheelStepsToTheEnd = 80;

// Whether the pill shows above the peer: rows whose first pillColumns pixels all show something
// other than the peer, whose far side shows in the same row.
bool pillShown(const QImage &shot)
{
    for (int y = 0; y < shot.height(); ++y) {
        bool pill = shot.pixelColor(shot.width() - 1, y) == peerColour;
        for (int x = 0; pill && x < pillColumns; ++x)
            pill = shot.pixelColor(x, y) != peerColour;
        if (pill)
            return true;
    }
    return false;
}

bool panelShown(const QImage &shot)
{
    return !shot.isNull() && shot.pixelColor(panelProbe) != peerColour;
}

// The middle of the pixels of `colour`, or none where it does not show.
std::optional<QPoint> middleOf(const QImage &shot, const QColor &colour)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = colour.rgb();
    QPoint sum;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == wanted) {
                sum += QPoint(x, y);
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

// How many pixels of two images of one size differ.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x)
            differing += left.pixel(x, y) != right.pixel(x, y) ? 1 : 0;
    }
    return differing;
}

// Where the settings' parts lie in the popover's view and what the chip shows, from the same view
// built here offscreen: the swatch at the view's top, and at its end, where the test's wheel
// leaves it, the chip before and after the new chord (the way back to the default chord then shows
// beneath it), and the copy button of sway's line.
struct PopoverLayout {
    QPoint swatch;
    QPoint chip;
    QRect recordedChip;
    QImage recordedChipImage;
    QPoint copyLine;
};

std::optional<PopoverLayout> popoverLayout()
{
    StateFixture fixture;
    const std::unique_ptr<LarkState> state = fixture.make();
    SettingsPopoverView view(*state);
    view.resize(view.sizeHint());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return std::nullopt;
    PopoverLayout layout;
    const std::optional<QPoint> swatch = middleOf(view.grab().toImage(), swatchColour);
    if (!swatch)
        return std::nullopt;
    layout.swatch = *swatch;
    QScrollBar *bar = view.findChild<QScrollArea *>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    auto *chip = view.findChild<QAbstractButton *>(u"hotKeyChip"_s);
    layout.chip = chip->mapTo(&view, chip->rect().center());
    if (state->chooseHotKey(newChord) != HotKey::Grab::taken || chip->text() != HotKey::label(newChord))
        return std::nullopt;
    // Laid out again with the way back to the default chord shown.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    layout.recordedChip = QRect(chip->mapTo(&view, QPoint()), chip->size());
    layout.recordedChipImage = view.grab(layout.recordedChip).toImage();
    // The line's copy button shares its row.
    if (const auto *line = view.findChild<QWidget *>(u"swayBindingLine"_s)) {
        const auto *copy = line->parentWidget()->findChild<QAbstractButton *>();
        layout.copyLine = copy->mapTo(&view, copy->rect().center());
    }
    return layout;
}

} // namespace

class tst_LayerShellRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifdef ON_KWIN
        if (KWinSession::installedKWin().isEmpty())
            QSKIP("kwin_wayland is not installed");
        // Sway's line is offered under sway alone.
        qunsetenv("SWAYSOCK");
#else
        // The view built here offers sway's line below the recorder, as the application's does.
        qputenv("SWAYSOCK", "sway");
#endif
        m_layout = popoverLayout();
        qunsetenv("SWAYSOCK");
        QVERIFY(m_layout.has_value());
        QVERIFY(m_dir.isValid());
        m_home = m_dir.file(u"home"_s);
        QVERIFY(LayerShellApp::makeHome(m_dir.path(), m_home, giveToCompositorUser));
#ifdef ON_KWIN
        QVERIFY2(m_compositor.start(peerRule), qPrintable(m_compositor.errorString()));
        if (!m_compositor.startPortal()) {
            // A portal that is installed and does not come up is a failure, not a reason to skip.
            QVERIFY2(m_compositor.errorString().contains(u"not installed"_s),
                     qPrintable(m_compositor.errorString()));
            QSKIP(qPrintable(m_compositor.errorString()));
        }
#else
        QVERIFY2(
            m_compositor.start(
                u"for_window [app_id=\"wendlark_x11_peer\"] floating enable, move position 0 0\n"_s),
            qPrintable(m_compositor.errorString()));
        // The user's line for the default chord, told to the running sway, with the command run
        // with this test's folders.
        QVERIFY(
            m_compositor.swaymsg({withTestsCommand(CompositorBinding::swayLine(HotKey::defaultChord()))})
                .has_value());
#endif
        // Plugged in before any client starts, and kept: the seat has a keyboard throughout. As
        // the compositor's user: KWin offers its fake input only to a program it can read.
        QVERIFY(LayerShellApp::startInput(
            m_input, asCompositorUser({QStringLiteral(INPUT_PATH)}),
            m_compositor.clientEnvironment(QProcessEnvironment::systemEnvironment())));
        // The daemon is the test's, as the application's user, so the test ends it.
        QVERIFY(LayerShellApp::startDaemon(m_daemon, socketPath(), asCompositorUser));
        qputenv("WAYLAND_DISPLAY",
                m_compositor.clientEnvironment({}).value(u"WAYLAND_DISPLAY"_s).toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
        // A window's first frame under a busy software-rendering KWin takes longer than most
        // waits: twice the bound.
        QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), QRect(QPoint(), outputSize), 2 * waitMs));
        QVERIFY(LayerShellApp::start(m_app, asCompositorUser({QStringLiteral(APP_PATH)}),
                                     appEnvironment(), m_dir.file(u"app.log"_s)));
    }

    void cleanupTestCase()
    {
        endProcess(m_app);
        // Kept beside the screenshots, for a failure's reader.
        QFile::remove(artifactPath(compositorName + u"-recording-app.log"_s));
        QFile::copy(m_dir.file(u"app.log"_s), artifactPath(compositorName + u"-recording-app.log"_s));
        m_peer.stop();
        endByClosingInput(m_input);
        endProcess(m_daemon);
        m_compositor.stop();
    }

    void aRecordedChordBecomesTheHotKey()
    {
#ifdef ON_KWIN
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains(u"binds the hot key to \"Ctrl+`\""_s), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_compositor.openedByPortal().size(), 1, waitMs);
#endif
        // The application is up once its pill shows: a chord before would start another one.
        QVERIFY(QTest::qWaitFor([&] { return pillShown(m_compositor.screenshot()); }, waitMs));
        giveThePeerTheKeyboard();
        QVERIFY(chord(u"ctrl+grave"_s));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_compositor.screenshot()); }, waitMs));
        QVERIFY(typeIntoShell(u"opened-by-the-old-chord"_s));

        QVERIFY(chord(u"ctrl+shift+comma"_s));
        std::optional<QPoint> swatch;
        QVERIFY(QTest::qWaitFor(
            [&] { return (swatch = middleOf(m_compositor.screenshot(), swatchColour)).has_value(); },
            waitMs));
        const QPoint view = *swatch - m_layout->swatch;
        // The wheel turns in the column's margin, where no card takes it.
        const QPoint margin = view + QPoint(SettingsPopoverView::padding / 2, m_layout->swatch.y());
        QVERIFY(pointerTo(margin));
        QVERIFY(input(u"wheel %1"_s.arg(wheelStepsToTheEnd)));
        QVERIFY(pointer(u"click"_s, view + m_layout->chip));
        QVERIFY(chord(u"ctrl+alt+y"_s));

        // Stored as the recorder took it from the key.
        QTRY_COMPARE_WITH_TIMEOUT(storedChord(), HotKey::encode(newChord), waitMs);
        // Shown in the chip, once the pointer left it.
        QVERIFY(pointerTo(margin));
        const QRect chip = m_layout->recordedChip.translated(view);
        const bool shown = QTest::qWaitFor(
            [&] {
            return differingPixels(m_compositor.screenshot().copy(chip), m_layout->recordedChipImage)
                == 0;
            },
            waitMs);
        m_compositor.screenshot().save(artifactPath(compositorName + u"-recorded-chord.png"_s));
        m_layout->recordedChipImage.save(
            artifactPath(compositorName + u"-recorded-chip-expected.png"_s));
        QVERIFY2(shown, qPrintable(u"%1 pixels differ"_s.arg(differingPixels(
                            m_compositor.screenshot().copy(chip), m_layout->recordedChipImage))));

        bindTheNewChord(view);
        if (QTest::currentTestFailed())
            return;
        // The new chord closes the panel and opens it again; the old one reaches the native window.
        QVERIFY(chord(u"ctrl+alt+y"_s));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(m_compositor.screenshot()); }, waitMs));
        giveThePeerTheKeyboard();
        const int graves = m_peer.count(PeerWindow::keyLine(Qt::Key_QuoteLeft));
        QVERIFY(chord(u"ctrl+grave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(PeerWindow::keyLine(Qt::Key_QuoteLeft)), graves + 1,
                                  waitMs);
        QVERIFY(!panelShown(m_compositor.screenshot()));
        QVERIFY(chord(u"ctrl+alt+y"_s));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(m_compositor.screenshot()); }, waitMs));
        QVERIFY(typeIntoShell(u"opened-by-the-new-chord"_s));
    }

private:
#ifdef ON_KWIN
    // The portal binds the new chord at once (KDE's then shows its shortcut settings again),
    // KWin's global shortcuts hold it for our action, and the portal tells the application so.
    void bindTheNewChord(QPoint)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_compositor.openedByPortal().size(), 2, waitMs);
        const int code = QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y).toCombined();
        QTRY_COMPARE_WITH_TIMEOUT(shortcutKeys(), QList<int>{code}, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains(u"binds the hot key to \"Ctrl+Alt+Y\""_s), waitMs);
        QVERIFY(chord(u"Escape"_s));
    }

    // The keys KWin's shortcut registry holds for our action.
    QList<int> shortcutKeys() const
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(u"org.kde.kglobalaccel"_s, u"/kglobalaccel"_s,
                                                          u"org.kde.KGlobalAccel"_s, u"shortcut"_s);
        ask << QStringList{component, QString::fromLatin1(PortalHotKey::shortcutId), component,
                           QString()};
        const QDBusMessage reply = m_compositor.bus().call(ask, QDBus::Block, waitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QList<int>>(reply.arguments().constFirst());
    }

    // A click gives the peer the keyboard (KWin 5.27 does not hand it back when a layer surface
    // lets it go); its first key shows it has it.
    void giveThePeerTheKeyboard()
    {
        QVERIFY(
            pointer(u"click"_s, QPoint(Compositor::outputWidth * 3 / 4, Compositor::outputHeight / 2)));
        QVERIFY(peerGetsKeys());
    }
#else
    // The line the settings show for the new chord, copied from them and pasted into the panel's
    // shell, replaces the old one in sway, as a user changes sway's configuration.
    void bindTheNewChord(QPoint view)
    {
        QVERIFY(pointer(u"click"_s, view + m_layout->copyLine));
        QVERIFY(chord(u"Escape"_s));
        const QString pasted = m_home + u"/pasted-line"_s;
        QVERIFY(type(u"cat > "_s + pasted));
        QVERIFY(chord(u"Return"_s));
        QVERIFY(chord(u"ctrl+shift+v"_s));
        QVERIFY(chord(u"Return"_s));
        QVERIFY(chord(u"ctrl+d"_s));
        QTRY_COMPARE_WITH_TIMEOUT(fileText(pasted), CompositorBinding::swayLine(newChord), waitMs);
        QVERIFY(m_compositor.swaymsg({u"unbindsym Ctrl+grave"_s}).has_value());
        QVERIFY(m_compositor.swaymsg({withTestsCommand(fileText(pasted))}).has_value());
    }

    // `line` with its command run with this test's folders; the compositor's socket by its full
    // path, as sway's own `exec` names it by its short name.
    QString withTestsCommand(QString line) const
    {
        const QStringList variables{u"HOME="_s + m_home,
                                    u"WAYLAND_DISPLAY="_s
                                        + m_compositor.clientEnvironment({}).value(u"WAYLAND_DISPLAY"_s),
                                    u"XDG_CONFIG_HOME="_s + m_home + u"/xdg"_s,
                                    u"XDG_RUNTIME_DIR="_s + m_home,
                                    u"WENDLARK_SETTINGS_DIR="_s + m_home + u"/settings"_s,
                                    u"WENDLARK_SOCKET="_s + socketPath(),
                                    u"WENDLARK_DAEMON="_s + QStringLiteral(DAEMON_PATH),
                                    u"QT_PLUGIN_PATH="_s + QStringLiteral(PLUGIN_DIR)};
        return line.replace(QLatin1String(CompositorBinding::toggleCommand),
                            u"env %1 %2 --toggle"_s.arg(variables.join(u' '), QStringLiteral(APP_PATH)));
    }

    void giveThePeerTheKeyboard()
    {
        QVERIFY(m_compositor.swaymsg({u"[app_id=\"wendlark_x11_peer\"] focus"_s}).has_value());
        QVERIFY(peerGetsKeys());
    }
#endif

    // The marker: a key that reaches the peer, typed until one does.
    bool peerGetsKeys()
    {
        const int before = LayerShellApp::keysBesideModifiers(m_peer);
        return LayerShellApp::typeUntil(
            m_input, [&] { return LayerShellApp::keysBesideModifiers(m_peer) > before; });
    }

    // The shell may still be starting: the line is typed again until its file appears.
    bool typeIntoShell(const QString &name)
    {
        return LayerShellApp::typeUntilWritten(m_input, m_home + u'/' + name,
                                               u"through-"_s + compositorName + u'-' + name);
    }

    QString storedChord() const
    {
        QSettings disk(AppProcess::settingsFile(m_home + u"/settings"_s), QSettings::IniFormat);
        return disk.value(u"Wendlark.hotKey"_s).toString();
    }

    QString appLog() const
    {
        return fileText(m_dir.file(u"app.log"_s));
    }
    QString socketPath() const
    {
        return m_home + u"/d.sock"_s;
    }

    QProcessEnvironment appEnvironment() const
    {
        QProcessEnvironment env = LayerShellApp::layerShellEnvironment(
            m_compositor.clientEnvironment(QProcessEnvironment::systemEnvironment()), m_home, m_home,
            socketPath());
#ifdef ON_KWIN
        env.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
#else
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
#endif
        return env;
    }

    bool input(const QString &command)
    {
        return LayerShellApp::tell(m_input, command);
    }
    bool pointer(const QString &action, QPoint at)
    {
        return LayerShellApp::pointer(m_input, action, at, outputSize);
    }
    bool pointerTo(QPoint p)
    {
        return pointer(u"move"_s, p);
    }
    bool type(const QString &text)
    {
        return input(u"type "_s + text);
    }
    bool chord(const QString &keys)
    {
        return input(u"chord "_s + keys);
    }

    std::optional<PopoverLayout> m_layout;
    TempDir m_dir;
    QString m_home;
    Compositor m_compositor;
    QProcess m_input;
    QProcess m_daemon;
    PeerWindow m_peer;
    QProcess m_app;
};

QTEST_MAIN(tst_LayerShellRecording)
#include "tst_LayerShellRecording.moc"
