// The settings popover's frame and footer on a real LarkState with temporary settings and a fake
// clock (offscreen): the popover's width and height limit and its scrolling, the about and
// feedback popovers with their reopening guard, where a feedback sent from the footer is kept,
// the shortcuts expander and list, and Quit.

#include "base/ShortcutListTexts.h"
#include "services/FeedbackEntry.h"
#include "settings/SettingsFooterCard.h"
#include "settings/SettingsPopoverView.h"
#include "settings/SettingsRow.h"
#include "settings/ShortcutRow.h"
#include "settings/ShortcutsListView.h"
#include "state/LarkState.h"
#include "style/LarkType.h"
#include "StateFixture.h"
#include "views/controls/LarkPopover.h"
#include "views/controls/LarkPopoverWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// The settings popover as the bars present it: a real popup tied to the state's flag.
struct PopoverRig {
    // Declared first, so it is built before the state made from its environment and destroyed
    // after it; the tests also reach through it to the fake clock and the feedback folder.
    StateFixture f;
    // Counts calls of the environment's quit hook; quitRowQuits expects exactly one after a single
    // click.
    int quits = 0;
    std::unique_ptr<LarkState> state;
    // The widget the settings popover is attached to. Its on-screen position, set in the
    // constructor and moved by popoversStandBesideTheirRow before opening, is what the popovers
    // are placed against.
    std::unique_ptr<QWidget> anchor = std::make_unique<QWidget>();
    // Set once by attach in the constructor and held as a plain pointer; the rig never deletes it.
    LarkPopover *popover = nullptr;

    // Reduced motion is the default so expansions jump and no test waits on an animation; only the
    // expander test passes false to watch the spring run.
    explicit PopoverRig(bool reduceMotion = true)
    {
        LarkStateEnvironment env = f.environment();
        // The quit hook only counts, so the Quit row can be clicked without the hook doing
        // anything else.
        env.quit = [this] { ++quits; };
        state = std::make_unique<LarkState>(env);
        // Set before the popover is attached, so the first opening already follows it.
        state->panel().setReduceMotion(reduceMotion);
        // Anchor at x 400 with a 30 by 30 size, the default position that
        // popoversStandBesideTheirRow overrides.
        anchor->setGeometry(400, 20, 30, 30);
        anchor->show();
        // Ties the popup to the panel's showSettings flag through its getter, setter and change
        // signal. The lambda builds the view on this state, and the key "settings" names this
        // popover in the same way that "feedback" is passed to canTogglePopover.
        popover = LarkPopover::attach(state->panel(), state->preferences(), QStringLiteral("settings"),
                                      anchor.get(), &PanelStore::showSettings,
                                      &PanelStore::setShowSettings, &PanelStore::showSettingsChanged,
                                      [this] { return new SettingsPopoverView(*state); });
    }

    // Raises the flag and looks the view up at once; the result can be null if the window or its
    // content is not there yet, which is why callers check it or retry with QTRY.
    SettingsPopoverView *open()
    {
        state->panel().setShowSettings(true);
        return view();
    }

    // Null both when the popover has no LarkPopoverWindow and when that window's content is not a
    // SettingsPopoverView, since qobject_cast returns null for a failed cast and for a null
    // argument.
    SettingsPopoverView *view() const
    {
        auto *window = qobject_cast<LarkPopoverWindow *>(popover->window());
        return window ? qobject_cast<SettingsPopoverView *>(window->content()) : nullptr;
    }

    // Dereferences view() without a check, so it is only valid while the settings popover is open.
    SettingsFooterCard *footer() const { return view()->footer(); }

    // With no position given, QTest clicks at the widget's centre.
    static void click(QWidget *row) { QTest::mouseClick(row, Qt::LeftButton); }
};

