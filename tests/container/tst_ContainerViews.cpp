// The terminal area over tabs of the real daemon running /bin/sh, offscreen: the find bar counts
// and steps through what a shell printed, an ended shell is restarted from its overlay, the
// starting overlay gives way once the terminal beneath it is laid out, the context menu acts on
// the terminal, a scroll burst outlives the buttons that started it but not its tab, and the scroll
// indicator leaves one thumb on the screen after every jump of the view.

#include "DaemonProcess.h"
#include "ImageColors.h"
#include "models/TerminalSession.h"
#include "PlainShell.h"
#include "ScreenText.h"
#include "StateFixture.h"
#include "style/LarkTheme.h"
#include "TerminalAreaFixture.h"
#include "TestWaits.h"
#include "views/terminal/DeadSessionOverlay.h"
#include "views/terminal/FindBarView.h"
#include "views/terminal/LoadingSessionOverlay.h"
#include "views/terminal/ScrollBurst.h"
#include "views/terminal/ScrollButtons.h"
#include "views/terminal/ScrollIndicatorGeometry.h"
#include "views/terminal/ScrollIndicatorView.h"
#include "views/terminal/TerminalContainerView.h"
#include "views/terminal/TerminalSessionView.h"
#include "views/terminal/WendlarkTerminalView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

using wendlark::test::waitMs;

struct Area : TerminalAreaFixture {
    // Types `command` and Return as a user does and waits for `expected` on the screen.
    static bool typeAndRead(TerminalSession *t, const QString &command, const QString &expected)
    {
        QTest::keyClicks(&viewOf(t), command);
        QTest::keyClick(&viewOf(t), Qt::Key_Return);
        return QTest::qWaitFor([&] { return screenText(t).contains(expected); }, waitMs);
    }

    void shoot(const QString &name)
    {
        QVERIFY(area->grab().save(artifactPath(name + (area->isDark() ? "-dark" : "-light") + ".png")));
    }

    void setDark(bool dark)
    {
        state->preferences().setAppearance(dark ? Appearance::dark : Appearance::light);
        for (TerminalSession *t : state->tabs().sessions())
            t->applyAppearance(state->preferences().appearance());
        area->setDark(dark);
    }
};

QAbstractButton *button(QWidget *in, const char *name)
{
    return in->findChild<QAbstractButton *>(QLatin1String(name));
}

std::optional<TerminalMatch> currentMatch(TerminalSession *t)
{
    return t->engine().currentMatch();
}

