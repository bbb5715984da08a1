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

#include "AppProcess.h"
#include "ImageColors.h"
#include "LayerShellApp.h"
#include "ShownSettingsView.h"
#include "base/HotKey.h"
#include "platform/CompositorBinding.h"
#ifdef ON_KWIN
#include "KWinPanelTest.h"
#include "platform/PortalHotKey.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QKeyCombination>
#else
#include "SwayPanelTest.h"
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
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
using Desktop = KWinPanelTest;
// KDE's portal names the component of our shortcuts after the application.
const QString component = u"wendlark"_s;
#else
using Desktop = SwayPanelTest;
#endif

// A swatch of the settings' accent colours, a colour nothing else on the screen shows.
const QColor swatchColour(u"#e05a9b"_s);
// Control+Alt with the key that gives "y" on a US keyboard, as the recorder stores it.
const HotKey::Chord newChord{HotKey::controlMask | HotKey::mod1Mask, u"AD06"_s, 0x79};
// More notches than the settings are long: the wheel stops at their end.
constexpr int wheelStepsToTheEnd = 80;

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

// How many pixels of two images of one size differ; more than either holds where their sizes differ.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    return changedPixels(a, b, a.rect());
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
    ShownSettingsView shown;
    if (!shown.show())
        return std::nullopt;
    SettingsPopoverView &view = shown.view;
    PopoverLayout layout;
    const std::optional<QPoint> swatch = middleOf(view.grab().toImage(), swatchColour);
    if (!swatch)
        return std::nullopt;
    layout.swatch = *swatch;
    QScrollBar *bar = view.findChild<QScrollArea *>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    auto *chip = view.findChild<QAbstractButton *>(u"hotKeyChip"_s);
    layout.chip = chip->mapTo(&view, chip->rect().center());
    if (shown.state->chooseHotKey(newChord) != HotKey::Grab::taken
        || chip->text() != HotKey::label(newChord))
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

