/*
 * Widget-level tests of the notes views, each built on a LarkState made by StateFixture. They
 * cover the compact NotesView, with its trigger row and fold-out editor, and NotesTabFullView,
 * with its grid or list menu, title field, editor and delete alert. Each test drives the widgets
 * with QTest clicks and typing, or calls the state's NotesStore and panel directly. It then checks
 * both the store and what the widgets show, so store changes must reach the views with no explicit
 * refresh. Animated folds are awaited through settles, and the screenshots test saves grabs and
 * samples their pixels against the theme's colours.
 */
#include "models/NotesStore.h"
#include "notes/LineNumberGutter.h"
#include "notes/NoteMenuItem.h"
#include "notes/NotesEditorView.h"
#include "notes/NotesGlyphButton.h"
#include "notes/NotesMenuView.h"
#include "notes/NotesMotion.h"
#include "notes/NotesSeparator.h"
#include "notes/NotesTabFullView.h"
#include "notes/NotesTriggerRow.h"
#include "notes/NotesView.h"
#include "notes/NoteTextEdit.h"
#include "state/LarkState.h"
#include "StateFixture.h"
#include "style/LarkTheme.h"
#include "ImageColors.h"
#include "TestDirs.h"
#include "views/controls/LarkSheet.h"

#include <QAbstractAnimation>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

namespace {

// Builds count lines "l0", "l1" and so on, joined by line feeds with none after the last, so the
// text holds exactly count lines; zero gives an empty string.
QString lines(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("l") + QString::number(i);
    return list.join(QLatin1Char('\n'));
}

// Waits for a move under way to end, allowing it many times its own length.
bool settles(NotesMotion *motion)
{
    if (!motion->isRunning())
        return true;
    // The spy is attached before waiting, so a settled signal emitted during the wait is caught.
    // The limit is ten times the animation's total duration plus five seconds, and a false return
    // means the wait timed out.
    QSignalSpy settled(motion, &NotesMotion::settled);
    return settled.wait(motion->animation()->totalDuration() * 10 + 5000);
}

} // namespace

class tst_NotesViews : public QObject {
    Q_OBJECT

private slots:
    void counterFollowsTheDraft_data();
    void counterFollowsTheDraft();
    void compactPanelEditsTheDraft();
    void tabControlsCallTheState_data();
    void tabControlsCallTheState();
    void collapsedMenuLeavesOneSeparator();
    void deleteAlert_data();
    void deleteAlert();
    void listBandAndFade_data();
    void listBandAndFade();
    void titlesArePlainText();
    void menuUpdatesItemsInPlace_data();
    void menuUpdatesItemsInPlace();
    void screenshots_data();
    void screenshots();
};

// The counter shows the draft's line count over 1000. Empty text counts 0, and a trailing line
// feed starts a second line, so "a\n" reads 2. At 1000 lines the counter takes the attention
// colour, while 999 stays muted.
void tst_NotesViews::counterFollowsTheDraft_data()
{
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("amber");
    QTest::newRow("empty") << QString() << QStringLiteral("0/1000") << false;
    QTest::newRow("one word") << QStringLiteral("word") << QStringLiteral("1/1000") << false;
    QTest::newRow("trailing line feed") << QStringLiteral("a\n") << QStringLiteral("2/1000") << false;
    QTest::newRow("999 lines") << lines(999) << QStringLiteral("999/1000") << false;
    QTest::newRow("1000 lines") << lines(1000) << QStringLiteral("1000/1000") << true;
}

void tst_NotesViews::counterFollowsTheDraft()
{
    QFETCH(QString, draft);
    QFETCH(QString, text);
    QFETCH(bool, amber);
    StateFixture f;
    auto state = f.make();
    // The second argument builds the compact form with the trigger row. The draft is set through
    // the store afterwards, so the counter must follow store changes without any widget input.
    NotesView view(*state, true);
    state->notesStore().setDraftContent(draft);
    QCOMPARE(view.triggerRow()->counterText(), text);
    const LarkTheme theme = state->preferences().theme();
    QCOMPARE(view.triggerRow()->counterColor(), amber ? theme.dotAttn() : theme.fgMute());
}

