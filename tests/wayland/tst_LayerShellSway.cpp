// The real application on a headless sway with our layer-shell plugin, beside a floating native
// window of another application: the pill at the output's left edge above that window (seen by
// grim), the pointer over it, `wendlark --toggle` and the chord sway binds with `bindsym` opening
// the panel with the keyboard, typing running in its shell, the keys going back to the native
// window once it closes, and the settings popover as a popup of the panel that takes clicks and
// keys. Keys and pointer moves come from the tests' own virtual devices.

#include "LayerShellApp.h"
#include "SwayPanelTest.h"
#include "platform/CompositorBinding.h"

#include <QTest>

#include <optional>

using namespace wendlark;
using namespace wendlark::test;
using namespace Qt::StringLiterals;

namespace {

// Where the peer floats: the output's left part, all rows.
const QRect peerArea(0, 0, 640, SwayServer::outputHeight);
// A swatch of the settings' accent colours, a colour nothing else on the screen shows.
const QColor swatchColour(u"#e05a9b"_s);

// The panel and its popovers open over the peer's side: colours are looked for there alone, a
// row at a time (a whole screenshot a pixel at a time made each wait crawl under load).
template<typename Visit>
void forEachOf(const QImage &shot, const QColor &colour, Visit visit)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const QRect area = peerArea.intersected(image.rect());
    const QRgb wanted = colour.rgb();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (line[x] == wanted)
                visit(QPoint(x, y));
        }
    }
}

int countOf(const QImage &shot, const QColor &colour)
{
    int count = 0;
    forEachOf(shot, colour, [&](QPoint) { ++count; });
    return count;
}

// The middle of the pixels of `colour`, or none where it does not show.
std::optional<QPoint> middleOf(const QImage &shot, const QColor &colour)
{
    QPoint sum;
    int count = 0;
    forEachOf(shot, colour, [&](QPoint p) {
        sum += p;
        ++count;
    });
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

} // namespace