// The rows of the scroll track where a thumb shows, as runs [first, last], read from what the
// window holds (its backing store), not from a fresh render: a thumb left behind shows only there.
// A row is thumb where the thumb's column differs from the blank terminal just left of its frame.
QList<QPair<int, int>> thumbRuns(TerminalContainerView *area)
{
    namespace G = ScrollIndicatorGeometry;
    const QImage shot = area->screen()->grabWindow(area->winId()).toImage();
    const int x = int(G::thumbCentre(area->width(), area->height(), 0).x()) - 1;
    const int plain = x - int(G::frameWidth);
    QList<QPair<int, int>> runs;
    // The track ends above the scroll buttons and their shadows.
    const int trackEnd = area->height() - int(scrollBarBottomInset + G::edgeGap);
    for (int y = 0; y < trackEnd; ++y) {
        if (shot.pixel(x, y) == shot.pixel(plain, y))
            continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

// The pointer moves from the text onto the lower button, as a user's does before a click; the
// buttons, hidden over the text, show.
void revealButtons(TerminalContainerView *area)
{
    ScrollButtons *buttons = area->scrollButtons();
    QTest::mouseMove(area, area->rect().center());
    QVERIFY(!buttons->isShown());
    QTest::mouseMove(area, buttons->buttonRect(ScrollButtons::Arrow::down).center().toPoint());
    QTRY_VERIFY(buttons->isShown());
    QTRY_COMPARE(buttons->revealOpacity(), 1.0);
}

bool showsThumbAt(TerminalContainerView *area, double position)
{
    const qreal y = ScrollIndicatorGeometry::thumbCentre(area->width(), area->height(), position).y();
    const auto runs = thumbRuns(area);
    return std::any_of(runs.begin(), runs.end(), [y](auto r) { return r.first <= y && y <= r.second; });
}

} // namespace

class tst_ContainerViews : public QObject {
    Q_OBJECT

private slots:
    void init();
    void findBarCountsAndStepsThroughShellOutput();
    void findBarStaysWhenTheAreaShowsAnotherTab();
    void endedShellRestartsFromItsOverlay();
    void aNewTabRunsBeforeItsAreaIsOnScreen();
    void contextMenuActsOnTheTerminal();
    void downButtonCallsBackAReaderWithUnreadOutput();
    void scrollBurstOutlivesItsButtonsButNotItsTab();
    void fullScreenProgramGetsWheelReportsFromTheButtons();
    void scrollIndicatorShowsOneThumbAfterEveryJump_data();
    void scrollIndicatorShowsOneThumbAfterEveryJump();
};

void tst_ContainerViews::init()
{
    usePlainShell();
}

void tst_ContainerViews::findBarCountsAndStepsThroughShellOutput()
{
    Area a;
    QVERIFY(a.start());
    TerminalSession *tab = a.tab();
    // The command line holds the word cut by quotes; only the output holds it whole.
    QVERIFY(
        Area::typeAndRead(tab, "echo FIND''ME-1 find''me-2 Find''Me-3", "FINDME-1 findme-2 FindMe-3"));
    a.area->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(a.area.get()));

    QVERIFY(!a.area->findBar());
    a.state->panel().setFindVisible(true);
    FindBarView *bar = a.area->findBar();
    QVERIFY(bar);
    QLineEdit *field = bar->field();
    QTRY_VERIFY(field->hasFocus());
    // It slides in from the top edge and comes to rest over the terminal, across its width.
    QTRY_COMPARE(bar->geometry(), QRect(0, 0, a.area->width(), FindBarView::barHeight));
    QTRY_VERIFY(!bar->graphicsEffect());
    QCOMPARE(field->placeholderText(), QStringLiteral("Search"));
    QCOMPARE(bar->countText(), QString());
    QVERIFY(!button(bar, "findClear")->isVisible());
    QVERIFY(!button(bar, "findPrevious")->isEnabled());
    QVERIFY(!button(bar, "findNext")->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!currentMatch(tab));

    QTest::keyClicks(field, "findme");
    QCOMPARE(a.state->panel().findQuery(), QStringLiteral("findme"));
    QCOMPARE(bar->matchCount(), 3);
    QCOMPARE(bar->countText(), QStringLiteral("3"));
    QVERIFY(button(bar, "findClear")->isVisible());
    const auto first = currentMatch(tab);
    QVERIFY(first);
    QCOMPARE(viewOf(tab).selectedText().toLower(), QStringLiteral("findme"));
    a.shoot("find-bar");
    a.setDark(false);
    a.shoot("find-bar");
    a.setDark(true);

    // Next visits the three occurrences in turn and comes round; previous steps back.
    QList<int> columns{first->column};
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(button(bar, "findNext"), Qt::LeftButton);
        columns.append(currentMatch(tab)->column);
    }
    QCOMPARE(QSet<int>(columns.begin(), columns.end()).size(), 3);
    QCOMPARE(columns.last(), columns.first());
    QTest::mouseClick(button(bar, "findPrevious"), Qt::LeftButton);
    QCOMPARE(currentMatch(tab)->column, columns.at(2));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(currentMatch(tab)->column, columns.at(3));
    QCOMPARE(bar->matchCount(), 3);

    // The clear button empties the query and the mark, and the field keeps the focus.
    QTest::mouseClick(button(bar, "findClear"), Qt::LeftButton);
    QCOMPARE(a.state->panel().findQuery(), QString());
    QCOMPARE(field->text(), QString());
    QCOMPARE(bar->countText(), QString());
    QVERIFY(!button(bar, "findClear")->isVisible());
    QVERIFY(!currentMatch(tab));
    QVERIFY(!viewOf(tab).hasSelection());
    QVERIFY(field->hasFocus());

    // No occurrence: no count at all, nothing to step through.
    QTest::keyClicks(field, "absent-text");
    QCOMPARE(bar->matchCount(), 0);
    QCOMPARE(bar->countText(), QString());
    QVERIFY(!button(bar, "findNext")->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!currentMatch(tab));

    // Escape is Done: the bar goes, the query is emptied, and it comes back empty.
    field->setText(QString());
    QTest::keyClicks(field, "me-2");
    QVERIFY(currentMatch(tab));
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!a.state->panel().findVisible());
    QCOMPARE(a.state->panel().findQuery(), QString());
    QVERIFY(!currentMatch(tab));
    QTRY_VERIFY(!a.area->findBar());
    a.state->panel().setFindVisible(true);
    QVERIFY(a.area->findBar());
    QCOMPARE(a.area->findBar()->field()->text(), QString());
    QTest::mouseClick(button(a.area->findBar(), "findDone"), Qt::LeftButton);
    QVERIFY(!a.state->panel().findVisible());
}