void tst_NotesViews::compactPanelEditsTheDraft()
{
    StateFixture f;
    auto state = f.make();
    NotesView view(*state, true);
    view.resize(260, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The panel holding the editor is only built once the trigger row is clicked and the state's
    // showNotes flag turns on.
    QVERIFY(!view.panel());
    QTest::mouseClick(view.triggerRow(), Qt::LeftButton);
    QVERIFY(state->panel().showNotes());
    QVERIFY(view.editor());

    // Without a title the text stays in the draft and makes no note.
    QTest::keyClicks(view.editor()->textEdit(), QStringLiteral("hello"));
    QCOMPARE(state->notesStore().draftContent(), QStringLiteral("hello"));
    QVERIFY(state->notesStore().notes().isEmpty());

    // Once a titled note is open, the panel types into it.
    state->notesStore().setDraftTitle(QStringLiteral("Plan"));
    // Giving the draft a title on the line above is what creates the note, holding the content
    // typed so far; later typing then updates that note's content.
    QCOMPARE(state->notesStore().notes().size(), 1);
    QTest::keyClicks(view.editor()->textEdit(), QStringLiteral(" world"));
    QCOMPARE(state->notesStore().notes().constFirst().content, QStringLiteral("hello world"));

    // Opening as a tab activates the notes tab but leaves the compact panel shown.
    QTest::mouseClick(view.openAsTabButton(), Qt::LeftButton);
    QVERIFY(state->tabs().notesTabActive());
    QVERIFY(state->panel().showNotes());

    // Folding drops the editor; the counter stays.
    QTest::mouseClick(view.triggerRow(), Qt::LeftButton);
    QVERIFY(!state->panel().showNotes());
    // The panel goes away some time after the flag clears, so QTRY polls for it. The counter keeps
    // reporting the note's single line.
    QTRY_VERIFY(!view.panel());
    QCOMPARE(view.triggerRow()->counterText(), QStringLiteral("1/1000"));

    // The popover's form is the bare panel, 220 wide.
    NotesView bare(*state, false);
    QVERIFY(!bare.triggerRow());
    QVERIFY(bare.editor());
    QCOMPARE(bare.width(), NotesView::popoverWidth);
}

void tst_NotesViews::tabControlsCallTheState_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("grid mode") << QStringLiteral("grid");
    QTest::newRow("list mode") << QStringLiteral("list");
    QTest::newRow("menu fold") << QStringLiteral("collapse");
    QTest::newRow("title field") << QStringLiteral("title");
    QTest::newRow("editor") << QStringLiteral("editor");
    QTest::newRow("new note") << QStringLiteral("new");
    QTest::newRow("card") << QStringLiteral("card");
}