class tst_LayerShellSway : public SwayPanelTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        startDesktop();
        if (QTest::currentTestFailed())
            return;
        // The user's line, told to the running sway, with the command run with this test's
        // folders.
        QVERIFY(m_sway.swaymsg({withTestsCommand(CompositorBinding::swayLine(HotKey::defaultChord()))})
                    .has_value());
    }

    // Kept beside the screenshots, for a failure's reader.
    void cleanupTestCase() { stopDesktop(u"sway-app.log"_s); }

    void thePillSitsAtTheLeftEdgeAboveANativeWindow()
    {
        startPeerAndApp();
        // The peer is a native window floating over the output's left part.
        const std::optional<QByteArray> tree = m_sway.swaymsg({u"-t"_s, u"get_tree"_s});
        QVERIFY(tree && tree->contains("\"app_id\": \"wendlark_x11_peer\""));
        QVERIFY(tree->contains("\"type\": \"floating_con\""));
        QVERIFY2(QTest::qWaitFor([&] { return pillRows(screenshot(), peerArea).size() >= 100; }, waitMs),
                 qPrintable(u"pill rows: %1"_s.arg(pillRows(screenshot(), peerArea).size())));
        screenshot().save(artifactPath(u"sway-pill-above-native-window.png"_s));
    }

    // --toggle and the bound chord each open the panel with the keyboard; the next --toggle
    // closes it and the keys reach the native window that had them.
    void theOpenPanelTakesTheKeysAndHandsThemBack_data()
    {
        QTest::addColumn<bool>("byChord");
        QTest::newRow("wendlark --toggle") << false;
        QTest::newRow("the chord sway binds") << true;
    }

    void theOpenPanelTakesTheKeysAndHandsThemBack()
    {
        QFETCH(bool, byChord);
        startPeerAndApp();
        // The pointer rests where the panel opens: the panel that closes from under it must not
        // take its own shrinking away for the pointer moving onto the pill (it opened again and
        // kept the next keys).
        QVERIFY(pointerTo(QPoint(100, 100)));
        QVERIFY(
            pillRows(screenshot(), peerArea).size() >= 100
            || QTest::qWaitFor([&] { return pillRows(screenshot(), peerArea).size() >= 100; }, waitMs));
        // The native window has the keyboard before.
        const int before = m_peer.keyCount();
        QVERIFY(type(u"q"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.keyCount(), before + 1, waitMs);

        QVERIFY(byChord ? chord(u"ctrl+grave"_s) : toggle());
        // Sway runs the chord's command on its own time: the panel covers the peer once open.
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        const QString typed = m_home + u"/typed-"_s + QString::number(byChord);
        // The shell may still be starting: the line is typed again until the file appears.
        QVERIFY(LayerShellApp::typeUntilWritten(m_input, typed, u"through-layer-shell"_s));
        // Nothing typed reached the peer; of the chord, sway passes on the Control key it holds
        // (every client sees modifiers go down) and keeps the bound key.
        const int whileOpen = m_peer.keyCount();
        QCOMPARE(whileOpen, before + 1 + m_peer.count(PeerWindow::keyLine(Qt::Key_Control)));
        QCOMPARE(m_peer.count(PeerWindow::keyLine(Qt::Key_QuoteLeft)), 0);

        QVERIFY(byChord ? chord(u"ctrl+grave"_s) : toggle());
        // The marker: a key that reaches the peer once the panel gave the keyboard back.
        QVERIFY(peerGetsKeys(whileOpen));
        QVERIFY(m_peer.count(PeerWindow::keyLine(Qt::Key_M)) >= 1);
    }

    // The pointer over the pill opens the panel, which takes the keys; moving away closes it and
    // the keys go back to the native window.
    void hoveringThePillOpensThePanelAndLeavingClosesIt()
    {
        startPeerAndApp();
        int middle = -1;
        QVERIFY(
            QTest::qWaitFor([&] { return (middle = pillMiddle(screenshot(), peerArea)) >= 0; }, waitMs));
        QVERIFY(pointerTo(QPoint(SwayServer::outputWidth - 10, SwayServer::outputHeight / 2)));
        QVERIFY(pointerTo(QPoint(4, middle)));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        const int before = m_peer.keyCount();
        const QString typed = m_home + u"/typed-hover"_s;
        QVERIFY(LayerShellApp::typeUntilWritten(m_input, typed, u"through-hover"_s));
        QCOMPARE(m_peer.keyCount(), before);

        // Away over the empty right half of the output.
        QVERIFY(pointerTo(QPoint(SwayServer::outputWidth - 10, SwayServer::outputHeight / 2)));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
        QVERIFY(peerGetsKeys(before));
    }

    // The settings popover hangs from the panel as its popup, not as a window of its own in
    // sway's tree; a click on one of its accent swatches and Escape reach it, not the panel
    // beneath.
    void theSettingsPopoverIsAPopupOfThePanelAndTakesClicksAndKeys()
    {
        startPeerAndApp();
        QVERIFY(QTest::qWaitFor([&] { return pillRows(screenshot(), peerArea).size() >= 100; }, waitMs));
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        // The panel holds the keyboard once a line typed into it runs in its shell.
        const QString typed = m_home + u"/typed-popover"_s;
        QVERIFY(LayerShellApp::typeUntilWritten(m_input, typed, u"before-settings"_s));

        QVERIFY(chord(u"super+comma"_s));
        std::optional<QPoint> swatch;
        QVERIFY(QTest::qWaitFor(
            [&] { return (swatch = middleOf(screenshot(), swatchColour)).has_value(); }, waitMs));
        const QImage popover = screenshot();
        popover.save(artifactPath(u"sway-settings-popover.png"_s));
        const int swatchPixels = countOf(popover, swatchColour);
        // Sway's tree holds every toplevel: none of them is the application's.
        const std::optional<QByteArray> tree = m_sway.swaymsg({u"-t"_s, u"get_tree"_s});
        QVERIFY(tree);
        QVERIFY(!tree->contains("\"pid\": " + QByteArray::number(m_app.processId()) + ','));

        QVERIFY(pointer(u"click"_s, *swatch));
        // The accent became the swatch's: it shows in the card's dot, its slider and its switches.
        QVERIFY(QTest::qWaitFor([&] { return countOf(screenshot(), swatchColour) > 2 * swatchPixels; },
                                waitMs));

        QVERIFY(chord(u"Escape"_s));
        // The accent is magenta now elsewhere too: the swatch's own place shows what lies beneath.
        QVERIFY(
            QTest::qWaitFor([&] { return screenshot().pixelColor(*swatch) != swatchColour; }, waitMs));
        QVERIFY(panelShown(screenshot()));
        QVERIFY(toggle());
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
    }

private:
    void startPeerAndApp()
    {
        if (m_app.state() == QProcess::NotRunning)
            QVERIFY(startApp());
        QVERIFY(startPeerOnce(peerArea, waitMs));
        // Sway focuses the newest window: give the peer the keyboard.
        QVERIFY(focusThePeer());
    }
};

QTEST_GUILESS_MAIN(tst_LayerShellSway)
#include "tst_LayerShellSway.moc"