void tst_ContainerViews::findBarStaysWhenTheAreaShowsAnotherTab()
{
    Area a;
    QVERIFY(a.start());
    TerminalSession *first = a.tab();
    QVERIFY(Area::typeAndRead(first, "echo AB''C-1 ab''c-2", "ABC-1 abc-2"));
    TerminalSession *second = a.state->tabs().createSession();
    a.area->setSession(second);
    QVERIFY(Area::waitForPrompt(second));
    QVERIFY(Area::typeAndRead(second, "echo ab''c-only", "abc-only"));
    a.area->setSession(first);

    a.state->panel().setFindVisible(true);
    FindBarView *bar = a.area->findBar();
    QTest::keyClicks(bar->field(), "abc");
    QCOMPARE(bar->matchCount(), 2);

    a.area->setSession(second);
    QCOMPARE(a.area->findBar(), bar);
    QCOMPARE(bar->matchCount(), 2);
    QVERIFY(!currentMatch(second));
    QTest::mouseClick(button(bar, "findNext"), Qt::LeftButton);
    QVERIFY(currentMatch(second));
    // The next change of the query counts in the tab now shown.
    QTest::keyClick(bar->field(), Qt::Key_Backspace);
    QTest::keyClicks(bar->field(), "c");
    QCOMPARE(bar->matchCount(), 1);

    // Leaving the bar's area takes the mark away with it.
    a.area.reset();
    QVERIFY(!currentMatch(second));
    QVERIFY(a.state->panel().findVisible());
}

void tst_ContainerViews::endedShellRestartsFromItsOverlay()
{
    Area a;
    QVERIFY(a.start());
    TerminalSession *tab = a.tab();
    QCOMPARE(a.area->stateLayer(), ContainerLayer::scrollControls);
    QTest::keyClicks(&viewOf(tab), "exit");
    QTest::keyClick(&viewOf(tab), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->isAlive(), waitMs);
    QCOMPARE(a.area->stateLayer(), ContainerLayer::ended);
    DeadSessionOverlay *overlay = a.area->deadOverlay();
    QVERIFY(overlay && overlay->isVisible());
    QVERIFY(!a.area->scrollButtons());
    // The overlay takes the clicks: nothing of the terminal lies under the pointer.
    QCOMPARE(a.area->childAt(20, 20), overlay);
    RestartButton *restart = overlay->restartButton();
    QCOMPARE(restart->text(), QStringLiteral("Restart"));
    const QPoint onRestart = restart->mapTo(a.area.get(), restart->rect().center());
    QCOMPARE(a.area->childAt(onRestart), restart);
    QTRY_COMPARE(overlay->opacity(), 1.0);
    a.shoot("ended-overlay");
    a.setDark(false);
    a.shoot("ended-overlay");
    a.setDark(true);

    QTest::mouseClick(restart, Qt::LeftButton);
    QVERIFY(tab->isAlive());
    QTRY_COMPARE_WITH_TIMEOUT(a.area->stateLayer(), ContainerLayer::scrollControls, waitMs);
    QVERIFY(Area::waitForPrompt(tab));
    QVERIFY2(Area::typeAndRead(tab, "echo RE''START-$((6*7))", "RESTART-42"),
             qPrintable(screenText(tab)));
}