// The layout's widgets of the list in order, each as what it shows.
QStringList listContents(const ShortcutsListView *list)
{
    // Maps every layout item to one string, so a comparison also catches items in the wrong order.
    QStringList items;
    for (int i = 0; i < list->layout()->count(); ++i) {
        // widget() is null for a spacer item; the casts below then fail and it is listed as "---"
        // like any other widget that is neither a row nor a label.
        QWidget *w = list->layout()->itemAt(i)->widget();
        if (auto *row = qobject_cast<ShortcutRow *>(w))
            items << row->key() + QStringLiteral(" = ") + row->action();
        else if (auto *label = qobject_cast<QLabel *>(w))
            items << label->text();
        else
            items << QStringLiteral("---");
    }
    return items;
}

} // namespace

class tst_SettingsFooter : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for
    // the slot of the same name.
    void popoverIsFixedWidthAndScrollsPastItsLimit_data();
    void popoverIsFixedWidthAndScrollsPastItsLimit();
    void reopenedPopoverStartsWithItsFlagsCleared();
    void rowIgnoresClicksRightAfterItsPopoverWasDismissed_data();
    void rowIgnoresClicksRightAfterItsPopoverWasDismissed();
    void dismissalOfOnePopoverDoesNotHoldBackTheOther_data();
    void dismissalOfOnePopoverDoesNotHoldBackTheOther();
    void feedbackFormsOwnCloseLeavesNoDismissalTime();
    void feedbackSentFromTheFooterLandsInTheStatesDocuments();
    void rowsTakeClicksAnywhereInTheirPaddedRectangle();
    void popoversStandBesideTheirRow_data();
    void popoversStandBesideTheirRow();
    void expanderOpensAndClosesTheListWithTheChevron();
    void listFollowsTheAppearance();
    void listShowsBothTablesUnderTheirHeadingsInOrder();
    void narrowChipsShareOneSlotAndNothingIsCutOff();
    void chipStaysOneLineAtEveryWidth_data();
    void chipStaysOneLineAtEveryWidth();
    void quitRowQuits();
};

// Every combination of theme and list state, so both the short and the overflowing column are
// measured in each theme.
void tst_SettingsFooter::popoverIsFixedWidthAndScrollsPastItsLimit_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("listOpen");
    QTest::newRow("dark, list closed") << true << false;
    QTest::newRow("light, list closed") << false << false;
    QTest::newRow("dark, list open") << true << true;
    QTest::newRow("light, list open") << false << true;
}

void tst_SettingsFooter::popoverIsFixedWidthAndScrollsPastItsLimit()
{
    QFETCH(bool, dark);
    QFETCH(bool, listOpen);
    PopoverRig rig;
    // Set before opening so the view is built in that theme from the start.
    rig.state->preferences().setAppearance(dark ? Appearance::dark : Appearance::light);
    SettingsPopoverView *view = rig.open();
    QVERIFY(view);
    if (listOpen)
        PopoverRig::click(rig.footer()->shortcutsRow());
    // Retried because the width can settle only after the popup's layout has run.
    QTRY_COMPARE(view->width(), SettingsPopoverView::popoverWidth);
    // The window frame adds the border once on each side of the fixed content width.
    QCOMPARE(rig.popover->window()->width(),
             SettingsPopoverView::popoverWidth + 2 * LarkPopoverWindow::border);
    // The column is the scroll area's content widget; the viewport is the visible part of it.
    QWidget *column = view->scrollArea()->widget();
    QWidget *viewport = view->scrollArea()->viewport();
    // As tall as its column up to the limit, and the column shown at the popover's full width.
    QTRY_VERIFY(view->height() == SettingsPopoverView::maxHeight
                || column->height() == viewport->height());
    QVERIFY(view->height() <= SettingsPopoverView::maxHeight);
    QCOMPARE(column->width(), SettingsPopoverView::popoverWidth);
    const bool overflows = column->height() > viewport->height();
    // The open list never fits: the column must scroll then.
    if (listOpen)
        QVERIFY(overflows);
    // Both bars stay hidden even when the column overflows; scrolling is reached through the wheel
    // below.
    QVERIFY(!view->scrollArea()->verticalScrollBar()->isVisible());
    QVERIFY(!view->scrollArea()->horizontalScrollBar()->isVisible());
    // The background is the popover's own colour.
    const QImage image = view->grab().toImage();
    // Samples two pixels in from the bottom-left corner, inside the view and below any row.
    QCOMPARE(image.pixel(2, view->height() - 2), rig.state->preferences().theme().aboutBg().rgb());

    // The wheel scrolls the column exactly when it is taller than the popover.
    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    // A freshly opened popover starts at the top of its column.
    QCOMPARE(bar->value(), 0);
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // An angle delta of -120 on the y axis is one wheel notch towards the bottom; sendEvent
    // delivers it synchronously to the viewport, which is where a real wheel event lands.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    // The bar moves off zero only in the overflowing case, and must stay at zero otherwise.
    QCOMPARE(bar->value() > 0, overflows);
}

