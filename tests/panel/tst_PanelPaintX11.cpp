// What the panel's views paint on a real X server with no compositor (Xvfb), read back from the
// screen in both appearances, inside a frameless see-through window like the panel's own: the
// sidebar's notes section is painted from the first frame of its opening (no black box) with its
// "Open as Tab" bar in L1, as in the top bar's notes popover; the popover's edges carry no dark
// hairline; the top bar's note counter is drawn in fgMute; the help tab's scroll bar is the
// panel's slim one, without arrows or groove; the shortcuts list's screenshots.

#include "StateFixture.h"
#include "XServer.h"
#include "help/HelpTabFullView.h"
#include "models/NotesStore.h"
#include "notes/NotesMotion.h"
#include "notes/NotesTriggerRow.h"
#include "notes/NotesView.h"
#include "panel/ExpandedView.h"
#include "panel/NavBarView.h"
#include "panel/SidebarNavView.h"
#include "settings/SettingsFooterCard.h"
#include "settings/SettingsPopoverView.h"
#include "settings/SettingsRow.h"
#include "settings/ShortcutRow.h"
#include "settings/ShortcutsListView.h"
#include "style/LarkTheme.h"
#include "style/LarkType.h"
#include "views/controls/CardPainting.h"
#include "views/controls/LarkPopover.h"
#include "views/controls/LarkPopoverWindow.h"
#include "views/controls/PanelScrollBarLook.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace wendlark;
using namespace wendlark::test;

namespace {

XServer *server = nullptr;

// A frameless, see-through window above the others, as the panel's, holding one view.
struct SeeThroughWindow {
    QWidget window{nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint};

    SeeThroughWindow(QWidget *content, const QSize &size)
    {
        window.setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        window.setGeometry(QRect(QPoint(40, 40), size));
        window.show();
    }
};

QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

QRect onScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Pixels of `area` that show nothing at all: what a see-through window shows where it painted
// nothing, with no compositor to blend it.
int unpainted(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += (image.pixel(x, y) & 0xffffff) == 0;
    }
    return count;
}

int distance(const QColor &a, const QColor &b)
{
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor opaque(QColor c)
{
    c.setAlphaF(1);
    return c;
}

void save(const QImage &image, const QString &name)
{
    QDir().mkpath(QStringLiteral(ARTIFACTS_DIR));
    QVERIFY(image.save(QStringLiteral(ARTIFACTS_DIR "/") + name));
}

QString lookName(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The top bar's popover under `key` once its window is on the screen; null when it never comes.
QWidget *shownPopover(NavBarView &bar, const QString &key)
{
    QWidget *popup = nullptr;
    LarkPopover *popover = bar.popover(key);
    if (!QTest::qWaitFor([&] { return (popup = popover->window()); })
        || !QTest::qWaitForWindowExposed(popup))
        return nullptr;
    return popup;
}

std::unique_ptr<LarkState> makeState(StateFixture &f, bool dark, TabLayout layout)
{
    auto state = f.make();
    state->preferences().setAppearance(dark ? Appearance::dark : Appearance::light);
    state->setTabLayout(layout);
    if (!state->tabs().activeSession())
        state->tabs().createSession();
    return state;
}

} // namespace

class tst_PanelPaintX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void appearances_data();
    void notesSectionIsPaintedFromItsFirstFrame_data() { appearances_data(); }
    void notesSectionIsPaintedFromItsFirstFrame();
    void notesPopoverHasItsL1BarAndNoDarkEdges_data() { appearances_data(); }
    void notesPopoverHasItsL1BarAndNoDarkEdges();
    void noteCounterIsDrawnInFgMute_data() { appearances_data(); }
    void noteCounterIsDrawnInFgMute();
    void helpTabScrollBarIsThePanels_data() { appearances_data(); }
    void helpTabScrollBarIsThePanels();
    void shortcutsListKeepsEveryChipOnOneLine();
};

void tst_PanelPaintX11::initTestCase()
{
    // The tabs have no daemon here; their start failures say nothing about painting.
    QLoggingCategory::setFilterRules(QStringLiteral("com.wendlark.*=false"));
}

void tst_PanelPaintX11::appearances_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