// A tab's shell never waits for its terminal to be laid out: a new tab shown in an area that is
// not on screen has started, and its area shows the scroll controls, not the starting overlay.
// The starting overlay is for a tab whose daemon is not there yet.
void tst_ContainerViews::aNewTabRunsBeforeItsAreaIsOnScreen()
{
    Area a;
    QVERIFY(a.start());
    TerminalContainerView hidden(a.state->panel(), a.state->preferences());
    TerminalSession *fresh = a.state->tabs().createSession();
    hidden.setSession(fresh);
    hidden.resize(640, 420);
    QVERIFY(fresh->processStarted());
    QCOMPARE(hidden.stateLayer(), ContainerLayer::scrollControls);
    QVERIFY(Area::waitForPrompt(fresh));
    QVERIFY(Area::typeAndRead(fresh, "echo FRE''SH", "FRESH"));
    QVERIFY(!hidden.isVisible());

    QCOMPARE(LoadingSessionOverlay::text(), QStringLiteral("Starting terminal\u2026"));
    for (bool dark : {true, false}) {
        LoadingSessionOverlay shot(dark);
        shot.resize(hidden.size());
        shot.fadeIn();
        QTRY_COMPARE(shot.opacity(), 1.0);
        const QImage image = shot.grab().toImage();
        QVERIFY(
            image.save(artifactPath(QString("starting-overlay-%1.png").arg(dark ? "dark" : "light"))));
        // What the picture shows: the terminal's ground of its appearance, and in its middle
        // band (the spinner and the words) strokes in the muted text colour upon it.
        const LarkTheme theme(dark, std::nullopt);
        QVERIFY2(nearColor(mostCommonColor(image), theme.termBg()),
                 qPrintable(mostCommonColor(image).name()));
        const QImage middle = image.copy(
            QRect(0, image.height() / 3, image.width(), image.height() / 3));
        QVERIFY(pixelsNear(middle, over(theme.fgMute(), theme.termBg()), 12) > 20);
        QCOMPARE(pixelsNear(image.copy(QRect(0, 0, image.width(), image.height() / 4)), theme.termBg()),
                 image.width() * (image.height() / 4));
    }
}

void tst_ContainerViews::contextMenuActsOnTheTerminal()
{
    Area a;
    QVERIFY(a.start());
    TerminalSession *tab = a.tab();
    auto menu = a.area->makeContextMenu();
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    QCOMPARE(texts, (QStringList{"Copy", "Paste", "---", "Select All"}));
    for (QAction *action : menu->actions())
        QVERIFY(action->isEnabled());
    // Where the scroll controls show, the terminal lies under the pointer.
    QVERIFY(a.area->terminalSessionView()->isAncestorOf(a.area->childAt(200, 200)));

    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("kept as it was");
    QVERIFY(!viewOf(tab).hasSelection());
    menu->actions().at(0)->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("kept as it was"));

    // Paste types the clipboard into the shell.
    clipboard->setText("echo PA''STE-$((2+3))\n");
    menu->actions().at(1)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(screenText(tab).contains("PASTE-5"), waitMs);

    menu->actions().at(3)->trigger();
    QVERIFY(viewOf(tab).hasSelection());
    menu->actions().at(0)->trigger();
    QVERIFY(clipboard->text().contains("PASTE-5"));
}

