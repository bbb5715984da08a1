// The bar's buttons and popovers: which colour each part takes in every state, the note counter,
// and the popover rules (the trigger's debounce after a dismissal, a close by the desktop
// stamping the time, a flag set elsewhere not stamping it).

#include "models/NotesStore.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "style/LarkTheme.h"
#include "views/controls/LarkPopover.h"
#include "views/controls/NavButtonLook.h"
#include "views/controls/NavIconButton.h"
#include "views/controls/NavTriggerButton.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace wendlark;
using namespace wendlark::test;
using namespace wendlark::NavButtonLook;

// Checks the bar's look helpers and popover behaviour with data-driven Qt tests. Each _data slot
// lists rows of theme, state and expected colours named by the local Named enum. The matching slot
// turns those names into colours with named() and compares them with what the NavButtonLook
// functions return. The popover tests share PopoverRig, which builds a fresh LarkState from a
// StateFixture, attaches a LarkPopover to a push button and counts content builds. The debounce
// test moves the fixture's clock forward by hand rather than waiting, so its timing holds without
// real delays.
Q_DECLARE_METATYPE(wendlark::LarkButtonTone)
Q_DECLARE_METATYPE(wendlark::SessionStatus)

namespace {

// Names for expected colours, so data rows stay free of any theme; each row is checked once with a
// dark and once with a light theme, and a name is resolved against that theme only inside the test
// slot.
enum class Named {
    clear,
    L1,
    L3,
    hoverBg,
    ctaBg,
    ctaBgHover,
    ctaFg,
    stroke3,
    fg,
    fgMid,
    fgMute,
    muted,
    active
};

// Resolves a Named value against the given theme. muted and active are two fixed colours rather
// than theme colours, because iconButtonColors passes them as iconGlyph's muted and active
// arguments, so a match shows which argument the glyph took.
QColor named(const LarkTheme &theme, Named name)
{
    switch (name) {
    case Named::clear: return Qt::transparent;
    case Named::L1: return theme.L1();
    case Named::L3: return theme.L3();
    case Named::hoverBg: return theme.hoverBg();
    case Named::ctaBg: return theme.ctaBg();
    case Named::ctaBgHover: return theme.ctaBgHover();
    case Named::ctaFg: return theme.ctaFg();
    case Named::stroke3: return theme.stroke3();
    case Named::fg: return theme.fg();
    case Named::fgMid: return theme.fgMid();
    case Named::fgMute: return theme.fgMute();
    case Named::muted: return QColor(1, 2, 3);
    case Named::active: return QColor(250, 251, 252);
    }
    // Reached only for a value outside the enumerators, and then yields an invalid QColor.
    return {};
}

// A trigger and the LarkState flag it drives, in a shown window, as the bar wires them.
struct PopoverRig {
    // Declared before state, which the fixture makes, and before window, so on destruction the
    // window and its trigger go before the state they are wired to, and the state before its
    // fixture.
    StateFixture fixture;
    std::unique_ptr<LarkState> state = fixture.make();
    QWidget window;
    // Owned by window, so it is deleted with it; the constructor gives it its geometry.
    QPushButton *trigger = new QPushButton(QStringLiteral("Notes"), &window);
    // Counts calls of the content factory passed to attach, so tests can check that each opening
    // builds the content anew.
    int builds = 0;
    // Set by the constructor from attach; the rig never deletes it.
    LarkPopover *popover = nullptr;