// Every frame from the click on, the opening section is painted: at first the sidebar's own
// ground, then the panel fading in over it; the settled bar behind "Open as Tab" is L1.
void tst_PanelPaintX11::notesSectionIsPaintedFromItsFirstFrame()
{
    QFETCH(bool, dark);
    StateFixture f;
    auto state = makeState(f, dark, TabLayout::leftSidebar);
    auto *view = new ExpandedView(*state);
    SeeThroughWindow w(view, QSize(720, 560));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    auto *notes = view->sidebar()->findChild<NotesView *>();
    QVERIFY(notes && !notes->panel());

    QTest::mouseClick(notes->triggerRow(), Qt::LeftButton);
    QVERIFY(notes->panel());
    QList<QImage> frames;
    do {
        QCoreApplication::processEvents();
        frames.append(screen());
    } while (notes->fold()->isRunning() || frames.size() < 2);
    const QRect panel = onScreen(notes->panel());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QString frame = QStringLiteral("frame %1").arg(i);
        QVERIFY2(unpainted(frames.at(i), panel) == 0, qPrintable(frame));
    }
    const QRect shown = onScreen(&w.window);
    const QString look = lookName(dark);
    save(frames.first().copy(shown),
         QStringLiteral("notes-section-opened-first-frame-%1.png").arg(look));

    auto *bar = notes->findChild<QWidget *>(QStringLiteral("notesActionBar"));
    const QPoint inBar = bar->mapToGlobal(QPoint(4, bar->height() / 2));
    // The fold's end is painted in a turn after it stops; a busy machine shows that turn later.
    QColor seen;
    const auto settled = [&] {
        QCoreApplication::processEvents();
        seen = screen().pixelColor(inBar);
        return dark ? distance(seen, state->preferences().theme().L1()) <= 1 : seen.lightness() > 200;
    };
    QVERIFY2(QTest::qWaitFor(settled), qPrintable(seen.name()));
    save(screen().copy(shown), QStringLiteral("notes-section-opened-%1.png").arg(look));
}

// The popover is opaque, so what it shows does not depend on a compositor: its bar is L1 on the
// popover's fill, and its straight edges are its border colour on that fill, never dark.
void tst_PanelPaintX11::notesPopoverHasItsL1BarAndNoDarkEdges()
{
    QFETCH(bool, dark);
    StateFixture f;
    auto state = makeState(f, dark, TabLayout::topBar);
    auto *bar = new NavBarView(*state);
    SeeThroughWindow w(bar, QSize(720, NavBarView::preferredHeight()));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    state->panel().setShowNotes(true);
    QWidget *popup = shownPopover(*bar, QStringLiteral("notes"));
    QVERIFY(popup);
    QCoreApplication::processEvents();
    const QImage image = screen();
    const LarkTheme theme = state->preferences().theme();
    const QColor fill = opaque(theme.L2());

    auto *actionBar = popup->findChild<QWidget *>(QStringLiteral("notesActionBar"));
    QVERIFY(actionBar);
    const QPoint barPoint = actionBar->mapToGlobal(QPoint(4, actionBar->height() / 2));
    const QColor inBar = image.pixelColor(barPoint);
    QVERIFY2(distance(inBar, CardPainting::over(theme.L1(), fill)) <= 1, qPrintable(inBar.name()));

    const QRect g = onScreen(popup);
    const int corner = 12;
    const int cardTop = g.top() + LarkPopoverWindow::arrowHeight;
    const QColor border = CardPainting::over(theme.stroke2(), fill);
    // The outermost pixels the window's shape lets through.
    const QRegion shape = popup->mask().isEmpty() ? QRegion(popup->rect()) : popup->mask();
    const QRect within = shape.boundingRect().translated(g.topLeft());
    int checked = 0;
    auto edgeIsBorder = [&](QPoint p) {
        if (!shape.contains(p - g.topLeft()))
            return QString();
        ++checked;
        const QColor c = image.pixelColor(p);
        if (distance(c, border) <= 2)
            return QString();
        return QStringLiteral("%1,%2 is %3").arg(p.x()).arg(p.y()).arg(c.name());
    };
    for (int y = cardTop + corner; y < within.bottom() - corner; ++y) {
        for (int x : {within.left(), within.right()}) {
            const QString wrong = edgeIsBorder(QPoint(x, y));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }
    for (int x = within.right() - 40; x < within.right() - corner; ++x) {
        for (int y : {cardTop, within.bottom()}) {
            const QString wrong = edgeIsBorder(QPoint(x, y));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }
    QVERIFY(checked > 100);
    save(image.copy(g.united(onScreen(&w.window)).adjusted(-8, -8, 8, 8)),
         QStringLiteral("notes-popover-%1.png").arg(lookName(dark)));
}

// The counter's figures come out in fgMute over the trigger: no pixel darker than that blend
// (black figures would be), and its strokes reach it.
void tst_PanelPaintX11::noteCounterIsDrawnInFgMute()
{
    QFETCH(bool, dark);
    StateFixture f;
    auto state = makeState(f, dark, TabLayout::topBar);
    auto *bar = new NavBarView(*state);
    SeeThroughWindow w(bar, QSize(720, NavBarView::preferredHeight()));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    auto *counter = bar->findChild<QLabel *>(QStringLiteral("noteCounter"));
    QCOMPARE(counter->text(), QStringLiteral("0/1000"));
    QCoreApplication::processEvents();
    const QImage image = screen();
    const QRect area = onScreen(counter);
    const QColor ground = image.pixelColor(area.topLeft());
    const QColor ink = CardPainting::over(state->preferences().theme().fgMute(), ground);
    const int floor = std::min(ground.lightness(), ink.lightness()) - 12;
    int closest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const QString where = QStringLiteral("%1 at %2,%3").arg(c.name()).arg(x).arg(y);
            QVERIFY2(c.lightness() >= floor, qPrintable(where));
            closest = std::min(closest, distance(c, ink));
        }
    }
    QVERIFY2(closest <= 24, qPrintable(QString::number(closest)));
}