void tst_SettingsFooter::reopenedPopoverStartsWithItsFlagsCleared()
{
    PopoverRig rig;
    rig.open();
    // Raises both flags the view keeps, so the reopening below has something to clear.
    PopoverRig::click(rig.footer()->shortcutsRow());
    PopoverRig::click(rig.footer()->feedbackRow());
    QVERIFY(rig.view()->showShortcuts());
    QVERIFY(rig.view()->showFeedback());
    QVERIFY(rig.footer()->feedbackPopover()->isShown());

    // Lowering the panel flag closes the settings popup through the binding made by attach.
    rig.state->panel().setShowSettings(false);
    QVERIFY(!rig.popover->isShown());
    rig.open();
    // Retried because the reopened popup's view may appear only after events are processed.
    QTRY_VERIFY(rig.view());
    QVERIFY(!rig.view()->showShortcuts());
    QVERIFY(!rig.view()->showFeedback());
    // The list must be hidden, not just collapsed by its flag, after the reopening.
    QVERIFY(rig.footer()->shortcutsList()->isHidden());
    QVERIFY(!rig.footer()->feedbackPopover()->isShown());
}

void tst_SettingsFooter::rowIgnoresClicksRightAfterItsPopoverWasDismissed_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("opens");
    // For each key: well inside the guard, after it, and exactly at popoverDebounceMs. Together
    // the rows expect the guard to end after 50 ms but no later than 150 ms, with a click landing
    // on the constant itself already allowed.
    for (const char *key : {"about", "feedback"}) {
        QTest::addRow("%s, 50 ms later: ignored", key) << key << 50 << false;
        QTest::addRow("%s, 150 ms later: opens", key) << key << 150 << true;
        QTest::addRow("%s, at the debounce: opens", key)
            << key << int(PanelStore::popoverDebounceMs) << true;
    }
}

void tst_SettingsFooter::rowIgnoresClicksRightAfterItsPopoverWasDismissed()
{
    QFETCH(QString, key);
    QFETCH(int, delayMs);
    QFETCH(bool, opens);
    PopoverRig rig;
    rig.open();
    // One test body covers both rows by choosing the row, the popover and the flag by key.
    const bool about = key == QLatin1String("about");
    SettingsRow *row = about ? rig.footer()->aboutRow() : rig.footer()->feedbackRow();
    LarkPopover *popover = about ? rig.footer()->aboutPopover() : rig.footer()->feedbackPopover();
    // The about flag lives on the panel store and the feedback flag on the view. Both are read
    // afresh on each call, because view() is looked up again every time.
    const auto flag = [&] {
        return about ? rig.state->panel().showAbout() : rig.view()->showFeedback();
    };

    PopoverRig::click(row);
    QVERIFY(popover->isShown());
    QVERIFY(flag());
    // Closed by the desktop, as a click outside it does.
    popover->window()->close();
    QVERIFY(!popover->isShown());
    QVERIFY(!flag());
    // Dismissing the child leaves the settings popover open, so the second click reaches the same
    // row.
    QVERIFY(rig.popover->isShown());

    // Moves the fixture's fake clock, which the guard measures against, without any real waiting.
    rig.f.clock += delayMs;
    PopoverRig::click(row);
    QCOMPARE(popover->isShown(), opens);
    QCOMPARE(flag(), opens);
}