void tst_ContainerViews::downButtonCallsBackAReaderWithUnreadOutput()
{
    Area a;
    QVERIFY(a.start());
    TerminalSession *tab = a.tab();
    QVERIFY(Area::typeAndRead(tab, "seq 1 300; echo SE''Q-END", "SEQ-END"));
    ScrollButtons *buttons = a.area->scrollButtons();
    ScrollIndicatorView *indicator = a.area->scrollIndicator();
    QVERIFY(buttons && indicator);
    using Arrow = ScrollButtons::Arrow;

    // At the bottom, the pointer elsewhere: the buttons keep off the text; the thumb sits at the
    // top of its track. Both follow the terminal's own reports: nothing here asks them to look.
    QVERIFY(!buttons->isShown());
    QVERIFY(!buttons->isCallToAction(Arrow::down));
    QVERIFY(indicator->canScroll());
    QCOMPARE(indicator->thumbFrame().top(), 12.0);

    // Scrolled back, the down button has something to do: both show, the down one calling.
    tab->engine().scrollLines(-100);
    QVERIFY(buttons->isShown());
    QVERIFY(buttons->isCallToAction(Arrow::down));
    QVERIFY(!buttons->isCallToAction(Arrow::up));
    QVERIFY(!buttons->isUrgent(Arrow::down));
    const qint64 seen = tab->outputCount();
    tab->send("echo NE''W\r");
    QTRY_VERIFY_WITH_TIMEOUT(tab->outputCount() > seen, waitMs);
    QVERIFY(buttons->isUrgent(Arrow::down));
    QCOMPARE(buttons->targetFill(Arrow::down), LarkTheme(true, std::nullopt).scrollCTABgUrgent());
    QVERIFY(indicator->thumbFrame().top() > 12.0);
    QTest::qWait(ScrollButtons::ctaMs * 2); // let the colour settle for the picture
    a.shoot("scroll-buttons");
    a.setDark(false);
    buttons->setDark(false);
    QTest::qWait(ScrollButtons::ctaMs * 2);
    a.shoot("scroll-buttons");

    // Dragging the thumb up to the top of its track brings the newest output back.
    const QPoint thumb = indicator->thumbFrame().center().toPoint();
    QTest::mousePress(indicator, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(indicator, thumb - QPoint(0, 1000));
    QTest::mouseRelease(indicator, Qt::LeftButton, {}, thumb - QPoint(0, 1000));
    QCOMPARE(tab->engine().scrollPosition(), 1.0);
    QVERIFY(!buttons->isCallToAction(Arrow::down));
    QVERIFY(!buttons->isUrgent(Arrow::down));
    QVERIFY(!buttons->isShown());
}

void tst_ContainerViews::scrollBurstOutlivesItsButtonsButNotItsTab()
{
    Area a;
    QVERIFY(a.start());
    TerminalSession *tab = a.tab();
    QVERIFY(Area::typeAndRead(tab, "seq 1 2000; echo SE''Q-END", "SEQ-END"));
    WendlarkTerminalView *view = &viewOf(tab);
    QVERIFY(view->engine().grid().scrollbackCount() < ScrollBurst::steps * ScrollBurst::linesPerStep);

    // A click on the up button, then the area goes away: the burst still takes the view to the top.
    ScrollButtons *buttons = a.area->scrollButtons();
    revealButtons(a.area.get());
    QTest::mouseClick(buttons, Qt::LeftButton, {},
                      buttons->buttonRect(ScrollButtons::Arrow::up).center().toPoint());
    QVERIFY(view->engine().scrollPosition() < 1.0);
    a.area.reset();
    QTRY_COMPARE(view->engine().scrollPosition(), 0.0);

    // A burst whose tab closes mid-way ends with the tab; nothing is left to fire at a gone view.
    QPointer<ScrollBurst> burst = ScrollBurst::start(*tab, ScrollBurst::Direction::down);
    QVERIFY(burst);
    QVERIFY(burst->stepsDone() < ScrollBurst::steps);
    QPointer<TerminalSession> closing = tab;
    a.state->tabs().closeSession(tab->id());
    QTRY_VERIFY(closing.isNull());
    QVERIFY(burst.isNull());
}

void tst_ContainerViews::fullScreenProgramGetsWheelReportsFromTheButtons()
{
    Area a;
    QVERIFY(a.start());
    TerminalSession *tab = a.tab();
    WendlarkTerminalView *view = &viewOf(tab);
    // Twelve wheel-down reports at the centre cell, one-based on the wire.
    const QString one = QString("\x1b[<65;%1;%2M")
                            .arg(view->engine().columns() / 2 + 1)
                            .arg(view->engine().rows() / 2 + 1);
    const int expectedBytes = int(one.size()) * ScrollBurst::steps;
    // A full-screen program that reads the mouse: it takes the terminal raw, switches screens,
    // asks for SGR reports, then prints what it reads, in octal, once it has twelve reports.
    QVERIFY(Area::typeAndRead(tab,
                              QString("stty raw -echo; printf '\\033[?1049h\\033[?1000h"
                                      "\\033[?1006hRE''ADY'; head -c %1 | od -An -c | "
                                      "tr -d ' \\n'; printf '\\nDO''NE'; stty sane")
                                  .arg(expectedBytes),
                              "READY"));
    QVERIFY(view->engine().isAlternateScreen());
    const double before = view->engine().scrollPosition();
    ScrollButtons *buttons = a.area->scrollButtons();
    revealButtons(a.area.get());
    QTest::mouseClick(buttons, Qt::LeftButton, {},
                      buttons->buttonRect(ScrollButtons::Arrow::down).center().toPoint());
    QTRY_VERIFY2_WITH_TIMEOUT(screenText(tab).contains("DONE"), qPrintable(screenText(tab)), waitMs);
    QString read = screenText(tab).remove('\n');
    read.remove(' ');
    QString twelve = QString(one).replace("\x1b", "033").repeated(ScrollBurst::steps);
    QVERIFY2(read.contains(twelve), qPrintable(read));
    QCOMPARE(view->engine().scrollPosition(), before);
}

void tst_ContainerViews::scrollIndicatorShowsOneThumbAfterEveryJump_data()
{
    QTest::addColumn<QStringList>("jumps");
    // Home and End as the scrolling shortcuts do them, a match far back found from the bottom.
    QTest::newRow("home, end, home") << QStringList{"home", "end", "home"};
    QTest::newRow("a match far back, then end") << QStringList{"find", "end"};
    QTest::newRow("halfway, a match, halfway") << QStringList{"half", "find", "half"};
}

void tst_ContainerViews::scrollIndicatorShowsOneThumbAfterEveryJump()
{
    QFETCH(QStringList, jumps);
    Area a;
    QVERIFY(a.start());
    TerminalSession *tab = a.tab();
    QVERIFY(Area::typeAndRead(tab, "echo FAR''MARK; seq 1 300; echo SE''Q-END", "SEQ-END"));
    TerminalEngine &engine = tab->engine();
    QTRY_VERIFY_WITH_TIMEOUT(showsThumbAt(a.area.get(), 1.0), waitMs);
    QCOMPARE(thumbRuns(a.area.get()).size(), 1);

    for (const QString &jump : jumps) {
        if (jump == "home")
            engine.scrollLines(-50000);
        else if (jump == "end")
            engine.scrollLines(50000);
        else if (jump == "half")
            engine.scrollToPosition(0.5);
        else if (jump == "find")
            QVERIFY(viewOf(tab).findPrevious("FARMARK"));
        // The terminal shows the jump before the indicator does, as its frames come first.
        viewOf(tab).repaint();
        const double to = engine.scrollPosition();
        QTRY_VERIFY2_WITH_TIMEOUT(showsThumbAt(a.area.get(), to), qPrintable(jump), waitMs);
        const auto runs = thumbRuns(a.area.get());
        QVERIFY2(runs.size() == 1,
                 qPrintable(QString("after %1 the track shows %2 thumbs").arg(jump).arg(runs.size())));
    }
}

QTEST_MAIN(tst_ContainerViews)
#include "tst_ContainerViews.moc"