void tst_NotesViews::tabControlsCallTheState()
{
    QFETCH(QString, control);
    StateFixture f;
    auto state = f.make();
    // The setup makes two notes. The titled draft with content becomes First, then a fresh draft
    // titled Second, with empty content, becomes the newer note and stays the one being edited.
    state->notesStore().setDraftTitle(QStringLiteral("First"));
    state->notesStore().setDraftContent(QStringLiteral("one"));
    state->notesStore().startNewNoteDraft();
    state->notesStore().setDraftTitle(QStringLiteral("Second"));
    NotesTabFullView view(*state);
    view.resize(640, 520);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    if (control == QLatin1String("grid")) {
        QTest::mouseClick(view.gridButton(), Qt::LeftButton);
        QCOMPARE(state->notesStore().notesViewMode(), NotesViewMode::grid);
        // Grid mode renders each note as a card item.
        QCOMPARE(view.menu()->items().constFirst()->kind(), NoteMenuItem::Kind::card);
    } else if (control == QLatin1String("list")) {
        QTest::mouseClick(view.listButton(), Qt::LeftButton);
        QCOMPARE(state->notesStore().notesViewMode(), NotesViewMode::list);
        // The chosen mode is also written to the fixture's stored settings under this key.
        QCOMPARE(f.stored(QStringLiteral("Wendlark.NotesViewMode")), QByteArray("list"));
    } else if (control == QLatin1String("collapse")) {
        // The tooltip flips at once with the state. The arrow's 180-degree rotation is only
        // checked after the fold animation has settled.
        QCOMPARE(view.collapseButton()->toolTip(), QStringLiteral("Hide notes menu"));
        QTest::mouseClick(view.collapseButton(), Qt::LeftButton);
        QVERIFY(state->panel().notesMenuCollapsed());
        QCOMPARE(view.collapseButton()->toolTip(), QStringLiteral("Show notes menu"));
        QVERIFY(settles(view.menuFold()));
        QCOMPARE(view.collapseButton()->rotation(), qreal(180));
    } else if (control == QLatin1String("title")) {
        QTest::keyClicks(view.titleField(), QStringLiteral("!"));
        QCOMPARE(state->notesStore().draftTitle(), QStringLiteral("Second!"));
        // Typing edits the open note, Second, which the menu lists first as the newer note.
        QCOMPARE(state->notesStore().notes().constFirst().title, QStringLiteral("Second!"));
    } else if (control == QLatin1String("editor")) {
        QTest::keyClicks(view.editor()->textEdit(), QStringLiteral("two"));
        QCOMPARE(state->notesStore().draftContent(), QStringLiteral("two"));
        QCOMPARE(state->notesStore().notes().constFirst().content, QStringLiteral("two"));
    } else if (control == QLatin1String("new")) {
        QTest::mouseClick(view.newNoteButton(), Qt::LeftButton);
        // A new-note draft clears the edited id and empties both fields. With no title yet it adds
        // no third note.
        QVERIFY(!state->notesStore().editingNoteID());
        QVERIFY(view.titleField()->text().isEmpty());
        QVERIFY(view.titlePlaceholder()->isVisible());
        QVERIFY(view.editor()->text().isEmpty());
        QCOMPARE(state->notesStore().notes().size(), 2);
    } else if (control == QLatin1String("card")) {
        // The last item is the older note, First. Clicking near its top-left corner loads it into
        // the title field and editor and marks its item selected.
        NoteMenuItem *first = view.menu()->items().last();
        QCOMPARE(first->note().title, QStringLiteral("First"));
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(state->notesStore().editingNoteID(), first->note().id);
        QCOMPARE(view.titleField()->text(), QStringLiteral("First"));
        QCOMPARE(view.editor()->text(), QStringLiteral("one"));
        QVERIFY(first->isSelected());
    }
}

void tst_NotesViews::collapsedMenuLeavesOneSeparator()
{
    StateFixture f;
    auto state = f.make();
    NotesTabFullView view(*state);
    view.show();
    // Folding the menu hides it and takes one of the three visible separators with it.
    QCOMPARE(view.visibleSeparators().size(), 3);
    state->panel().setNotesMenuCollapsed(true);
    QCOMPARE(view.visibleSeparators().size(), 2);
    QVERIFY(view.menu()->isHidden());
}

void tst_NotesViews::deleteAlert_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("editTheDeleted");
    // The rows cover deleting a note other than the one being edited, deleting the edited one,
    // cancelling, and an untitled note whose message falls back to Untitled.
    QTest::newRow("delete another note") << QStringLiteral("Keep") << QStringLiteral("Delete") << false;
    QTest::newRow("delete the edited note")
        << QStringLiteral("Edited") << QStringLiteral("Delete") << true;
    QTest::newRow("cancel") << QStringLiteral("Keep") << QStringLiteral("Cancel") << false;
    QTest::newRow("untitled") << QString() << QStringLiteral("Cancel") << false;
}

