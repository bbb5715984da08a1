// Types into a titled note in the notes tab with 0, 50 and 500 other notes, in the list and in
// the grid, into its text and into its title, and prints the time per key (thread CPU time: the
// store, the views' updates, layout and painting) and the ratio of 500 notes to none. Target: the
// ratio within 1.5, so a key costs the same however many notes there are. The store alone (its
// settings file written after each key, as the app writes it) is measured the same way, so the
// views' share of any growth can be told from the file's.
#include "models/NotesStore.h"
#include "notes/NoteTextEdit.h"
#include "notes/NotesEditorView.h"
#include "notes/NotesTabFullView.h"
#include "StateFixture.h"
#include "ThreadClock.h"

#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTest>

#include <cstdio>

using namespace wendlark;

namespace {

constexpr int keysPerRun = 150;
constexpr int runs = 3;

QList<Note> otherNotes(int count, const QDateTime &now)
{
    QList<Note> notes;
    for (int i = 0; i < count; ++i) {
        Note n;
        n.title = QStringLiteral("Note %1 about the build").arg(i);
        n.content = QStringLiteral("first line of note %1\nsecond line, a little longer than the "
                                   "first\nthird\nfourth")
                        .arg(i);
        n.updatedAt = now.addSecs(-60 * (i + 1));
        notes << n;
    }
    return notes;
}

// The best of a few runs of `key(i)` for each key, in ms of thread CPU time per key.
template<typename Key>
double bestMsPerKey(test::StateFixture &fixture, Key key)
{
    return 1000 * ThreadClock::bestSecondsPerStep(runs, keysPerRun, [&fixture, &key](int i) {
               // Each key is saved a second after the one before, as typing is.
               fixture.wallClock = fixture.wallClock.addSecs(1);
               key(i);
               QApplication::processEvents();
           });
}

// The same keys given to the store as the editor gives them, with no view.
double storeMsPerKey(int others)
{
    test::StateFixture fixture;
    auto state = fixture.make();
    NotesStore &store = state->notesStore();
    store.setNotesList(otherNotes(others, fixture.wallClock));
    store.startNewNoteDraft();
    store.setDraftTitle(QStringLiteral("Typed"));
    QApplication::processEvents();
    return bestMsPerKey(fixture, [&store](int i) {
        store.setDraftContent(store.draftContent() + QChar(u'a' + i % 26));
    });
}

// The best of a few runs of typing into the new titled note, in ms of thread CPU time per key.
double msPerKey(int others, bool grid, bool intoTitle)
{
    test::StateFixture fixture;
    auto state = fixture.make();
    NotesStore &store = state->notesStore();
    store.setNotesList(otherNotes(others, fixture.wallClock));
    store.setNotesViewMode(grid ? NotesViewMode::grid : NotesViewMode::list);
    store.startNewNoteDraft();
    store.setDraftTitle(QStringLiteral("Typed"));
    NotesTabFullView view(*state);
    view.resize(600, 560);
    view.show();
    QApplication::processEvents();
    QWidget *target = intoTitle ? static_cast<QWidget *>(view.titleField())
                                : static_cast<QWidget *>(view.editor()->textEdit());
    target->setFocus();
    QApplication::processEvents();
    return bestMsPerKey(fixture, [target](int i) { QTest::keyClick(target, char('a' + i % 26)); });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.wendlark.*=false"));
    std::printf("notes tab, 600x560, a key typed into a titled note with other notes beside it\n"
                "(thread CPU time per key, the store, the views and painting; best of %d x %d keys)\n",
                runs, keysPerRun);
    std::printf("%-16s %12s %12s %12s %14s\n", "", "0 notes", "50 notes", "500 notes", "500 / 0");
    for (bool grid : {false, true}) {
        for (bool intoTitle : {false, true}) {
            const double none = msPerKey(0, grid, intoTitle);
            const double fifty = msPerKey(50, grid, intoTitle);
            const double many = msPerKey(500, grid, intoTitle);
            std::printf("%-16s %9.3f ms %9.3f ms %9.3f ms %13.2fx\n",
                        grid ? (intoTitle ? "grid, title" : "grid, text")
                             : (intoTitle ? "list, title" : "list, text"),
                        none, fifty, many, many / none);
        }
    }
    const double none = storeMsPerKey(0);
    const double fifty = storeMsPerKey(50);
    const double many = storeMsPerKey(500);
    std::printf("%-16s %9.3f ms %9.3f ms %9.3f ms %13.2fx\n", "store alone", none, fifty, many,
                many / none);
    std::printf("target: 500 / 0 within 1.5x\n");
    return 0;
}