    explicit PopoverRig(const QString &key = QStringLiteral("notes"))
    {
        // A 100 px trigger at x 150 and y 20 in a 400 px window puts its bottom centre at (200,
        // 44) in window coordinates, so the popover can hang centred beneath it.
        window.resize(400, 120);
        trigger->setGeometry(150, 20, 100, 24);
        // The getter, setter and change signal of PanelStore's showNotes flag tie the popover to
        // that flag, and key is the name later passed to canTogglePopover. The factory lambda
        // captures this, so the rig must stay where it was built.
        popover = LarkPopover::attach(state->panel(), state->preferences(), key, trigger,
                                      &PanelStore::showNotes, &PanelStore::setShowNotes,
                                      &PanelStore::showNotesChanged, [this] {
                                          ++builds;
                                          auto *content = new QLabel(QStringLiteral("content"));
                                          content->setFixedSize(240, 160);
                                          return content;
                                      });
        // Every rig.click() reaches the popover only through this connection to triggerClicked.
        QObject::connect(trigger, &QPushButton::clicked, popover, &LarkPopover::triggerClicked);
        // The window must be shown for the trigger to be visible;
        // aHiddenTriggerShowsNoPopoverAndStampsNothing hides it and shows it again.
        window.show();
    }

    // mouseClick without a position presses at the trigger's centre.
    void click() { QTest::mouseClick(trigger, Qt::LeftButton); }
};

} // namespace

class tst_NavButtons : public QObject {
    Q_OBJECT

private slots:
    // Rows run once per theme. A cta button ignores the on state entirely, a normal button keeps
    // its L3 fill when hovered while on, and only a normal button that is on shows the on edge.
    void iconButtonColors_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<LarkButtonTone>("tone");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<Named>("fill");
        QTest::addColumn<Named>("glyph");
        QTest::addColumn<bool>("onEdge");