void tst_NotesViews::deleteAlert()
{
    QFETCH(QString, title);
    QFETCH(QString, choice);
    QFETCH(bool, editTheDeleted);
    StateFixture f;
    auto state = f.make();
    Note target;
    target.title = title;
    Note other;
    other.title = QStringLiteral("Other");
    other.content = QStringLiteral("other text");
    state->notesStore().setNotesList({target, other});
    // The edited note is either the deletion target or the other note, so the test can see how
    // deleting the open note resets the editor.
    state->notesStore().openNoteForEditing(editTheDeleted ? target.id : other.id);
    NotesTabFullView view(*state);
    view.resize(600, 500);
    view.show();

    // requestDeletion only opens the alert and records the pending note; nothing is removed until
    // a button is chosen.
    view.requestDeletion(target);
    LarkSheet *box = view.deleteAlert();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->title(), QStringLiteral("Delete Note?"));
    QCOMPARE(box->message(), QLatin1Char('"') + (title.isEmpty() ? QStringLiteral("Untitled") : title)
                                 + QStringLiteral("\" will be deleted. This can't be undone."));
    // The message label uses plain text, so a title holding markup is shown literally.
    QCOMPARE(box->findChild<QLabel *>(QStringLiteral("larkSheetMessage"))->textFormat(), Qt::PlainText);
    QStringList buttons;
    for (QAbstractButton *button : box->buttons())
        buttons.append(button->text());
    QCOMPARE(buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
    // A second request while it is open opens nothing and keeps the first note pending.
    view.requestDeletion(other);
    QCOMPARE(view.deleteAlert(), box);
    QCOMPARE(view.pendingNoteDeletion()->id, target.id);
    // Asking opens nothing.
    QCOMPARE(state->notesStore().editingNoteID(), editTheDeleted ? target.id : other.id);

    // The alert closes some time after the click, so QTRY waits for it to go. The pending note is
    // cleared whichever button was chosen.
    box->button(choice)->click();
    QTRY_VERIFY(!view.deleteAlert());
    QVERIFY(!view.pendingNoteDeletion());
    const bool deleted = choice == QLatin1String("Delete");
    QCOMPARE(state->notesStore().notes().size(), deleted ? 1 : 2);
    // Deleting the open note empties the title field and the editor; otherwise the other note's
    // text stays in the editor.
    if (deleted && editTheDeleted) {
        QVERIFY(view.titleField()->text().isEmpty());
        QVERIFY(view.editor()->text().isEmpty());
    } else {
        QCOMPARE(view.editor()->text(), editTheDeleted ? QString() : QStringLiteral("other text"));
    }
    // A new request can follow at once.
    view.requestDeletion(other);
    QVERIFY(view.deleteAlert());
    // Cancelling closes the alert opened by the last request before the view is destroyed.
    view.deleteAlert()->cancel();
}

void tst_NotesViews::listBandAndFade_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("fade");
    // In list mode the band stays 162 high and fades from five rows on. In grid mode it stays at
    // 152 while the cards fill one row, and grows to 162 with a fade when five notes need a second
    // row.
    QTest::newRow("list, none") << 0 << false << 162 << false;
    QTest::newRow("list, four") << 4 << false << 162 << false;
    QTest::newRow("list, five") << 5 << false << 162 << true;
    QTest::newRow("grid, none") << 0 << true << 152 << false;
    QTest::newRow("grid, one row") << 2 << true << 152 << false;
    QTest::newRow("grid, two rows") << 5 << true << 162 << true;
}

void tst_NotesViews::listBandAndFade()
{
    QFETCH(int, count);
    QFETCH(bool, grid);
    QFETCH(int, band);
    QFETCH(bool, fade);
    StateFixture f;
    auto state = f.make();
    QList<Note> notes;
    for (int i = 0; i < count; ++i) {
        Note n;
        n.title = QStringLiteral("Note ") + QString::number(i);
        notes << n;
    }
    state->notesStore().setNotesList(notes);
    state->notesStore().setNotesViewMode(grid ? NotesViewMode::grid : NotesViewMode::list);
    NotesTabFullView view(*state);
    view.resize(600, 560);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.menu()->height(), band);
    QCOMPARE(view.menu()->fadeShown(), fade);
    // A list puts one separator between each pair of neighbouring rows.
    if (!grid && count > 0)
        QCOMPARE(view.menu()->separators().size(), count - 1);
}

void tst_NotesViews::titlesArePlainText()
{
    StateFixture f;
    auto state = f.make();
    state->notesStore().setDraftTitle(QStringLiteral("<b>bold</b>"));
    NotesTabFullView view(*state);
    QCOMPARE(view.titleField()->text(), QStringLiteral("<b>bold</b>"));
    // The title is shown literally and, being non-empty, hides the placeholder.
    QVERIFY(!view.titlePlaceholder()->isVisible());
}

