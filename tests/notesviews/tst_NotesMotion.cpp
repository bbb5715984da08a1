// How the notes views move, checked by their rules rather than their frames: a fold's flag
// changes at once and the drawing follows; a second toggle turns a running fold round from where
// it stands; a folding part takes no clicks and a folded one ends hidden; reduced motion only
// fades, linearly. Cards ease their hover look; rows change theirs at once. The notes tab keeps
// its children inside its rounded corners, and the trigger's chevron is drawn at its font's size.

#include "models/NotesStore.h"
#include "notes/NoteMenuItem.h"
#include "notes/NotesEditorView.h"
#include "notes/NotesGlyphButton.h"
#include "notes/NotesMenuView.h"
#include "notes/NotesMotion.h"
#include "notes/NotesSeparator.h"
#include "notes/NotesTabFullView.h"
#include "notes/NotesTriggerRow.h"
#include "notes/NotesView.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Allows a move many times its own length before a test gives up on it.
int patienceMs(const NotesMotion *motion)
{
    return motion->animation()->totalDuration() * 10 + 5000;
}

// Returns at once when nothing is running, because a spy made after the move has already ended
// would never see a settled signal; otherwise it waits for the next settled emission.
bool settles(NotesMotion *motion)
{
    if (!motion->isRunning())
        return true;
    // The spy is made before the wait, so a settle that lands while waiting is caught.
    QSignalSpy settled(motion, &NotesMotion::settled);
    return settled.wait(patienceMs(motion));
}

// Waits until a running move has carried its value some way from `from`.
bool movesOn(NotesMotion *motion, qreal from)
{
    // Used before a second toggle so that the reversal lands in the middle of a move rather than
    // at its start; 0.1 is the distance the value must cover before that counts.
    return QTest::qWaitFor([&] { return qAbs(motion->value() - from) > 0.1; }, patienceMs(motion));
}

// Treats the clock's current value as elapsed milliseconds and turns it into the fraction of the
// way from `from` to `to`: with from 1, to 0, a value of 150 and a 300 ms duration, this gives
// 0.5.
qreal linearAt(NotesMotion *motion, qreal from, qreal to)
{
    auto *clock = qobject_cast<QVariantAnimation *>(motion->animation());
    return from + (to - from) * clock->currentValue().toReal() / clock->totalDuration();
}

void hoverOver(QWidget *widget)
{
    // A synthetic enter at local point (2, 2) is sent straight to the widget, so no real pointer
    // or window focus is needed for its enter handling to run.
    QEnterEvent enter(QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)),
                      widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &enter);
}

void leave(QWidget *widget)
{
    // The matching leave, also sent directly, so hover state can be dropped without moving any
    // pointer.
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

// Gives three notes titled Alpha, Beta and Gamma whose contents read "text of Alpha" and so on;
// the tests below hover or select the first of them.
QList<Note> threeNotes()
{
    QList<Note> notes;
    for (const char *title : {"Alpha", "Beta", "Gamma"}) {
        Note n;
        n.title = QLatin1String(title);
        n.content = QStringLiteral("text of ") + n.title;
        notes << n;
    }
    return notes;
}

} // namespace

// Each slot builds its own state and views from a fresh StateFixture, so no test sees another's
// flags or notes; each _data slot feeds rows to the slot of the same name.
class tst_NotesMotion : public QObject {
    Q_OBJECT

private slots:
    void panelFoldTurnsRoundFromWhereItStands_data();
    void panelFoldTurnsRoundFromWhereItStands();
    void panelFoldEndsWhereTheLastToggleLeadsIt_data();
    void panelFoldEndsWhereTheLastToggleLeadsIt();
    void menuFoldMovesTheEditorAndTurnsRound_data();
    void menuFoldMovesTheEditorAndTurnsRound();
    void flagsWrittenElsewhereJump();
    void hoverLookEasesOnCardsOnly_data();
    void hoverLookEasesOnCardsOnly();
    void viewModeButtonsShowTheirFillUnderThePointer();
    void tabKeepsItsChildrenInsideItsCorners_data();
    void tabKeepsItsChildrenInsideItsCorners();
    void triggerChevronStandsAsWideAsItsFont();
};

void tst_NotesMotion::panelFoldTurnsRoundFromWhereItStands_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<int>("durationMs");
    // The expected duration of each row is compared against the running fold's total duration, so
    // the reduced-motion row proves the fade replaced the spring.
    QTest::newRow("spring") << false << NotesMotion::foldSpringMs();
    QTest::newRow("reduced motion fades") << true << NotesMotion::reducedMotionFadeMs;
}

