// The user's hot key in the real application under a real X server (Xvfb with openbox), pressed
// by xdotool like a user next to another application's window: a chord recorded in the settings
// toggles the panel and the old one goes back to the other application; refused chords change
// nothing; the chord is the same physical key in another layout; a keymap without the key turns
// it off and the next keymap brings it back; two monitors. Each test has its own socket,
// settings folder and daemon, and gives the server back its US keymap and single monitor.

#include "AppRig.h"
#include "PeerWindow.h"
#include "settings/SettingsPopoverView.h"
#include "state/LarkState.h"
#include "state/SessionSnapshot.h"
#include "ShownSettingsView.h"
#include "views/controls/LarkPopoverWindow.h"
#include "XServer.h"
#include "TestWaits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

using wendlark::test::waitMs;
// Enough wheel steps to bring the popover's end into view from its top.
constexpr int wheelStepsToTheEnd = 40;

XServer *server = nullptr;

const QString storedKey = u"Wendlark.hotKey"_s;
// Control+Alt with the key that gives "a" on a US keyboard and "q" on a French one.
const QString ctrlAltA = u"Ctrl+Alt+<AC01>:61"_s;
const QString missingKeyLog = u"The keymap has no key for Ctrl+`"_s;

bool isSettingsPopover(const QRect &g)
{
    return g.width()
            == SettingsPopoverView::popoverWidth + 2 * LarkPopoverWindow::border
                   + LarkPopoverWindow::arrowHeight
        && g.height() > 100
        && g.height() <= SettingsPopoverView::maxHeight + 2 * LarkPopoverWindow::border;
}

// Where the recorder's chip lies in the popover scrolled to its end, from the left of the
// popover's view and from its bottom: the same view built here, on the same X server with the
// same fonts. At its end the footer's place counts from the bottom, whatever the cards above it
// hold. Built before the application opens its popover, whose keyboard its window would take.
QPoint chipFromTheEnd()
{
    ShownSettingsView shown;
    if (!shown.show())
        return QPoint();
    const SettingsPopoverView &view = shown.view;
    QScrollBar *bar = view.findChild<QScrollArea *>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    const QWidget *chip = view.findChild<QWidget *>(u"hotKeyChip"_s);
    const QPoint centre = chip->mapTo(&view, chip->rect().center());
    return QPoint(centre.x(), view.height() - centre.y());
}

// The screen point of a place given as chipFromTheEnd() gives it, in the popover whose window
// lies at `popover`.
QPoint inPopover(const QRect &popover, QPoint fromTheEnd)
{
    const int viewBottom = popover.bottom() + 1 - LarkPopoverWindow::border;
    return QPoint(popover.left() + LarkPopoverWindow::arrowHeight + LarkPopoverWindow::border
                      + fromTheEnd.x(),
                  viewBottom - fromTheEnd.y());
}

bool run(const QString &program, const QStringList &arguments)
{
    return server->run(program, arguments).has_value();
}

} // namespace

class tst_AppHotKeyEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_peer.stop(); }
    void init();
    void cleanup();
    void recordedChordTogglesThePanelAndTheOldOneNoLonger_data();
    void recordedChordTogglesThePanelAndTheOldOneNoLonger();
    void chordIsTheSameKeyInAnotherLayoutAndBack();
    void keymapWithoutTheKeyThenANormalOneBringsItBack();
    void hotKeyOpensThePanelOnTheMonitorWithThePointer();

private:
    bool launch() { return m_rig->app.launch(options(), waitMs); }
    AppProcess::Options options() const;
    QString storedChord() const;
    int storedTabCount() const;
    bool isExpanded() const { return AppProcess::isExpanded(m_rig->app.panelGeometry()); }
    bool isPill() const { return AppProcess::isPill(m_rig->app.panelGeometry()); }
    // Presses `chord` with the peer holding the keyboard; true once the panel is open.
    bool openWith(const QString &chord);
    // Presses `chord` with the peer holding the keyboard and then a marker: true when the peer
    // had both and the panel stayed as it was.
    bool reachesThePeer(const QString &chord, int qtKey);
    // Loads the server's keymap without the key named `keyName`, as a keyboard without it has.
    bool loadKeymapWithout(const QString &keyName);
    QString log() const { return fileText(m_rig->dir.file(u"app.log"_s)); }

    PeerWindow m_peer;
    std::unique_ptr<AppRig> m_rig;
    QPoint m_chipFromTheEnd;
};

void tst_AppHotKeyEndToEnd::initTestCase()
{
    // Far from the panel's first place, the pill and the pointer's resting place.
    QVERIFY(m_peer.start(QStringLiteral(PEER_PATH), QRect(1000, 100, 300, 200)));
    m_chipFromTheEnd = chipFromTheEnd();
}