void tst_NotesViews::menuUpdatesItemsInPlace_data()
{
    QTest::addColumn<bool>("grid");
    // What is done to the notes A, B and C (newest first): "type A", "type C", "add", "delete B".
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("order"); // the titles the items show afterwards, top first
    QTest::addColumn<QString>("changedTitle"); // the one item that shows new content, if any

    // Whether a key was typed into A before: the first save after a list is set sorts it whole,
    // the later ones move the saved note alone.
    QTest::addColumn<bool>("typedBefore");

    // Each of the four changes runs in both modes, with and without a prior keystroke, giving
    // sixteen rows.
    for (bool grid : {false, true}) {
        for (bool typedBefore : {false, true}) {
            const QString mode = QString::fromLatin1(grid ? "grid, " : "list, ")
                               + QString::fromLatin1(typedBefore ? "after a key, " : "");
            QTest::addRow("%stop note typed into stays", qPrintable(mode))
                << grid << "type A" << QStringList{"A", "B", "C"} << "A" << typedBefore;
            QTest::addRow("%soldest note typed into goes to the top", qPrintable(mode))
                << grid << "type C" << QStringList{"C", "A", "B"} << "C" << typedBefore;
            QTest::addRow("%snew note adds one item at the top", qPrintable(mode))
                << grid << "add" << QStringList{"D", "A", "B", "C"} << "D" << typedBefore;
            QTest::addRow("%sdeleted note takes its item alone", qPrintable(mode))
                << grid << "delete B" << QStringList{"A", "C"} << QString() << typedBefore;
        }
    }
}

// A change to one note updates its card or row (moving it when the order changes) and keeps
// every other item as it was, the same widget; only adding or deleting adds or removes one.
void tst_NotesViews::menuUpdatesItemsInPlace()
{
    QFETCH(bool, grid);
    QFETCH(QString, change);
    QFETCH(QStringList, order);
    QFETCH(QString, changedTitle);
    QFETCH(bool, typedBefore);
    StateFixture f;
    auto state = f.make();
    NotesStore &store = state->notesStore();
    QList<Note> notes;
    // A, B and C are saved one, two and three minutes before the fixture's clock, so A is newest
    // and the menu lists A, B, C.
    for (const QString &title : {u"A"_qs, u"B"_qs, u"C"_qs}) {
        Note n;
        n.title = title;
        n.content = title + u" text"_qs;
        n.updatedAt = f.wallClock.addSecs(-60 * (notes.size() + 1));
        notes << n;
    }
    store.setNotesList(notes);
    store.setNotesViewMode(grid ? NotesViewMode::grid : NotesViewMode::list);
    NotesTabFullView view(*state);
    view.resize(600, 560);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    NotesMenuView *menu = view.menu();
    QHash<QString, QPointer<NoteMenuItem>> before;
    for (NoteMenuItem *item : menu->items())
        before.insert(item->note().title, item);
    QCOMPARE(before.size(), 3);
    if (typedBefore) {
        // A at its own time: it keeps its place and shows what it held.
        f.wallClock = notes.constFirst().updatedAt;
        store.openNoteForEditing(notes.constFirst().id);
        // Typing a space and taking it back saves A twice at its own time with its content
        // unchanged, so A must keep both its place and its widget.
        store.setDraftContent(u"A text"_qs + QChar(u' '));
        store.setDraftContent(u"A text"_qs);
        QCOMPARE(menu->items().constFirst(), before.value(u"A"_qs).data());
    }

    // Every change below is saved one minute later, so the touched note is newer than all the
    // others.
    f.wallClock = f.wallClock.addSecs(60);
    if (change.startsWith(u"type "_qs)) {
        // change.mid(5) takes the title after "type ", e.g. "A" from "type A".
        store.openNoteForEditing(before.value(change.mid(5))->note().id);
        store.setDraftContent(store.draftContent() + u" more"_qs);
    } else if (change == u"add"_qs) {
        store.startNewNoteDraft();
        store.setDraftTitle(u"D"_qs);
        // D's content ends in " more", so D is the one item expected to show new content.
        store.setDraftContent(u"D text more"_qs);
    } else {
        // The deletion goes through the store alone; the menu must drop B's item by itself.
        store.deleteNote(before.value(u"B"_qs)->note().id);
    }

    const QList<NoteMenuItem *> items = menu->items();
    QStringList shown;
    for (NoteMenuItem *item : items)
        shown << item->note().title;
    QCOMPARE(shown, order);
    for (NoteMenuItem *item : items) {
        const QString title = item->note().title;
        // The same object as before for every note that was there already.
        QCOMPARE(before.contains(title), title != u"D"_qs);
        if (before.contains(title))
            QCOMPARE(item, before.value(title).data());
        QCOMPARE(item->note().content.endsWith(u" more"_qs), title == changedTitle);
    }
    // A deleted note's item is gone with it; nothing else was.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(it.value().isNull(), !order.contains(it.key()));
    // The items stand in that order on the screen, top to bottom (left to right in a grid row).
    for (qsizetype i = 1; i < items.size(); ++i) {
        // Each item must start lower than the one before it, or on the same row further right.
        const QRect a = items.at(i - 1)->geometry();
        const QRect b = items.at(i)->geometry();
        QVERIFY2(b.top() > a.top() || (b.top() == a.top() && b.left() > a.left()),
                 qPrintable(items.at(i)->note().title));
    }
    // Grid mode draws no separators; a list has one fewer than its items.
    QCOMPARE(menu->separators().size(), grid ? 0 : items.size() - 1);
    // Counting child widgets as well shows that no stale or hidden item is left under the menu.
    QCOMPARE(menu->findChildren<NoteMenuItem *>().size(), items.size());
}