        for (bool dark : {true, false}) {
            const QByteArray a = dark ? "dark " : "light ";
            using T = LarkButtonTone;
            QTest::newRow(a + "normal at rest")
                << dark << T::normal << false << false << Named::clear << Named::muted << false;
            QTest::newRow(a + "normal hovered")
                << dark << T::normal << false << true << Named::hoverBg << Named::active << false;
            QTest::newRow(a + "normal on")
                << dark << T::normal << true << false << Named::L3 << Named::active << true;
            QTest::newRow(a + "normal on and hovered keeps the on fill")
                << dark << T::normal << true << true << Named::L3 << Named::active << true;
            QTest::newRow(a + "cta at rest")
                << dark << T::cta << false << false << Named::ctaBg << Named::ctaFg << false;
            QTest::newRow(a + "cta on shows no on look")
                << dark << T::cta << true << false << Named::ctaBg << Named::ctaFg << false;
            QTest::newRow(a + "cta hovered")
                << dark << T::cta << false << true << Named::ctaBgHover << Named::ctaFg << false;
            QTest::newRow(a + "cta on and hovered")
                << dark << T::cta << true << true << Named::ctaBgHover << Named::ctaFg << false;
        }
    }

    // Each row checks fill, glyph colour and the on edge; for example, a dark normal button that
    // is on and hovered expects fill L3, the active glyph and the edge.
    void iconButtonColors()
    {
        QFETCH(bool, dark);
        QFETCH(LarkButtonTone, tone);
        QFETCH(bool, on);
        QFETCH(bool, hovered);
        QFETCH(Named, fill);
        QFETCH(Named, glyph);
        QFETCH(bool, onEdge);
        const LarkTheme theme(dark, std::nullopt);
        QCOMPARE(iconFill(theme, tone, on, hovered), named(theme, fill));
        // The glyph colours are passed in rather than read from the theme, so this checks which
        // argument iconGlyph picks: muted at rest, active when hovered or on, and ctaFg for cta
        // whatever is passed.
        QCOMPARE(
            iconGlyph(theme, tone, on, hovered, named(theme, Named::muted), named(theme, Named::active)),
            named(theme, glyph));
        // iconShowsOnEdge takes neither the theme nor hover, so the edge depends only on tone and
        // on.
        QCOMPARE(iconShowsOnEdge(tone, on), onEdge);
    }

    // Trigger and tab agree when on (fill L3, border stroke3) but differ on hover: the trigger
    // fills with hoverBg and the tab with L1. The tab title stays fgMid until the tab is on.
    void triggerAndTabColors_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<Named>("triggerFill");
        QTest::addColumn<Named>("triggerBorder");
        QTest::addColumn<Named>("tabFill");
        QTest::addColumn<Named>("tabTitle");

        for (bool dark : {true, false}) {
            const QByteArray a = dark ? "dark " : "light ";
            QTest::newRow(a + "rest") << dark << false << false << Named::clear << Named::clear
                                      << Named::clear << Named::fgMid;
            QTest::newRow(a + "hovered: title stays fgMid")
                << dark << false << true << Named::hoverBg << Named::clear << Named::L1 << Named::fgMid;
            QTest::newRow(a + "on / active")
                << dark << true << false << Named::L3 << Named::stroke3 << Named::L3 << Named::fg;
            QTest::newRow(a + "on and hovered keeps L3")
                << dark << true << true << Named::L3 << Named::stroke3 << Named::L3 << Named::fg;
        }
    }

    void triggerAndTabColors()
    {
        QFETCH(bool, dark);
        QFETCH(bool, on);
        QFETCH(bool, hovered);
        QFETCH(Named, triggerFill);
        QFETCH(Named, triggerBorder);
        QFETCH(Named, tabFill);
        QFETCH(Named, tabTitle);
        const LarkTheme theme(dark, std::nullopt);
        QCOMPARE(NavButtonLook::triggerFill(theme, on, hovered), named(theme, triggerFill));
        QCOMPARE(NavButtonLook::triggerBorder(theme, on), named(theme, triggerBorder));
        QCOMPARE(NavButtonLook::tabFill(theme, on, hovered), named(theme, tabFill));
        QCOMPARE(NavButtonLook::tabTitle(theme, on), named(theme, tabTitle));
        // There is no tabBorder column; the tab's border is expected to equal the trigger's in
        // every row.
        QCOMPARE(NavButtonLook::tabBorder(theme, on), named(theme, triggerBorder));
    }

    // Only live and attn glow, and only attn follows the pulse.
    void statusDots_data()
    {
        QTest::addColumn<SessionStatus>("status");
        QTest::addColumn<bool>("glows");
        QTest::addColumn<bool>("pulses");
        QTest::newRow("idle") << SessionStatus::idle << false << false;
        QTest::newRow("live") << SessionStatus::live << true << false;
        QTest::newRow("attn") << SessionStatus::attn << true << true;
        QTest::newRow("dead: no glow") << SessionStatus::dead << false << false;
    }

    // Each status is checked in both themes against that theme's own dot colour.
    void statusDots()
    {
        QFETCH(SessionStatus, status);
        QFETCH(bool, glows);
        QFETCH(bool, pulses);
        for (bool dark : {true, false}) {
            const LarkTheme theme(dark, std::nullopt);
            const Dot dot = tabDot(theme, status);
            // dead is the fallback branch, reached only by the dead row.
            const QColor expected = status == SessionStatus::idle ? theme.dotIdle()
                                  : status == SessionStatus::live ? theme.dotLive()
                                  : status == SessionStatus::attn ? theme.dotAttn()
                                                                  : theme.dotDead();
            QCOMPARE(dot.color, expected);
            QCOMPARE(dot.followsPulse, pulses);
            // A status without glow must give a fully transparent glow colour; its rgb is then
            // left unchecked.
            if (!glows) {
                QCOMPARE(dot.glow.alpha(), 0);
                continue;
            }
            // The glow keeps the dot's rgb and scales its alpha by 0.53, within 0.01: an opaque
            // dot with alpha 1.0 gives a glow alpha near 0.53.
            QCOMPARE(dot.glow.rgb(), expected.rgb());
            QVERIFY(std::abs(dot.glow.alphaF() - 0.53 * expected.alphaF()) < 0.01);
        }
    }

    // The count is line feeds plus one, except for an empty draft, which counts 0. The text is
    // never clamped, and the colour turns amber once the count reaches the limit, as the step from
    // 999 to 1000 shows.
    void noteCounter_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("amber");

        QTest::newRow("empty") << QString() << "0/1000" << false;
        QTest::newRow("one line") << "hello"
                                  << "1/1000" << false;
        QTest::newRow("trailing line feed counts the empty line") << "a\n"
                                                                  << "2/1000" << false;
        QTest::newRow("only a line feed") << "\n"
                                          << "2/1000" << false;
        QTest::newRow("998 line feeds") << QString(998, QLatin1Char('\n')) << "999/1000" << false;
        QTest::newRow("999 line feeds") << QString(999, QLatin1Char('\n')) << "1000/1000" << true;
        QTest::newRow("more than the limit") << QString(1500, QLatin1Char('\n')) << "1501/1000" << true;
        // Carriage returns split nothing: "a\r\rb" is still one line.
        QTest::newRow("carriage returns are not line feeds") << "a\r\rb"
                                                             << "1/1000" << false;
    }

    void noteCounter()
    {
        QFETCH(QString, draft);
        QFETCH(QString, text);
        QFETCH(bool, amber);
        // The same count feeds both the text check and the colour check.
        const qint64 lines = noteLineCount(draft);
        QCOMPARE(noteCounterText(lines, NotesStore::maxNoteLines), text);
        for (bool dark : {true, false}) {
            const LarkTheme theme(dark, std::nullopt);
            // Amber is the theme's attention-dot colour; otherwise the counter uses fgMute, in
            // both themes.
            QCOMPARE(noteCounterColor(theme, lines, NotesStore::maxNoteLines),
                     amber ? theme.dotAttn() : theme.fgMute());
        }
    }

    // The cta icon button is fixed at 28 by 28, and clicks at (1, 1), at the centre and at (26,
    // 26) must all register, so the hit area covers the whole box and not just the glyph.
    void iconButtonTakesClicksOverItsWholeBox()
    {
        NavIconButton button(QStringLiteral("plus"), LarkButtonTone::cta);
        button.show();
        QCOMPARE(button.size(), QSize(28, 28));
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        for (QPoint at : {QPoint(1, 1), QPoint(14, 14), QPoint(26, 26)})
            QTest::mouseClick(&button, Qt::LeftButton, {}, at);
        QCOMPARE(clicks.count(), 3);
    }

    void triggerTurnsItsChevronAndLetsClicksThroughItsTrailingView()
    {
        NavTriggerButton trigger(QStringLiteral("note.text"), QStringLiteral("Notes"));
        auto *counter = new QLabel(QStringLiteral("12/1000"));
        trigger.setTrailing(counter);
        trigger.resize(trigger.sizeHint());
        trigger.show();
        // The size hint sets the height to buttonHeight, and the trailing counter is laid out
        // within the trigger's rect.
        QCOMPARE(trigger.height(), NavTriggerButton::buttonHeight);
        QVERIFY(trigger.rect().contains(counter->geometry()));

        QSignalSpy clicks(&trigger, &QAbstractButton::clicked);
        // A click on the counter's centre must still emit the trigger's clicked signal, so the
        // trailing view does not swallow mouse presses.
        QTest::mouseClick(&trigger, Qt::LeftButton, {}, counter->geometry().center());
        QCOMPARE(clicks.count(), 1);

        // Turning the trigger on swings the chevron to 180 degrees, and turning it off brings it
        // back to 0; the timeout allows twenty times the turn length.
        trigger.setOn(true);
        QTRY_COMPARE_WITH_TIMEOUT(trigger.chevronAngle(), 180.0, 20 * NavTriggerButton::chevronTurnMs);
        trigger.setOn(false);
        QTRY_COMPARE_WITH_TIMEOUT(trigger.chevronAngle(), 0.0, 20 * NavTriggerButton::chevronTurnMs);
    }

    // The size hint must exceed the label's text advance plus 8 on each side, and the minimum size
    // hint equals it, so a layout cannot squeeze the trigger below the full label.
    void longTriggerLabelIsNeverCut()
    {
        const QString label = QStringLiteral("Command Line Help and a great deal more besides");
        NavTriggerButton trigger(QStringLiteral("info.circle"), label);
        QVERIFY(trigger.sizeHint().width()
                > QFontMetrics(trigger.font()).horizontalAdvance(label) + 2 * 8);
        QCOMPARE(trigger.minimumSizeHint(), trigger.sizeHint());
    }

    // One click sets showNotes and builds the content exactly once.
    void triggerOpensAndClosesThePopoverBelowIt()
    {
        PopoverRig rig;
        rig.click();
        QVERIFY(rig.state->panel().showNotes());
        QWidget *popup = rig.popover->window();
        QVERIFY(popup);
        QCOMPARE(rig.builds, 1);
        // Hanging from the trigger's bottom centre, sized to its content.
        const QPoint tip = rig.trigger->mapToGlobal(
            QPoint(rig.trigger->width() / 2, rig.trigger->height()));
        QCOMPARE(popup->geometry().top(), tip.y());
        QVERIFY(std::abs(popup->geometry().center().x() - tip.x()) <= 1);
        // The content is a fixed 240 wide, so the popup may add at most 10 of frame.
        QVERIFY(popup->width() >= 240 && popup->width() <= 250);

        // Clearing the flag from outside hides the popup without stamping a dismissal, which is
        // why the click straight after is not held off.
        rig.state->panel().setShowNotes(false);
        QVERIFY(!rig.popover->isShown());
        rig.click();
        QVERIFY(rig.popover->isShown());
        // The content is built afresh at each opening.
        QCOMPARE(rig.builds, 2);
    }

    void aDismissalHoldsOffTheTriggerForTheDebounce_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("click outside") << false;
        QTest::newRow("Escape") << true;
    }

    // Either dismissal clears the flag and stamps the time, so canTogglePopover turns false at
    // once.
    void aDismissalHoldsOffTheTriggerForTheDebounce()
    {
        QFETCH(bool, byEscape);
        PopoverRig rig;
        rig.click();
        QWidget *popup = rig.popover->window();
        QVERIFY(popup);
        if (byEscape)
            QTest::keyClick(popup, Qt::Key_Escape);
        else
            popup->close(); // what the desktop does on a click outside the popup
        QVERIFY(!rig.state->panel().showNotes());
        QVERIFY(!rig.popover->isShown());
        QVERIFY(!rig.state->panel().canTogglePopover(QStringLiteral("notes")));

        // One millisecond short of popoverDebounceMs the click is ignored; once exactly
        // popoverDebounceMs has elapsed it opens, so the hold-off ends when the elapsed time
        // reaches the debounce.
        rig.fixture.clock += PanelStore::popoverDebounceMs - 1;
        rig.click();
        QVERIFY(!rig.state->panel().showNotes());

        rig.fixture.clock += 1;
        rig.click();
        QVERIFY(rig.state->panel().showNotes());
        QVERIFY(rig.popover->isShown());
    }

    // A flag set through setShowNotes shows and hides the popover but leaves no stamp, so
    // canTogglePopover stays true and a click opens the popover at once.
    void aFlagSetElsewhereShowsAndHidesWithoutStamping()
    {
        PopoverRig rig;
        rig.state->panel().setShowNotes(true);
        QVERIFY(rig.popover->isShown());
        rig.state->panel().setShowNotes(false);
        QVERIFY(!rig.popover->isShown());
        QVERIFY(rig.state->panel().canTogglePopover(QStringLiteral("notes")));
        rig.click();
        QVERIFY(rig.state->panel().showNotes());
    }

    // Hiding the window hides the popover but leaves showNotes true and stamps nothing. Showing
    // the window again brings the popover back, which QTRY_VERIFY waits for because it may come
    // later in the event loop.
    void aHiddenTriggerShowsNoPopoverAndStampsNothing()
    {
        PopoverRig rig;
        rig.click();
        QVERIFY(rig.popover->isShown());
        rig.window.hide();
        QVERIFY(!rig.popover->isShown());
        QVERIFY(rig.state->panel().showNotes());
        QVERIFY(rig.state->panel().canTogglePopover(QStringLiteral("notes")));
        rig.window.show();
        QTRY_VERIFY(rig.popover->isShown());
    }
};

QTEST_MAIN(tst_NavButtons)
#include "tst_NavButtons.moc"