void tst_AppHotKeyEndToEnd::init()
{
    m_rig = std::make_unique<AppRig>(*server, QStringLiteral(APP_PATH), QStringLiteral(DAEMON_PATH));
    QVERIFY(m_rig->daemonStarted());
}

void tst_AppHotKeyEndToEnd::cleanup()
{
    m_rig.reset();
    QVERIFY(run(u"setxkbmap"_s, {u"us"_s}));
}

AppProcess::Options tst_AppHotKeyEndToEnd::options() const
{
    AppProcess::Options o = m_rig->options();
    o.errorOutputFile = m_rig->dir.file(u"app.log"_s);
    return o;
}

QString tst_AppHotKeyEndToEnd::storedChord() const
{
    QSettings disk(AppProcess::settingsFile(m_rig->settingsDir()), QSettings::IniFormat);
    return disk.value(storedKey).toString();
}

int tst_AppHotKeyEndToEnd::storedTabCount() const
{
    QSettings disk(AppProcess::settingsFile(m_rig->settingsDir()), QSettings::IniFormat);
    return int(SessionSnapshot::decodeList(disk.value(u"Wendlark.sessionSnapshots"_s).toByteArray())
                   .value_or(QList<SessionSnapshot>{})
                   .size());
}

bool tst_AppHotKeyEndToEnd::openWith(const QString &chord)
{
    return server->activate(m_peer.id()) && server->key(chord)
        && QTest::qWaitFor([&] { return isExpanded(); }, waitMs);
}

bool tst_AppHotKeyEndToEnd::reachesThePeer(const QString &chord, int qtKey)
{
    const QRect before = m_rig->app.panelGeometry();
    const QByteArray key = PeerWindow::keyLine(qtKey);
    const QByteArray marker = PeerWindow::keyLine(Qt::Key_F12);
    const int keysBefore = m_peer.count(key);
    const int markersBefore = m_peer.count(marker);
    if (!server->activate(m_peer.id()) || !server->key(chord) || !server->key(u"F12"_s))
        return false;
    // The marker reaches the peer after every key before it, and the application would have
    // toggled the panel on its own connection before the peer saw the marker's press.
    return QTest::qWaitFor([&] { return m_peer.count(marker) == markersBefore + 1; }, waitMs)
        && m_peer.count(key) == keysBefore + 1 && m_rig->app.panelGeometry() == before;
}

bool tst_AppHotKeyEndToEnd::loadKeymapWithout(const QString &keyName)
{
    const QString full = m_rig->dir.file(u"keymap.xkb"_s);
    const QString less = m_rig->dir.file(u"keymap-less.xkb"_s);
    if (!run(u"xkbcomp"_s, {u"-w"_s, u"0"_s, server->display(), full}))
        return false;
    QFile in(full);
    QFile out(less);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    // The key's code, its alias, its symbols and its place in the geometry all go.
    const QByteArray name = '<' + keyName.toLatin1() + '>';
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith(name + " =") || trimmed.startsWith("key " + name)
            || (trimmed.startsWith("alias") && trimmed.contains("= " + name)))
            continue;
        line.replace("{ " + name + ", \"NORM\",   1 }, ", "");
        out.write(line);
    }
    out.close();
    return run(u"xkbcomp"_s, {u"-w"_s, u"0"_s, less, server->display()});
}

void tst_AppHotKeyEndToEnd::recordedChordTogglesThePanelAndTheOldOneNoLonger_data()
{
    QTest::addColumn<QString>("refused"); // pressed in the recorder before the chord it takes
    QTest::addColumn<bool>("screenshots");
    QTest::newRow("taken at once") << QString() << true;
    QTest::newRow("no modifier") << u"b"_s << false;
    QTest::newRow("Shift is no modifier of a hot key") << u"shift+b"_s << false;
    QTest::newRow("a row of the shortcuts list") << u"super+t"_s << false;
    QTest::newRow("the Ctrl+Shift form of a row") << u"ctrl+shift+t"_s << false;
}