void tst_NotesMotion::panelFoldTurnsRoundFromWhereItStands()
{
    QFETCH(bool, reduceMotion);
    QFETCH(int, durationMs);
    StateFixture f;
    auto state = f.make();
    // The reduce-motion flag is set before the view is built.
    state->panel().setReduceMotion(reduceMotion);
    NotesView view(*state, true);
    view.resize(260, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    NotesMotion *fold = view.fold();

    // The first click opens the panel; the checks below run before any event loop turn, so they
    // see what the click set at once.
    QTest::mouseClick(view.triggerRow(), Qt::LeftButton);
    // The flag is final at once and the editor is there to type into; only the drawing follows.
    QVERIFY(state->panel().showNotes());
    QVERIFY(view.editor());
    QVERIFY(fold->isRunning());
    QCOMPARE(fold->animation()->totalDuration(), durationMs);
    // Reduced motion turns the chevron at once; the spring turns it with the fold.
    QCOMPARE(view.triggerRow()->chevronAngle(), qreal(reduceMotion ? 180 : 0));
    // Waits until the fold has left 0, so the second click below lands mid-move.
    QVERIFY(movesOn(fold, 0));
    QVERIFY(fold->isRunning());
    // Under reduced motion the panel opacity follows the clock linearly to within 1e-6; under the
    // spring the chevron angle is 180 times the fold value, e.g. 90 degrees at 0.5.
    if (reduceMotion)
        QVERIFY(qAbs(view.panelOpacity() - linearAt(fold, 0, 1)) < 1e-6);
    else
        QCOMPARE(view.triggerRow()->chevronAngle(), 180 * fold->value());

    // A guarded pointer, so the test can tell once the panel widget has been destroyed after the
    // fold ends.
    const QPointer<QWidget> panel = view.panel();
    // Read just before the reversing click; the comparison after it shows the fold turns round
    // from this value with no jump.
    const qreal opacity = view.panelOpacity();
    QTest::mouseClick(view.triggerRow(), Qt::LeftButton);
    QVERIFY(!state->panel().showNotes());
    QVERIFY(fold->isRunning());
    QCOMPARE(view.panelOpacity(), opacity);
    QCOMPARE(view.panel(), panel.data());
    if (reduceMotion)
        QCOMPARE(view.triggerRow()->chevronAngle(), qreal(0));
    // While it folds away the panel is drawn but takes no clicks.
    QVERIFY(panel->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Only once the fold settles are the panel and its editor gone and the opacity 0.
    QVERIFY(settles(fold));
    QVERIFY(!panel);
    QVERIFY(!view.editor());
    QCOMPARE(view.panelOpacity(), 0.0);
    QCOMPARE(view.triggerRow()->chevronAngle(), qreal(0));
}

void tst_NotesMotion::panelFoldEndsWhereTheLastToggleLeadsIt_data()
{
    // Each toggle after the first comes while the fold before it is under way.
    QTest::addColumn<int>("toggles");
    QTest::newRow("open") << 1;
    QTest::newRow("open, shut") << 2;
    QTest::newRow("open, shut, open again") << 3;
}

void tst_NotesMotion::panelFoldEndsWhereTheLastToggleLeadsIt()
{
    QFETCH(int, toggles);
    StateFixture f;
    auto state = f.make();
    // Draft text set before the view exists, so a reopened editor can be checked for it.
    state->notesStore().setDraftContent(QStringLiteral("kept"));
    NotesView view(*state, true);
    view.resize(260, 320);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    NotesMotion *fold = view.fold();
    // A guarded pointer to the editor the first toggle made, compared at the end to show that
    // reopening during a fold keeps that editor.
    QPointer<NotesEditorView> firstEditor;
    for (int i = 0; i < toggles; ++i) {
        const qreal from = fold->value();
        QTest::mouseClick(view.triggerRow(), Qt::LeftButton);
        if (!firstEditor)
            firstEditor = view.editor();
        // No wait after the last toggle; the test then lets that final move settle.
        if (i + 1 < toggles)
            QVERIFY(movesOn(fold, from));
    }
    // An odd count of toggles ends open: 1 and 3 open, 2 shut.
    const bool open = toggles % 2 == 1;
    QCOMPARE(state->panel().showNotes(), open);
    QVERIFY(settles(fold));
    QCOMPARE(bool(view.panel()), open);
    QCOMPARE(view.panelOpacity(), open ? 1.0 : 0.0);
    QCOMPARE(view.triggerRow()->chevronAngle(), qreal(open ? 180 : 0));
    QCOMPARE(view.triggerRow()->counterText(), QStringLiteral("1/1000"));
    if (open) {
        // A panel taken back while folding away is the same panel, with its editor and text.
        QCOMPARE(view.editor(), firstEditor.data());
        QCOMPARE(view.editor()->text(), QStringLiteral("kept"));
        // After being taken back the panel is visible and accepts clicks again.
        QVERIFY(!view.panel()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(view.panel()->isVisible());
    }
}

void tst_NotesMotion::menuFoldMovesTheEditorAndTurnsRound_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<int>("durationMs");
    QTest::newRow("spring") << false << NotesMotion::foldSpringMs();
    QTest::newRow("reduced motion fades") << true << NotesMotion::reducedMotionFadeMs;
}

void tst_NotesMotion::menuFoldMovesTheEditorAndTurnsRound()
{
    QFETCH(bool, reduceMotion);
    QFETCH(int, durationMs);
    StateFixture f;
    auto state = f.make();
    state->panel().setReduceMotion(reduceMotion);
    state->notesStore().setNotesList(threeNotes());
    NotesTabFullView view(*state);
    view.resize(600, 520);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The menu fold runs from 1 (menu shown) toward 0, which is why the waits below start from 1.
    NotesMotion *fold = view.menuFold();
    // The editor's top and the menu band height are read while the menu is shown, as the fixed
    // points the editor moves between; a 120 px menu gives a band of 121.
    const int shownTop = view.editor()->y();
    const int band = view.menu()->height() + 1;

    // The collapse flag and the button's tooltip change with the click, before the fold has moved.
    QTest::mouseClick(view.collapseButton(), Qt::LeftButton);
    QVERIFY(state->panel().notesMenuCollapsed());
    QCOMPARE(view.collapseButton()->toolTip(), QStringLiteral("Show notes menu"));
    QVERIFY(fold->isRunning());
    QCOMPARE(fold->animation()->totalDuration(), durationMs);
    QCOMPARE(view.collapseButton()->rotation(), qreal(reduceMotion ? 180 : 0));
    QVERIFY(movesOn(fold, 1));
    QVERIFY(fold->isRunning());
    // Folding, the menu is still drawn, fading, but takes no clicks; the editor moves up with it.
    QVERIFY(view.menu()->isVisible());
    QVERIFY(view.menuBox()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(view.menuOpacity() < 1);
    // The menu's opacity under reduced motion follows the linear clock within 0.02.
    if (reduceMotion)
        QVERIFY(qAbs(view.menuOpacity() - linearAt(fold, 1, 0)) < 0.02);
    // The editor's position trails the fold through layout, so this is polled rather than checked
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(view.editor()->y() < shownTop, patienceMs(fold));

    const qreal opacity = view.menuOpacity();
    // Reversing mid-fold keeps the current opacity and gives clicks back to the menu box at once.
    QTest::mouseClick(view.collapseButton(), Qt::LeftButton);
    QVERIFY(!state->panel().notesMenuCollapsed());
    QCOMPARE(view.collapseButton()->toolTip(), QStringLiteral("Hide notes menu"));
    QVERIFY(fold->isRunning());
    QCOMPARE(view.menuOpacity(), opacity);
    QVERIFY(!view.menuBox()->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(settles(fold));
    QTRY_COMPARE(view.editor()->y(), shownTop);
    QCOMPARE(view.menuOpacity(), 1.0);
    QCOMPARE(view.collapseButton()->rotation(), qreal(0));

    // Folded to the end, the menu and its separator are hidden and the editor stands a band higher.
    QTest::mouseClick(view.collapseButton(), Qt::LeftButton);
    // Folding all the way hides the menu itself, not just its drawing.
    QVERIFY(settles(fold));
    QVERIFY(view.menu()->isHidden());
    QCOMPARE(view.visibleSeparators().size(), 2);
    QCOMPARE(view.collapseButton()->rotation(), qreal(180));
    QTRY_COMPARE(view.editor()->y(), shownTop - band);
}

// Flags written straight to the state, with no click on these views, set the end state at once
// with no fold running.
void tst_NotesMotion::flagsWrittenElsewhereJump()
{
    StateFixture f;
    auto state = f.make();
    NotesView panel(*state, true);
    NotesTabFullView tab(*state);
    panel.show();
    tab.show();
    // Only the tab's exposure is awaited before the flags are written.
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    // The top bar's popover or a restart writes these; nothing of this view is there to watch.
    state->panel().setShowNotes(true);
    QVERIFY(!panel.fold()->isRunning());
    QVERIFY(panel.editor());
    QCOMPARE(panel.panelOpacity(), 1.0);
    QCOMPARE(panel.triggerRow()->chevronAngle(), qreal(180));
    state->panel().setNotesMenuCollapsed(true);
    QVERIFY(!tab.menuFold()->isRunning());
    QVERIFY(tab.menu()->isHidden());
    QCOMPARE(tab.collapseButton()->rotation(), qreal(180));
    state->panel().setShowNotes(false);
    QVERIFY(!panel.editor());
}

void tst_NotesMotion::hoverLookEasesOnCardsOnly_data()
{
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("reduceMotion");
    // Three card rows and one list row; only cards ease their hover look.
    QTest::newRow("card") << true << false << false;
    QTest::newRow("selected card keeps its fill") << true << true << false;
    QTest::newRow("card, reduced motion") << true << false << true;
    QTest::newRow("row, at once") << false << false << false;
}

void tst_NotesMotion::hoverLookEasesOnCardsOnly()
{
    QFETCH(bool, grid);
    QFETCH(bool, selected);
    QFETCH(bool, reduceMotion);
    StateFixture f;
    auto state = f.make();
    state->panel().setReduceMotion(reduceMotion);
    state->notesStore().setNotesViewMode(grid ? NotesViewMode::grid : NotesViewMode::list);
    const QList<Note> notes = threeNotes();
    state->notesStore().setNotesList(notes);
    // Opens the first note before the view is built, so its card starts selected.
    if (selected)
        state->notesStore().openNoteForEditing(notes.first().id);
    NotesTabFullView view(*state);
    view.resize(600, 520);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    NoteMenuItem *item = view.menu()->items().constFirst();
    NotesMotion *ease = item->hoverEase();
    const LarkTheme theme = state->preferences().theme();
    // The resting fill is read before any hover, to compare against after the pointer leaves.
    const QColor restFill = item->fillColor();
    const QColor hoverFill = selected ? theme.accentTint() : theme.hoverBg();

    hoverOver(item);
    QVERIFY(item->isHovered());
    QCOMPARE(view.menu()->hoveredNoteID(), notes.first().id);
    // In every row the delete control is shown and clickable as soon as the pointer enters.
    QVERIFY(item->deleteButton()->isVisible());
    QVERIFY(!item->deleteButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A card's ease starts at border width 0.5 and its resting fill, and ends at width 1.0; a row
    // has no running ease and shows its hover fill at once.
    if (grid) {
        QVERIFY(ease->isRunning());
        QCOMPARE(ease->animation()->totalDuration(), NotesMotion::hoverEaseMs);
        QCOMPARE(item->borderWidth(), 0.5);
        QCOMPARE(item->fillColor(), restFill);
        QVERIFY(settles(ease));
        QCOMPARE(item->borderWidth(), 1.0);
    }
    QVERIFY(!ease->isRunning());
    QCOMPARE(item->fillColor(), hoverFill);
    QCOMPARE(item->deleteButton()->opacity(), 1.0);

    leave(item);
    QVERIFY(!item->isHovered());
    QVERIFY(!view.menu()->hoveredNoteID());
    // Leaving a card eases back, the delete control still drawn but passing clicks through until
    // the ease settles.
    if (grid) {
        QVERIFY(ease->isRunning());
        // On its way out the delete control is still drawn, but a click there would open nothing.
        QVERIFY(item->deleteButton()->isVisible());
        QVERIFY(item->deleteButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(settles(ease));
        QCOMPARE(item->borderWidth(), 0.5);
    }
    // In every row the delete control ends hidden and the fill returns to its resting value.
    QVERIFY(item->deleteButton()->isHidden());
    QCOMPARE(item->fillColor(), restFill);
}

void tst_NotesMotion::viewModeButtonsShowTheirFillUnderThePointer()
{
    StateFixture f;
    auto state = f.make();
    // With grid mode selected, the grid button shows the hover fill with no pointer over it, and
    // the list button's fill has alpha 0.
    state->notesStore().setNotesViewMode(NotesViewMode::grid);
    NotesTabFullView view(*state);
    view.resize(600, 520);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QColor hoverBg = state->preferences().theme().hoverBg();
    NotesGlyphButton *list = view.listButton();
    QCOMPARE(view.gridButton()->currentFill(), hoverBg);
    QCOMPARE(list->currentFill().alpha(), 0);

    // Hovering the unselected list button eases its fill to the hover colour over hoverEaseMs.
    hoverOver(list);
    QVERIFY(list->hoverEase()->isRunning());
    QCOMPARE(list->hoverEase()->animation()->totalDuration(), NotesMotion::hoverEaseMs);
    QVERIFY(settles(list->hoverEase()));
    QCOMPARE(list->currentFill(), hoverBg);
    // The selected mode's fill does not depend on the pointer.
    hoverOver(view.gridButton());
    leave(view.gridButton());
    QCOMPARE(view.gridButton()->currentFill(), hoverBg);

    leave(list);
    QVERIFY(settles(list->hoverEase()));
    QCOMPARE(list->currentFill().alpha(), 0);
}

void tst_NotesMotion::tabKeepsItsChildrenInsideItsCorners_data()
{
    QTest::addColumn<bool>("collapsed");
    QTest::newRow("menu shown, the header at the top") << false;
    QTest::newRow("menu folded") << true;
}

void tst_NotesMotion::tabKeepsItsChildrenInsideItsCorners()
{
    QFETCH(bool, collapsed);
    StateFixture f;
    auto state = f.make();
    state->panel().setNotesMenuCollapsed(collapsed);
    // Any outer corner pixel of this colour means the area's own fill shows through there.
    const QColor behind(255, 0, 255);
    QWidget area;
    area.setAutoFillBackground(true);
    QPalette palette = area.palette();
    palette.setColor(QPalette::Window, behind);
    area.setPalette(palette);
    area.resize(440, 440);
    auto *tab = new NotesTabFullView(*state, &area);
    // A 20 px margin on each side puts the tab's corners over the area's fill rather than over the
    // grab's edge.
    tab->setGeometry(20, 20, 400, 400);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    const QImage shot = area.grab().toImage();
    const QRect r = tab->geometry();
    // Each outermost corner pixel lies outside the rounded outline, the header's and the
    // editor's opaque backgrounds included; a little further in, the tab is drawn.
    for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        QCOMPARE(shot.pixelColor(corner), behind);
    // 12 px along and 2 px in from the top-left and bottom-right corners the tab has painted over
    // the area.
    QVERIFY(shot.pixelColor(r.topLeft() + QPoint(12, 2)) != behind);
    QVERIFY(shot.pixelColor(r.bottomRight() - QPoint(12, 2)) != behind);
}

void tst_NotesMotion::triggerChevronStandsAsWideAsItsFont()
{
    StateFixture f;
    auto state = f.make();
    // Dark appearance on a black area, so inked pixels stand out by lightness.
    state->preferences().setAppearance(Appearance::dark);
    QWidget area;
    area.setAutoFillBackground(true);
    QPalette palette = area.palette();
    palette.setColor(QPalette::Window, Qt::black);
    area.setPalette(palette);
    auto *row = new NotesTriggerRow(state->notesStore(), state->preferences(), &area);
    row->setGeometry(0, 0, 240, row->sizeHint().height());
    area.resize(240, row->height());
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    const QImage shot = area.grab().toImage();
    const QRect square = row->chevronRect().toAlignedRect();
    // The bounds start inverted so that any lit pixel pulls them out; if none is lit, a 16 px
    // square from 10 to 25 gives a width of 25 - 10... i.e. right - left + 1 = 10 - 25 + 1 = -14,
    // which fails the check.
    int left = square.right();
    int right = square.left();
    int brightest = 0;
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x) {
            const int level = shot.pixelColor(x, y).lightness();
            brightest = std::max(brightest, level);
            // Lightness above 20 counts as ink over the black background.
            if (level > 20) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // As wide as its font is high, and at least one pixel fully inked in the muted colour.
    const int glyph = QFontInfo(LarkType::chevron()).pixelSize();
    // Allows one pixel less than the font's pixel size: a 14 px font needs a span of at least 13
    // px.
    QVERIFY2(right - left + 1 >= glyph - 1,
             qPrintable(QStringLiteral("%1 pixels wide").arg(right - left + 1)));
    const QColor mute = state->preferences().theme().fgMute();
    // The muted colour's channels are each multiplied by its alpha, which is what one fully
    // covered pixel of it shows over black.
    const int fullInk = QColor::fromRgbF(mute.redF() * mute.alphaF(), mute.greenF() * mute.alphaF(),
                                         mute.blueF() * mute.alphaF())
                            .lightness();
    // The brightest pixel must reach 90 % of that, e.g. at least 108 when full ink has lightness
    // 120.
    QVERIFY2(brightest >= fullInk * 9 / 10,
             qPrintable(QStringLiteral("%1 of %2").arg(brightest).arg(fullInk)));
}

QTEST_MAIN(tst_NotesMotion)
#include "tst_NotesMotion.moc"