class tst_LayerShellRecording : public Desktop {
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
        startDesktop();
        if (QTest::currentTestFailed())
            return;
#ifdef ON_KWIN
        if (!m_portal)
            QSKIP(qPrintable(m_noPortal));
#else
        // The user's line for the default chord, told to the running sway, with the command run
        // with this test's folders.
        QVERIFY(m_sway.swaymsg({withTestsCommand(CompositorBinding::swayLine(HotKey::defaultChord()))})
                    .has_value());
#endif
        // The peer covers the whole output. A window's first frame under a busy
        // software-rendering KWin takes longer than most waits: twice the bound.
        QVERIFY(startPeerOnce(outputArea(), 2 * waitMs));
        QVERIFY(startApp());
    }

    // Kept beside the screenshots, for a failure's reader.
    void cleanupTestCase()
    {
        stopDesktop(compositorName() + u"-recording-app.log"_s);
    }

    void aRecordedChordBecomesTheHotKey()
    {
#ifdef ON_KWIN
        QTRY_VERIFY_WITH_TIMEOUT(fileText(appLog()).contains(u"binds the hot key to \"Ctrl+`\""_s),
                                 waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_kwin.openedByPortal().size(), 1, waitMs);
#endif
        // The application is up once its pill shows: a chord before would start another one.
        QVERIFY(
            QTest::qWaitFor([&] { return !pillRows(screenshot(), outputArea()).isEmpty(); }, waitMs));
        giveThePeerTheKeyboard();
        QVERIFY(chord(u"ctrl+grave"_s));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        typeIntoShell(u"opened-by-the-old-chord"_s);

        QVERIFY(chord(u"ctrl+shift+comma"_s));
        std::optional<QPoint> swatch;
        QVERIFY(QTest::qWaitFor(
            [&] { return (swatch = middleOf(screenshot(), swatchColour)).has_value(); }, waitMs));
        const QPoint view = *swatch - m_layout->swatch;
        // The wheel turns in the column's margin, where no card takes it.
        const QPoint margin = view + QPoint(SettingsPopoverView::padding / 2, m_layout->swatch.y());
        QVERIFY(pointerTo(margin));
        QVERIFY(tell(u"wheel %1"_s.arg(wheelStepsToTheEnd)));
        QVERIFY(pointer(u"click"_s, view + m_layout->chip));
        QVERIFY(chord(u"ctrl+alt+y"_s));

        // Stored as the recorder took it from the key.
        QTRY_COMPARE_WITH_TIMEOUT(storedChord(), HotKey::encode(newChord), waitMs);
        // Shown in the chip, once the pointer left it.
        QVERIFY(pointerTo(margin));
        const QRect chip = m_layout->recordedChip.translated(view);
        const bool shown = QTest::qWaitFor(
            [&] { return differingPixels(screenshot().copy(chip), m_layout->recordedChipImage) == 0; },
            waitMs);
        screenshot().save(artifactPath(compositorName() + u"-recorded-chord.png"_s));
        m_layout->recordedChipImage.save(
            artifactPath(compositorName() + u"-recorded-chip-expected.png"_s));
        QVERIFY2(shown, qPrintable(u"%1 pixels differ"_s.arg(
                            differingPixels(screenshot().copy(chip), m_layout->recordedChipImage))));

        bindTheNewChord(view);
        if (QTest::currentTestFailed())
            return;
        // The new chord closes the panel and opens it again; the old one reaches the native window.
        QVERIFY(chord(u"ctrl+alt+y"_s));
        QVERIFY(QTest::qWaitFor([&] { return !panelShown(screenshot()); }, waitMs));
        giveThePeerTheKeyboard();
        const int graves = m_peer.count(PeerWindow::keyLine(Qt::Key_QuoteLeft));
        QVERIFY(chord(u"ctrl+grave"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.count(PeerWindow::keyLine(Qt::Key_QuoteLeft)), graves + 1,
                                  waitMs);
        QVERIFY(!panelShown(screenshot()));
        QVERIFY(chord(u"ctrl+alt+y"_s));
        QVERIFY(QTest::qWaitFor([&] { return panelShown(screenshot()); }, waitMs));
        typeIntoShell(u"opened-by-the-new-chord"_s);
    }

protected:
    // Of a chord, the compositor passes on the modifiers to the window that has the keyboard.
    int peerKeys() const override
    {
        return LayerShellApp::keysBesideModifiers(m_peer);
    }

private:
#ifdef ON_KWIN
    // The portal binds the new chord at once (KDE's then shows its shortcut settings again),
    // KWin's global shortcuts hold it for our action, and the portal tells the application so.
    void bindTheNewChord(QPoint)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_kwin.openedByPortal().size(), 2, waitMs);
        const int code = QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Y).toCombined();
        QTRY_COMPARE_WITH_TIMEOUT(shortcutKeys(), QList<int>{code}, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(fileText(appLog()).contains(u"binds the hot key to \"Ctrl+Alt+Y\""_s),
                                 waitMs);
        QVERIFY(chord(u"Escape"_s));
    }

    // The keys KWin's shortcut registry holds for our action.
    QList<int> shortcutKeys() const
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(u"org.kde.kglobalaccel"_s, u"/kglobalaccel"_s,
                                                          u"org.kde.KGlobalAccel"_s, u"shortcut"_s);
        ask << QStringList{component, QString::fromLatin1(PortalHotKey::shortcutId), component,
                           QString()};
        const QDBusMessage reply = m_kwin.bus().call(ask, QDBus::Block, waitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QList<int>>(reply.arguments().constFirst());
    }

    // A click gives the peer the keyboard (KWin 5.27 does not hand it back when a layer surface
    // lets it go); its first key shows it has it.
    void giveThePeerTheKeyboard()
    {
        clickThePeer();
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
        QVERIFY(m_sway.swaymsg({u"unbindsym Ctrl+grave"_s}).has_value());
        QVERIFY(m_sway.swaymsg({withTestsCommand(fileText(pasted))}).has_value());
    }

    void giveThePeerTheKeyboard()
    {
        QVERIFY(focusThePeer());
        QVERIFY(peerGetsKeys(peerKeys()));
    }
#endif

    QString storedChord() const
    {
        QSettings disk(AppProcess::settingsFile(m_home + u"/settings"_s), QSettings::IniFormat);
        return disk.value(u"Wendlark.hotKey"_s).toString();
    }

    std::optional<PopoverLayout> m_layout;
};

QTEST_MAIN(tst_LayerShellRecording)
#include "tst_LayerShellRecording.moc"