void tst_NotesViews::screenshots_data()
{
    // Each appearance gets its own screenshots, checked against that theme's colours.
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void tst_NotesViews::screenshots()
{
    QFETCH(bool, dark);
    StateFixture f;
    auto state = f.make();
    state->preferences().setAppearance(dark ? Appearance::dark : Appearance::light);
    const LarkTheme theme = state->preferences().theme();
    QList<Note> notes;
    // The untitled note tests the Untitled fallback and the long title tests cutting with an
    // ellipsis. The notes are saved ten minutes apart, newest first, so the menu lists them in
    // this order.
    const QStringList titles = {QStringLiteral("Deploy checklist"), QString(), QStringLiteral("Ideas"),
                                QStringLiteral("Meeting notes"),
                                QStringLiteral("A rather long title that will not fit")};
    for (qsizetype i = 0; i < titles.size(); ++i) {
        Note n;
        n.title = titles.at(i);
        n.content = QStringLiteral("first line\n\n  second line \r\nthird line of text to wrap");
        n.updatedAt = f.wallClock.addSecs(-600 * (i + 1));
        notes << n;
    }
    state->notesStore().setNotesList(notes);
    // Ideas, at index 2, is opened, so its item is the selected one and its text fills both
    // editors.
    state->notesStore().openNoteForEditing(notes.at(2).id);
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");

    NotesView compact(*state, true);
    state->panel().setShowNotes(true);
    compact.resize(240, 280);
    compact.show();
    QVERIFY(QTest::qWaitForWindowExposed(&compact));
    // The panel's fold must finish before the grab, or the shot would catch it mid-move.
    QVERIFY(settles(compact.fold()));
    const QImage panelShot = compact.grab().toImage();
    QVERIFY(panelShot.save(artifactPath(QStringLiteral("notes-panel") + suffix)));
    // What the picture shows: the opened note's text in the editor, on the note's page beside
    // its gutter, and the bar over it.
    QCOMPARE(compact.editor()->text(), NoteTextEdit::withLineFeeds(notes.at(2).content));
    // Maps a child widget's rectangle into the view's coordinates so that region can be cut out of
    // the view's grab.
    const auto within = [](QWidget *part, QWidget *view) {
        return QRect(part->mapTo(view, QPoint(0, 0)), part->size());
    };
    // The colour covering most of the editor's area is taken as the page colour, so text and
    // cursor pixels don't disturb the check.
    const QColor page = mostCommonColor(panelShot, within(compact.editor()->textEdit(), &compact));
    QVERIFY2(nearColor(page, theme.nsNoteBg()), qPrintable(page.name()));
    const QColor gutter = mostCommonColor(panelShot, within(compact.editor()->gutter(), &compact));
    QVERIFY2(nearColor(gutter, theme.nsNoteGutterBg()), qPrintable(gutter.name()));
    QVERIFY(compact.openAsTabButton()->isVisible());

    NotesTabFullView tab(*state);
    tab.resize(640, 520);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // Each item in the list's order, showing its note's title (whole, or cut short with an
    // ellipsis), the opened note's in the accent's tint over the band; the fade at the band's
    // foot leaves out the part of an item beneath it.
    const auto checkItems = [&](const QImage &shot, const QColor &rest, int hovered) {
        const QList<NoteMenuItem *> items = tab.menu()->items();
        QCOMPARE(items.size(), notes.size());
        QWidget *viewport = tab.menu()->scrollArea()->viewport();
        QRect seen = within(viewport, &tab);
        // When the fade shows, the bottom 28 pixels of the viewport are left out, because items
        // there are blended with the fade.
        if (tab.menu()->fadeShown())
            seen.setBottom(seen.bottom() - 28);
        // The band's own colour, where no item lies: the corner of its top padding.
        const QColor band = shot.pixelColor(seen.topLeft() + QPoint(1, 1));
        for (qsizetype i = 0; i < items.size(); ++i) {
            NoteMenuItem *item = items.at(i);
            QCOMPARE(item->note().id, notes.at(i).id);
            // An empty title must show as Untitled.
            const QString whole = titles.at(i).isEmpty() ? QStringLiteral("Untitled") : titles.at(i);
            const QString shown = item->displayedTitle();
            // A cut title must end in an ellipsis, keep more than the ellipsis alone, and be a
            // prefix of the whole title.
            const bool cut = shown.endsWith(u'\u2026') && whole.startsWith(shown.chopped(1));
            QVERIFY2(shown == whole || (cut && shown.size() > 1), qPrintable(shown));
            QCOMPARE(item->isSelected(), i == 2);
            // The item's area is clipped to the visible part and inset 2 pixels to stay off its
            // edges. Items with less than 8 pixels showing are skipped.
            const QRect area = within(item, &tab).intersected(seen).adjusted(2, 2, -2, -2);
            if (area.height() < 8)
                continue;
            // The selected item uses the accent tint, a hovered one the hover colour, and any
            // other the resting fill. Each fill is composited over the band's colour and compared
            // within a tolerance of 3.
            const QColor fill = i == 2 ? theme.accentTint() : i == hovered ? theme.hoverBg() : rest;
            const QColor expected = over(fill, band);
            const QColor drawn = mostCommonColor(shot, area);
            QVERIFY2(
                nearColor(drawn, expected, 3),
                qPrintable(
                    QStringLiteral("%1: %2, expected %3").arg(shown, drawn.name(), expected.name())));
        }
    };
    state->notesStore().setNotesViewMode(NotesViewMode::grid);
    const QImage gridShot = tab.grab().toImage();
    QVERIFY(gridShot.save(artifactPath(QStringLiteral("notes-tab-grid") + suffix)));
    QCOMPARE(tab.menu()->items().constFirst()->kind(), NoteMenuItem::Kind::card);
    // Grid cards rest on L3 and none is hovered, hence -1.
    checkItems(gridShot, theme.L3(), -1);
    QCOMPARE(tab.titleField()->text(), QStringLiteral("Ideas"));

    state->notesStore().setNotesViewMode(NotesViewMode::list);
    // Hovering the second row both tints it and shows its delete button. List rows rest
    // transparent, so unhovered rows show the band itself.
    tab.menu()->items().at(1)->setHovered(true);
    const QImage listShot = tab.grab().toImage();
    QVERIFY(listShot.save(artifactPath(QStringLiteral("notes-tab-list") + suffix)));
    QCOMPARE(tab.menu()->items().constFirst()->kind(), NoteMenuItem::Kind::row);
    checkItems(listShot, QColor(Qt::transparent), 1);
    QVERIFY(tab.menu()->items().at(1)->deleteButton()->isVisible());
    // The editor's top in list mode is kept so the page can be seen moving up once the menu folds.
    const int listEditorTop = within(tab.editor()->textEdit(), &tab).top();

    state->panel().setNotesMenuCollapsed(true);
    QVERIFY(settles(tab.menuFold()));
    // The page takes the band's place once the layout has followed.
    QTRY_VERIFY(within(tab.editor()->textEdit(), &tab).top() < listEditorTop);
    const QImage collapsedShot = tab.grab().toImage();
    QVERIFY(collapsedShot.save(artifactPath(QStringLiteral("notes-tab-collapsed") + suffix)));
    // Folded: no band, and the note's page takes its place under the title.
    QVERIFY(!tab.menu()->isVisible());
    QCOMPARE(tab.titleField()->text(), QStringLiteral("Ideas"));
    QCOMPARE(tab.editor()->text(), NoteTextEdit::withLineFeeds(notes.at(2).content));
    const QRect editorArea = within(tab.editor()->textEdit(), &tab);
    // Under the title, the page colour in the folded tab must match the note background, as it did
    // in the panel.
    const QColor tabPage = mostCommonColor(collapsedShot, editorArea);
    QVERIFY2(nearColor(tabPage, theme.nsNoteBg()), qPrintable(tabPage.name()));
}

QTEST_MAIN(tst_NotesViews)
#include "tst_NotesViews.moc"