void tst_AppHotKeyEndToEnd::recordedChordTogglesThePanelAndTheOldOneNoLonger()
{
    QFETCH(QString, refused);
    QFETCH(bool, screenshots);
    QVERIFY(!m_chipFromTheEnd.isNull());
    QVERIFY(launch());
    QVERIFY(openWith(u"ctrl+grave"_s));
    QVERIFY(server->key(u"ctrl+shift+comma"_s));
    QRect popover;
    QVERIFY(QTest::qWaitFor(
        [&] { return !(popover = m_rig->app.findWindow(isSettingsPopover)).isEmpty(); }, waitMs));
    // Wheel steps and the click after them reach the popover in order. The wheel turns in the
    // column's margin, where no card takes it or a press of its button.
    const QPoint margin(popover.left() + LarkPopoverWindow::arrowHeight + LarkPopoverWindow::border
                            + SettingsPopoverView::padding / 2,
                        popover.center().y());
    for (int i = 0; i < wheelStepsToTheEnd; ++i)
        QVERIFY(server->clickAt(margin, 5));
    QVERIFY(server->clickAt(inPopover(popover, m_chipFromTheEnd)));
    if (!refused.isEmpty())
        QVERIFY(server->key(refused));
    // A refused chord leaves the recorder recording: the next one is taken.
    QVERIFY(server->key(u"ctrl+alt+a"_s));
    QTRY_COMPARE_WITH_TIMEOUT(storedChord(), ctrlAltA, waitMs);
    if (screenshots) {
        // The panel with its settings open, the recorder showing the chord it took.
        const QRect shown = m_rig->app.panelGeometry().united(m_rig->app.findWindow(isSettingsPopover));
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0).copy(
            shown.adjusted(-20, -20, 20, 20));
        QVERIFY(shot.save(artifactPath(u"hot-key-recorded.png"_s)));
    }
    QCOMPARE(storedTabCount(), 1);

    // The new chord closes the panel from its settings, and opens it from another application.
    QVERIFY(server->key(u"ctrl+alt+a"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isPill(), waitMs);
    QVERIFY(reachesThePeer(u"ctrl+grave"_s, Qt::Key_QuoteLeft));
    QVERIFY(isPill());
    QVERIFY(openWith(u"ctrl+alt+a"_s));
}

void tst_AppHotKeyEndToEnd::chordIsTheSameKeyInAnotherLayoutAndBack()
{
    {
        QVERIFY(QDir().mkpath(m_rig->settingsDir()));
        QSettings disk(AppProcess::settingsFile(m_rig->settingsDir()), QSettings::IniFormat);
        disk.setValue(storedKey, ctrlAltA);
    }
    QVERIFY(launch());
    QVERIFY(openWith(u"ctrl+alt+a"_s));
    QVERIFY(server->key(u"ctrl+alt+a"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isPill(), waitMs);

    // On a French keyboard the same key gives "q"; the "a" key is another one.
    QVERIFY(run(u"setxkbmap"_s, {u"fr"_s}));
    QVERIFY(reachesThePeer(u"ctrl+alt+a"_s, Qt::Key_A));
    QVERIFY(openWith(u"ctrl+alt+q"_s));
    QVERIFY(server->key(u"ctrl+alt+q"_s));
    QTRY_VERIFY_WITH_TIMEOUT(isPill(), waitMs);

    QVERIFY(run(u"setxkbmap"_s, {u"us"_s}));
    QVERIFY(openWith(u"ctrl+alt+a"_s));
    QCOMPARE(storedChord(), ctrlAltA);
}

void tst_AppHotKeyEndToEnd::keymapWithoutTheKeyThenANormalOneBringsItBack()
{
    QVERIFY(launch());
    QVERIFY(loadKeymapWithout(u"TLDE"_s));
    QTRY_VERIFY_WITH_TIMEOUT(log().contains(missingKeyLog), waitMs);
    // Another keymap without it: tried again, and not said again.
    QVERIFY(loadKeymapWithout(u"TLDE"_s));
    QVERIFY(run(u"setxkbmap"_s, {u"us"_s}));
    QVERIFY(openWith(u"ctrl+grave"_s));
    QCOMPARE(log().count(missingKeyLog), 1);
}

void tst_AppHotKeyEndToEnd::hotKeyOpensThePanelOnTheMonitorWithThePointer()
{
    QVERIFY(launch());
    // Two monitors side by side on the one screen; the panel's pill is on the left one.
    QVERIFY(run(u"xrandr"_s, {u"--setmonitor"_s, u"left"_s, u"720/190x900/254+0+0"_s, u"screen"_s}));
    QVERIFY(run(u"xrandr"_s, {u"--setmonitor"_s, u"right"_s, u"720/190x900/254+720+0"_s, u"none"_s}));
    const auto removeMonitors = qScopeGuard([] {
        run(u"xrandr"_s, {u"--delmonitor"_s, u"left"_s});
        run(u"xrandr"_s, {u"--delmonitor"_s, u"right"_s});
    });
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, waitMs);

    QVERIFY(server->moveTo(QPoint(800, 600)));
    QVERIFY(openWith(u"ctrl+grave"_s));
    QVERIFY(m_rig->app.panelGeometry().left() >= 720);
}

int main(int argc, char **argv)
{
    return runTestOnXServer<QApplication, tst_AppHotKeyEndToEnd>(argc, argv, {.windowManager = true},
                                                                 server);
}

#include "tst_AppHotKeyEndToEnd.moc"