void tst_SettingsFooter::dismissalOfOnePopoverDoesNotHoldBackTheOther_data()
{
    QTest::addColumn<bool>("dismissAbout");
    QTest::newRow("about dismissed, feedback opens") << true;
    QTest::newRow("feedback dismissed, about opens") << false;
}

void tst_SettingsFooter::dismissalOfOnePopoverDoesNotHoldBackTheOther()
{
    QFETCH(bool, dismissAbout);
    PopoverRig rig;
    rig.open();
    SettingsFooterCard *footer = rig.footer();
    // The guard is kept per popover: a dismissal of one must not block a click on the other row.
    LarkPopover *first = dismissAbout ? footer->aboutPopover() : footer->feedbackPopover();
    LarkPopover *other = dismissAbout ? footer->feedbackPopover() : footer->aboutPopover();
    PopoverRig::click(dismissAbout ? footer->aboutRow() : footer->feedbackRow());
    QVERIFY(first->isShown());
    first->window()->close();

    // 50 ms is inside the window that blocks a click on the same row in the test above, yet the
    // other row must still open.
    rig.f.clock += 50;
    PopoverRig::click(dismissAbout ? footer->feedbackRow() : footer->aboutRow());
    QVERIFY(other->isShown());
}

void tst_SettingsFooter::feedbackFormsOwnCloseLeavesNoDismissalTime()
{
    PopoverRig rig;
    rig.open();
    SettingsFooterCard *footer = rig.footer();
    PopoverRig::click(footer->feedbackRow());
    QWidget *window = footer->feedbackPopover()->window();
    QVERIFY(window);
    // The form's controls are found by object name; renaming them in the form breaks this lookup.
    auto *cancel = window->findChild<QAbstractButton *>(QStringLiteral("feedbackCancel"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!footer->feedbackPopover()->isShown());
    // The footer's own flag drops along with the popup when the form closes itself.
    QVERIFY(!footer->showFeedback());

    // No time passes: the row opens it again at once.
    PopoverRig::click(footer->feedbackRow());
    QVERIFY(footer->feedbackPopover()->isShown());
    // No dismissal time was recorded, so the guard allows a toggle without any clock movement.
    QVERIFY(rig.state->panel().canTogglePopover(QStringLiteral("feedback")));
}

void tst_SettingsFooter::feedbackSentFromTheFooterLandsInTheStatesDocuments()
{
    PopoverRig rig;
    rig.open();
    PopoverRig::click(rig.footer()->feedbackRow());
    QWidget *window = rig.footer()->feedbackPopover()->window();
    QVERIFY(window);
    auto *name = window->findChild<QLineEdit *>(QStringLiteral("feedbackName"));
    auto *message = window->findChild<QPlainTextEdit *>(QStringLiteral("feedbackMessage"));
    auto *send = window->findChild<QAbstractButton *>(QStringLiteral("feedbackSend"));
    QVERIFY(name && message && send);
    name->setText(QStringLiteral("Ada"));
    message->setPlainText(QStringLiteral("Sent from the settings"));
    QTest::mouseClick(send, Qt::LeftButton);

    // One file in the fixture's documents folder, holding what was typed.
    const QDir folder(rig.f.feedbackFolder());
    // Only regular files are counted; directories in the folder do not affect the count of one.
    const QStringList files = folder.entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(folder.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // fromJson returns an empty optional for text it cannot read, which the check below catches.
    const std::optional<FeedbackEntry> entry = FeedbackEntry::fromJson(file.readAll());
    QVERIFY(entry);
    QCOMPARE(entry->name(), QStringLiteral("Ada"));
    QCOMPARE(entry->message(), QStringLiteral("Sent from the settings"));
}

void tst_SettingsFooter::rowsTakeClicksAnywhereInTheirPaddedRectangle()
{
    PopoverRig rig;
    rig.open();
    SettingsRow *row = rig.footer()->aboutRow();
    // The row must be wide enough that x = width - 60 falls between the title and the chevron
    // rather than on either of them.
    QVERIFY(row->width() > 200);
    // The padding's corner, and the gap between the title and the chevron.
    for (const QPoint at : {QPoint(1, 1), QPoint(row->width() - 60, row->height() / 2)}) {
        QTest::mouseClick(row, Qt::LeftButton, {}, at);
        QVERIFY(rig.state->panel().showAbout());
        // Cleared after each point so the second click must raise the flag again and cannot pass
        // on the first click's result.
        rig.state->panel().setShowAbout(false);
    }
}

void tst_SettingsFooter::popoversStandBesideTheirRow_data()
{
    QTest::addColumn<int>("anchorX");
    QTest::addColumn<LarkPopoverWindow::ArrowEdge>("arrow");
    // The about card is 340 wide: beside a popover near the screen's left edge it has no room on
    // the leading side and stands on the other.
    QTest::newRow("room on the left") << 700 << LarkPopoverWindow::ArrowEdge::right;
    // At x 150 the about card cannot fit on the leading side, so it is placed after the row and
    // its arrow points left.
    QTest::newRow("no room on the left") << 150 << LarkPopoverWindow::ArrowEdge::left;
}

void tst_SettingsFooter::popoversStandBesideTheirRow()
{
    QFETCH(int, anchorX);
    QFETCH(LarkPopoverWindow::ArrowEdge, arrow);
    PopoverRig rig;
    // Moved before opening, so every popover is placed against the new position.
    rig.anchor->move(anchorX, 20);
    rig.open();
    SettingsRow *row = rig.footer()->aboutRow();
    // The footer lies below the popover's height limit: the user scrolls down to it first.
    rig.view()->scrollArea()->ensureWidgetVisible(row);
    PopoverRig::click(row);
    auto *window = qobject_cast<LarkPopoverWindow *>(rig.footer()->aboutPopover()->window());
    QVERIFY(window);
    QCOMPARE(window->arrowEdge(), arrow);
    // The row's rectangle in global coordinates, the same space as the window's geometry.
    const QRect rowOnScreen(row->mapToGlobal(QPoint(0, 0)), row->size());
    const QRect frame = window->geometry();
    // QRect::right() is left + width - 1, hence the +1: the frame must end exactly where the row
    // begins, or begin exactly where it ends.
    if (arrow == LarkPopoverWindow::ArrowEdge::right)
        QCOMPARE(frame.right() + 1, rowOnScreen.left());
    else
        QCOMPARE(frame.left(), rowOnScreen.right() + 1);
    // The row's vertical centre must lie within the frame, so the popover stands level with its
    // row.
    QVERIFY(frame.top() <= rowOnScreen.center().y() && frame.bottom() >= rowOnScreen.center().y());
}

void tst_SettingsFooter::expanderOpensAndClosesTheListWithTheChevron()
{
    // Motion stays on here, so the spring's running and stopped states can be observed.
    PopoverRig rig(false);
    rig.open();
    SettingsFooterCard *footer = rig.footer();
    QVariantAnimation *spring = footer->expandAnimation();

    PopoverRig::click(footer->shortcutsRow());
    QVERIFY(footer->showShortcuts());
    QVERIFY(footer->shortcutsList()->isVisible());
    // Checked right after the click: the expansion animates instead of jumping.
    QCOMPARE(spring->state(), QAbstractAnimation::Running);
    QTRY_COMPARE(spring->state(), QAbstractAnimation::Stopped);
    // The chevron turns half a turn when the list is open.
    QCOMPARE(footer->shortcutsRow()->chevronAngle(), 180.0);

    // Two clicks in quick succession: open, then closed again, the chevron back down.
    PopoverRig::click(footer->shortcutsRow());
    PopoverRig::click(footer->shortcutsRow());
    // The flag follows each click at once, even while the spring from the previous click is still
    // running.
    QVERIFY(footer->showShortcuts());
    PopoverRig::click(footer->shortcutsRow());
    QVERIFY(!footer->showShortcuts());
    // The angle is read only after the spring settles, when it must have returned to zero.
    QTRY_COMPARE(spring->state(), QAbstractAnimation::Stopped);
    QCOMPARE(footer->shortcutsRow()->chevronAngle(), 0.0);
    QVERIFY(footer->shortcutsList()->isHidden());

    // With reduced motion it jumps.
    rig.state->panel().setReduceMotion(true);
    PopoverRig::click(footer->shortcutsRow());
    // With reduced motion the spring never starts; angle and visibility take their end values at
    // once.
    QCOMPARE(spring->state(), QAbstractAnimation::Stopped);
    QCOMPARE(footer->shortcutsRow()->chevronAngle(), 180.0);
    QVERIFY(footer->shortcutsList()->isVisible());
}

void tst_SettingsFooter::listFollowsTheAppearance()
{
    PopoverRig rig;
    rig.state->preferences().setAppearance(Appearance::light);
    rig.open();
    ShortcutsListView *list = rig.footer()->shortcutsList();
    PopoverRig::click(rig.footer()->shortcutsRow());
    QVERIFY(!list->isDark());
    ShortcutRow *row = list->rows().first();
    // Samples a point 3 pixels into the chip from its top-left corner, in the row's own grab.
    const auto chipColor = [row] {
        const QImage image = row->grab().toImage();
        return QColor(image.pixel(row->chipRect().toRect().topLeft() + QPoint(3, 3)));
    };
    const QColor lightChip = chipColor();

    // Changed while the list is open; the list must follow without reopening.
    rig.state->preferences().setAppearance(Appearance::dark);
    QVERIFY(list->isDark());
    QVERIFY(chipColor() != lightChip);
}

void tst_SettingsFooter::listShowsBothTablesUnderTheirHeadingsInOrder()
{
    // Built on its own, outside any popover, since only its order and contents are compared.
    ShortcutsListView list(true);
    // Expected order: the Terminal heading and its entries, a separator, the Notes heading and its
    // entries, another separator, then the footnote.
    QStringList expected{QStringLiteral("Terminal")};
    for (const auto &e : ShortcutListTexts::terminalEntries())
        expected << e.key + QStringLiteral(" = ") + e.action;
    expected << QStringLiteral("---") << QStringLiteral("Notes");
    for (const auto &e : ShortcutListTexts::notesEntries())
        expected << e.key + QStringLiteral(" = ") + e.action;
    expected << QStringLiteral("---") << ShortcutListTexts::footnote();
    QCOMPARE(listContents(&list), expected);
}

void tst_SettingsFooter::narrowChipsShareOneSlotAndNothingIsCutOff()
{
    PopoverRig rig;
    rig.open();
    PopoverRig::click(rig.footer()->shortcutsRow());
    const QList<ShortcutRow *> rows = rig.footer()->shortcutsList()->rows();
    QVERIFY(!rows.isEmpty());
    // One line of the monospace label font plus the chip's vertical padding above and below.
    const qreal oneLine = QFontMetricsF(LarkType::labelMono()).height() + 2 * ShortcutRow::chipPaddingY;
    qreal slotEnd = -1;
    bool sawWide = false;
    bool sawStacked = false;
    for (ShortcutRow *row : rows) {
        const QRectF chip = row->chipRect();
        const QRectF action = row->actionRect();
        // Inside the row, one line high, top-aligned; the action beside it or under it.
        QVERIFY2(chip.left() >= 0 && chip.right() <= row->width(), qPrintable(row->key()));
        QVERIFY2(chip.height() <= oneLine, qPrintable(row->key()));
        QCOMPARE(chip.top(), 0.0);
        QVERIFY2(!action.intersects(chip), qPrintable(row->key()));
        QVERIFY(action.right() <= row->width());
        QVERIFY(row->height() >= action.bottom());
        if (action.top() > 0) {
            sawStacked = true;
            QVERIFY(action.top() >= chip.bottom());
        } else {
            QVERIFY(action.left() > chip.right());
        }
        // A chip narrower than minSlotWidth is centred in a slot of that width, and every such
        // row's action must start at the same x, taken from the first such row.
        if (chip.width() < ShortcutRow::minSlotWidth) {
            QCOMPARE(chip.center().x(), ShortcutRow::minSlotWidth / 2);
            if (slotEnd < 0)
                slotEnd = action.left();
            QCOMPARE(action.left(), slotEnd);
        } else {
            sawWide = true;
        }
    }
    // Each case must have been seen at least once, so the checks in the loop cannot pass vacuously
    // on a list without narrow, wide or stacked rows.
    QVERIFY(slotEnd > 0);
    QVERIFY(sawWide);
    QVERIFY(sawStacked);
}

void tst_SettingsFooter::chipStaysOneLineAtEveryWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("beside");
    // At 232 and 160 the action no longer fits beside the chip and moves under it.
    QTest::newRow("room for both") << 1000 << true;
    QTest::newRow("chip and a short action") << 320 << true;
    QTest::newRow("the popover's list") << 232 << false;
    QTest::newRow("narrower than the chip") << 160 << false;
}

// The chip keeps one line whatever the row's width; the action wraps beside it, goes under it,
// and a word too wide for any line is elided, never cut through or drawn over the chip.
void tst_SettingsFooter::chipStaysOneLineAtEveryWidth()
{
    QFETCH(int, width);
    QFETCH(bool, beside);
    // A long key and one unbreakable word, so the chip's width and the action's elision are both
    // exercised.
    ShortcutRow row(QStringLiteral("Super+G / Super+Shift+G"),
                    QStringLiteral("Find Next / Previous Unbreakablelongwordofaction"));
    // Sized by heightForWidth, as a layout would size it.
    row.resize(width, row.heightForWidth(width));
    const QFontMetricsF keyMetrics(LarkType::labelMono());
    // The chip's natural width: the key's advance plus the horizontal padding on both sides.
    const qreal natural = keyMetrics.horizontalAdvance(row.key()) + 2 * ShortcutRow::chipPaddingX;
    const QRectF chip = row.chipRect();
    QVERIFY(chip.height() <= keyMetrics.height() + 2 * ShortcutRow::chipPaddingY);
    // The chip may reach minSlotWidth even when the row is narrower than that, but never beyond
    // whichever is larger.
    QVERIFY(chip.right() <= std::max<qreal>(width, ShortcutRow::minSlotWidth));
    // The row gives the chip its width wherever it has it.
    if (width >= natural)
        QCOMPARE(chip.width(), natural);
    const QRectF action = row.actionRect();
    // The action stands beside the chip exactly when its top is at zero.
    QCOMPARE(action.top() == 0, beside);
    QVERIFY(!action.intersects(chip));
    const QFontMetricsF actionMetrics(LarkType::bodyReg());
    const QStringList lines = row.actionLines();
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines)
        QVERIFY2(actionMetrics.horizontalAdvance(line) <= action.width(), qPrintable(line));
    // The words before the long one survive in order.
    QCOMPARE(lines.join(QLatin1Char(' ')).startsWith(QStringLiteral("Find Next / Previous")), true);
    // The reported height is the lower of the two bottoms, rounded up to whole pixels.
    QCOMPARE(row.heightForWidth(width), int(std::ceil(std::max(chip.bottom(), action.bottom()))));
}

void tst_SettingsFooter::quitRowQuits()
{
    PopoverRig rig;
    rig.open();
    PopoverRig::click(rig.footer()->quitRow());
    // Exactly one call: the click reached the quit hook once, with no repeat.
    QCOMPARE(rig.quits, 1);
}

QTEST_MAIN(tst_SettingsFooter)
#include "tst_SettingsFooter.moc"