// Scrolled halfway, the bar's ends show the tab's own ground (no arrows, no groove) and its
// middle the slim thumb, at the width every scroll area of the panel has.
void tst_PanelPaintX11::helpTabScrollBarIsThePanels()
{
    QFETCH(bool, dark);
    StateFixture f;
    auto state = makeState(f, dark, TabLayout::leftSidebar);
    auto *view = new ExpandedView(*state);
    SeeThroughWindow w(view, QSize(620, 420));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    state->tabs().openHelpTab();
    auto *help = view->findChild<HelpTabFullView *>();
    QVERIFY(help && help->isVisible());
    auto *scroll = help->findChild<QScrollArea *>(QStringLiteral("helpTabScroll"));
    QScrollBar *bar = scroll->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
    QCOMPARE(bar->width(), PanelScrollBarLook::width);
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const QImage image = screen();
    save(image.copy(onScreen(&w.window)),
         QStringLiteral("help-tab-scrolled-%1.png").arg(lookName(dark)));
    const QRect area = onScreen(bar);
    auto *header = help->findChild<QWidget *>(QStringLiteral("helpTabHeader"));
    const QColor ground = image.pixelColor(header->mapToGlobal(QPoint(header->width() / 2, 2)));
    int thumb = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool differs = distance(image.pixelColor(x, y), ground) > 2;
            // Where arrows would stand; the tab's rounded corner takes the last few rows.
            const bool atEnd = y < area.top() + 12 || (y > area.bottom() - 24 && y < area.bottom() - 12);
            QVERIFY2(!(atEnd && differs), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            thumb += differs;
        }
    }
    QVERIFY(thumb > 0);
}

// The settings popover with its shortcuts list open, as it stands on the screen: every chip is
// one line, and the screenshots show the list from its top to its end.
void tst_PanelPaintX11::shortcutsListKeepsEveryChipOnOneLine()
{
    StateFixture f;
    auto state = makeState(f, true, TabLayout::topBar);
    auto *bar = new NavBarView(*state);
    SeeThroughWindow w(bar, QSize(720, NavBarView::preferredHeight()));
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    state->panel().setShowSettings(true);
    QWidget *popup = shownPopover(*bar, QStringLiteral("settings"));
    QVERIFY(popup);
    auto *settings = popup->findChild<SettingsPopoverView *>();
    QVERIFY(settings);
    QTest::mouseClick(settings->footer()->shortcutsRow(), Qt::LeftButton);
    ShortcutsListView *list = settings->footer()->shortcutsList();
    QTRY_VERIFY(list->isVisible());
    QTRY_COMPARE(settings->footer()->shortcutsRow()->chevronAngle(), 180.0);
    const qreal oneLine = QFontMetricsF(LarkType::labelMono()).height() + 2 * ShortcutRow::chipPaddingY;
    for (ShortcutRow *row : list->rows()) {
        QVERIFY2(row->chipRect().height() <= oneLine, qPrintable(row->key()));
        QVERIFY2(row->chipRect().right() <= row->width(), qPrintable(row->key()));
    }
    auto *scroll = settings->findChild<QScrollArea *>();
    const QList<ShortcutRow *> rows = list->rows();
    int shot = 0;
    for (ShortcutRow *end : {rows.first(), rows.last()}) {
        scroll->ensureWidgetVisible(end, 0, 200);
        QCoreApplication::processEvents();
        save(screen().copy(onScreen(popup)), QStringLiteral("shortcuts-list-%1.png").arg(++shot));
        // What the picture shows: that end of the list whole inside the popover's scroll view.
        const QRect inView(end->mapTo(scroll->viewport(), QPoint(0, 0)), end->size());
        QVERIFY2(scroll->viewport()->rect().contains(inView), qPrintable(end->key()));
    }
}

int main(int argc, char **argv)
{
    return runTestOnXServer<QApplication, tst_PanelPaintX11>(argc, argv, {}, server);
}

#include "tst_PanelPaintX11.moc"
