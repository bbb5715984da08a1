/*
 * Drives the central state's NotesStore over StateFixture's temporary settings and adjustable
 * wallClock. Each test seeds settings keys directly, builds the state with f.make, calls the draft
 * setters, openNoteForEditing, deleteNote or the tab actions, and then compares notes() with the
 * decoded stored list. Writing the marker bytes under the list key before an action shows whether
 * that action wrote. A restart resets the state and calls f.make again over the same settings, so
 * anything seen afterwards came from storage.
 */
#include "models/NoteDraft.h"
#include "models/NotesStore.h"
#include "StateFixture.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace wendlark;
using namespace wendlark::test;

// The notes store of the central state over real temporary settings: the autosaving draft, the
// list's order and stored form, the one-time move of the old single note, and what survives a
// restart.
class tst_NotesStore : public QObject {
    Q_OBJECT

private slots:
    void blankTitleNeverSaves_data();
    void blankTitleNeverSaves();
    void typingATitleMakesOneNoteAndKeepsUpdatingIt();
    void titleIsTrimmedContentIsNot_data();
    void titleIsTrimmedContentIsNot();
    void equalReassignmentWritesNothing_data();
    void equalReassignmentWritesNothing();
    void savesSortNewestFirstAndKeepTies_data();
    void savesSortNewestFirstAndKeepTies();
    void successiveSavesKeepTheSortedOrder();
    void deleteNote_data();
    void deleteNote();
    void openingANoteWritesNothing();
    void editingAVanishedNoteMakesANewOne();
    void storedListIsReadWholeOrNotAtAll_data();
    void storedListIsReadWholeOrNotAtAll();
    void migration_data();
    void migration();
    void migrationRunsOnce_data();
    void migrationRunsOnce();
    void viewModeRawValues_data();
    void viewModeRawValues();
    void titleLessDraftSurvivesARestart_data();
    void titleLessDraftSurvivesARestart();
    void unreadableDraftIsKeptAside();
};

namespace {

// These are the settings keys the store reads and writes, seeded and inspected directly so the
// stored form is checked and not just the in-memory list. A value that cannot be read is expected
// under the same key with .unreadable appended.
const QString listKey = QStringLiteral("Wendlark.NotesList");
const QString draftKey = QStringLiteral("Wendlark.NotesDraft");
const QString legacyKey = QStringLiteral("Wendlark.Notes");
const QString migratedKey = QStringLiteral("Wendlark.NotesLegacyMigrated");
// Put in place of the stored list to see whether anything rewrote it afterwards.
const QByteArray marker = "marker: not written since";

// When the stored bytes do not decode, one placeholder note titled <not readable> stands in, so a
// comparison with notes() fails instead of an unreadable list passing as empty.
QList<Note> storedList(const StateFixture &f)
{
    return Note::decodeList(f.stored(listKey))
        .value_or(QList<Note>{Note{QUuid(), QStringLiteral("<not readable>"), {}, {}}});
}

QStringList titles(const QList<Note> &notes)
{
    QStringList out;
    for (const Note &note : notes)
        out << note.title;
    return out;
}

// Each call gets a fresh random id, content of the title plus " text", and a time secondsAfter
// from base; deleteNote relies on that content when it checks the kept draft.
Note noteAt(const QString &title, int secondsAfter, const QDateTime &base)
{
    return Note{QUuid::createUuid(), title, title + QStringLiteral(" text"), base.addSecs(secondsAfter)};
}

} // namespace

void tst_NotesStore::blankTitleNeverSaves_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::newRow("empty title") << QString() << QStringLiteral("text without a title");
    QTest::newRow("spaces") << QStringLiteral("   ") << QStringLiteral("text");
    QTest::newRow("tabs and line breaks") << QStringLiteral("\t\n\r\n ") << QStringLiteral("text");
    // Each title holds only characters Unicode counts as white space, the line separator U+2028
    // among them.
    QTest::newRow("no-break and ideographic spaces")
        << QStringLiteral("\u00a0\u3000\u2028") << QStringLiteral("text");
}

void tst_NotesStore::blankTitleNeverSaves()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    StateFixture f;
    auto state = f.make();
    state->notesStore().setDraftTitle(title);
    state->notesStore().setDraftContent(content);
    // Setting the blank title again once content exists checks that the content does not make a
    // blank title savable.
    state->notesStore().setDraftTitle(title);
    QVERIFY(state->notesStore().notes().isEmpty());
    QVERIFY(!state->notesStore().editingNoteID());
    // The list key must be absent, not just empty: a blank title writes nothing at all.
    QVERIFY(!f.settings->contains(listKey));
}

void tst_NotesStore::typingATitleMakesOneNoteAndKeepsUpdatingIt()
{
    StateFixture f;
    // The existing note is an hour older, so the new note must land in front of it.
    const Note older = noteAt(QStringLiteral("Older"), -3600, f.wallClock);
    f.store(listKey, Note::encodeList({older}));
    auto state = f.make();
    // Content typed with no title yet makes no note; the first title letter then saves a note that
    // carries this content.
    state->notesStore().setDraftContent(QStringLiteral("body"));

    state->notesStore().setDraftTitle(QStringLiteral("P"));
    QCOMPARE(state->notesStore().notes().size(), 2);
    const Note made = state->notesStore().notes().first();
    QVERIFY(made.id != older.id && !made.id.isNull());
    QCOMPARE(state->notesStore().editingNoteID(), std::optional(made.id));
    // The save is stamped with the fixture's wallClock, which is how the tests control the store's
    // time.
    QCOMPARE(made.updatedAt, f.wallClock);
    QCOMPARE(made.content, QStringLiteral("body"));

    for (const QString &title : {QStringLiteral("Pl"), QStringLiteral("Pla"), QStringLiteral("Plan")}) {
        // Each keystroke comes 150 ms later and must update the same note, restamp it, keep it
        // first and write the list to settings straight away.
        f.wallClock = f.wallClock.addMSecs(150);
        state->notesStore().setDraftTitle(title);
        QCOMPARE(state->notesStore().notes().size(), 2);
        const Note front = state->notesStore().notes().first();
        QCOMPARE(front.id, made.id);
        QCOMPARE(front.title, title);
        QCOMPARE(front.updatedAt, f.wallClock);
        QCOMPARE(state->notesStore().notes().last(), older);
        QCOMPARE(storedList(f), state->notesStore().notes());
    }
}

void tst_NotesStore::titleIsTrimmedContentIsNot_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("storedTitle");
    QTest::newRow("spaces around") << QStringLiteral(" word ") << QStringLiteral("  text  ")
                                   << QStringLiteral("word");
    QTest::newRow("line breaks and tabs around")
        << QStringLiteral("\n\tTwo words\r\n") << QStringLiteral("\ntext\n")
        << QStringLiteral("Two words");
    // Empty content still saves, because a non-blank title is enough.
    QTest::newRow("inner spaces stay") << QStringLiteral("a  b") << QString() << QStringLiteral("a  b");
}

void tst_NotesStore::titleIsTrimmedContentIsNot()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    StateFixture f;
    auto state = f.make();
    state->notesStore().setDraftContent(content);
    state->notesStore().setDraftTitle(title);
    // The draft keeps the title as typed; only the saved note's title is trimmed, and content is
    // saved untouched, outer line breaks included.
    QCOMPARE(state->notesStore().draftTitle(), title);
    QCOMPARE(state->notesStore().notes().size(), 1);
    QTEST(state->notesStore().notes().first().title, "storedTitle");
    QCOMPARE(state->notesStore().notes().first().content, content);
    QCOMPARE(storedList(f), state->notesStore().notes());
}

void tst_NotesStore::equalReassignmentWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("same text") << "content"
                               << "  the text ";
    QTest::newRow("same title") << "title"
                                << " Title";
    // This differs from the draft title " Title" but trims to the same "Title", so it counts as no
    // change.
    QTest::newRow("title differing only in outer spaces") << "title"
                                                          << "Title\t ";
}

void tst_NotesStore::equalReassignmentWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    StateFixture f;
    auto state = f.make();
    state->notesStore().setDraftTitle(QStringLiteral(" Title"));
    state->notesStore().setDraftContent(QStringLiteral("  the text "));
    const QList<Note> saved = state->notesStore().notes();
    // From here any write would overwrite the marker, and the clock moves so any restamp would
    // show in updatedAt.
    f.store(listKey, marker);
    f.wallClock = f.wallClock.addSecs(60);
    QSignalSpy listChanges(&state.get()->notesStore(), &NotesStore::notesChanged);

    field == QLatin1String("title") ? state->notesStore().setDraftTitle(value)
                                    : state->notesStore().setDraftContent(value);
    QCOMPARE(state->notesStore().notes(), saved);
    // No notesChanged signal is emitted either, not just an unchanged list.
    QCOMPARE(listChanges.size(), 0);
    QCOMPARE(f.stored(listKey), marker);

    // The same path with a real change does write, so the marker above proves something.
    state->notesStore().setDraftContent(QStringLiteral("changed"));
    QCOMPARE(storedList(f), state->notesStore().notes());
    // The real change carries the clock advanced 60 seconds, which shows the earlier equal list
    // really means no restamp.
    QCOMPARE(state->notesStore().notes().first().updatedAt, f.wallClock);
}

void tst_NotesStore::savesSortNewestFirstAndKeepTies_data()
{
    QTest::addColumn<QList<int>>("times"); // seconds after the fixture's clock, in list order
    QTest::addColumn<int>("edited"); // -1 saves a new note
    QTest::addColumn<int>("clockAt");
    QTest::addColumn<QStringList>("order"); // "new" is the new note
    // All three notes sit at 5 and n1 is restamped at 5, so nothing moves.
    QTest::newRow("edited note ties the others and keeps its place")
        << QList<int>{5, 5, 5} << 1 << 5 << QStringList{"n0", "n1", "n2"};
    // n2 goes from 3 to 5 and ties n0 and n1, but it stays after them: a save does not move a note
    // ahead of its equals.
    QTest::newRow("edited last note joins a tie at its end")
        << QList<int>{5, 5, 3} << 2 << 5 << QStringList{"n0", "n1", "n2"};
    // Restamped at 6, n2 is newer than all the others and goes first; the others keep their order.
    QTest::newRow("edited note moves to the front")
        << QList<int>{5, 4, 3} << 2 << 6 << QStringList{"n2", "n0", "n1"};
    // n0 drops from 5 to 4 and ties n1 and n2; it was already ahead of them, so it stays first.
    QTest::newRow("a clock set back moves it down")
        << QList<int>{5, 4, 4} << 0 << 4 << QStringList{"n0", "n1", "n2"};
    // At 3, n0 is older than both notes at 4 and goes to the end.
    QTest::newRow("a clock set further back moves it below the tie")
        << QList<int>{5, 4, 4} << 0 << 3 << QStringList{"n1", "n2", "n0"};
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("n%1").arg(i);
    // Enough ties that a sort which is not stable would mix them.
    QTest::newRow("forty ties, one edited") << QList<int>(40, 5) << 20 << 5 << many;
    // A new note stamped 5 ties both stored notes and is placed ahead of them.
    QTest::newRow("new note at a tied time stays first")
        << QList<int>{5, 5} << -1 << 5 << QStringList{"new", "n0", "n1"};
}

void tst_NotesStore::savesSortNewestFirstAndKeepTies()
{
    QFETCH(QList<int>, times);
    QFETCH(int, edited);
    QFETCH(int, clockAt);
    QFETCH(QStringList, order);
    StateFixture f;
    const QDateTime base = f.wallClock;
    QList<Note> notes;
    for (int i = 0; i < times.size(); ++i)
        notes << noteAt(QStringLiteral("n%1").arg(i), times.at(i), base);
    f.store(listKey, Note::encodeList(notes));
    auto state = f.make();
    // The clock moves only after f.make, so loading is unaffected and the save is stamped base
    // plus clockAt.
    f.wallClock = base.addSecs(clockAt);

    // A non-negative index edits that note by opening it and changing its content; -1 types a
    // title into the empty draft, which makes a new note.
    if (edited >= 0) {
        state->notesStore().openNoteForEditing(notes.at(edited).id);
        state->notesStore().setDraftContent(QStringLiteral("edited"));
    } else {
        state->notesStore().setDraftTitle(QStringLiteral("new"));
    }
    QCOMPARE(titles(state->notesStore().notes()), order);
    QCOMPARE(storedList(f), state->notesStore().notes());
}

// Many saves one after another, the clock going forward, standing still and set back: after each
// one the list is what a stable sort of the list with that edit gives, and the stored bytes say
// the same (the store moves the saved note alone and the stored list is put together from the
// notes' bytes as last encoded).
void tst_NotesStore::successiveSavesKeepTheSortedOrder()
{
    StateFixture f;
    const QDateTime base = f.wallClock;
    QList<Note> notes;
    for (int i = 0; i < 8; ++i)
        notes << noteAt(QStringLiteral("n%1").arg(i), 10 - i / 2, base);
    f.store(listKey, Note::encodeList(notes));
    auto state = f.make();
    NotesStore &store = state->notesStore();
    // A fixed seed makes the 200 steps the same on every run.
    QRandomGenerator random(55);
    for (int step = 0; step < 200; ++step) {
        QList<Note> expected = store.notes();
        const qsizetype edited = random.bounded(int(expected.size()));
        // bounded(4, 16) excludes 16, so each save lands 4 to 15 seconds after base and can be
        // ahead of, equal to or behind the note's old time.
        f.wallClock = base.addSecs(random.bounded(4, 16));
        store.openNoteForEditing(expected.at(edited).id);
        const QString text = QStringLiteral("step %1").arg(step);
        // The text names the step, so every save is a real change and gets written.
        store.setDraftContent(text);
        expected[edited].content = text;
        expected[edited].updatedAt = f.wallClock;
        // The expected list is the previous list with this one edit applied, then sorted newest
        // first with equal times kept in place.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Note &a, const Note &b) { return a.updatedAt > b.updatedAt; });
        // Titles are compared first, so an order mismatch shows as names before the full notes and
        // the stored list are compared.
        QCOMPARE(titles(store.notes()), titles(expected));
        QCOMPARE(store.notes(), expected);
        QCOMPARE(storedList(f), expected);
    }
}

void tst_NotesStore::deleteNote_data()
{
    QTest::addColumn<QString>("deleted"); // a title; empty names no note
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<bool>("draftCleared");
    // The notes are a, b and c plus a second copy of c, with b open in the editor. Deleting b
    // clears the draft, deleting another note leaves the draft alone, deleting c removes both
    // copies, and an id that names nothing changes no note but still rewrites the list.
    QTest::newRow("the note being edited") << "b" << QStringList{"a", "c", "c"} << true;
    QTest::newRow("another note") << "a" << QStringList{"b", "c", "c"} << false;
    QTest::newRow("another note stored twice") << "c" << QStringList{"a", "b"} << false;
    QTest::newRow("no such note, written again") << "" << QStringList{"a", "b", "c", "c"} << false;
}

void tst_NotesStore::deleteNote()
{
    QFETCH(QString, deleted);
    QFETCH(bool, draftCleared);
    StateFixture f;
    QList<Note> notes{noteAt("a", 3, f.wallClock), noteAt("b", 2, f.wallClock),
                      noteAt("c", 1, f.wallClock)};
    // A stored list may hold an id twice; every copy goes.
    const Note twice = notes.at(2);
    // The copy goes at the end with c's time, so the stored list is already newest first.
    notes << twice;
    f.store(listKey, Note::encodeList(notes));
    auto state = f.make();
    state->notesStore().openNoteForEditing(notes.at(1).id);
    // The marker goes in after b is opened, so a stored list matching notes() below was written by
    // deleteNote.
    f.store(listKey, marker);

    const auto named = std::find_if(notes.cbegin(), notes.cend(),
                                    [&](const Note &note) { return note.title == deleted; });
    // An empty title matches none of the notes, so a fresh random id is passed instead.
    state->notesStore().deleteNote(named == notes.cend() ? QUuid::createUuid() : named->id);
    QTEST(titles(state->notesStore().notes()), "left");
    QCOMPARE(storedList(f), state->notesStore().notes());
    if (draftCleared) {
        QVERIFY(!state->notesStore().editingNoteID());
        QCOMPARE(state->notesStore().draftTitle(), QString());
        QCOMPARE(state->notesStore().draftContent(), QString());
    } else {
        QCOMPARE(state->notesStore().editingNoteID(), std::optional(notes.at(1).id));
        QCOMPARE(state->notesStore().draftTitle(), QStringLiteral("b"));
        QCOMPARE(state->notesStore().draftContent(), QStringLiteral("b text"));
    }
    // The draft key is never written, because the draft is either the titled b or cleared.
    QVERIFY(!f.settings->contains(draftKey));
}

void tst_NotesStore::openingANoteWritesNothing()
{
    StateFixture f;
    const QList<Note> notes{noteAt("newer", 10, f.wallClock), noteAt("older", 0, f.wallClock)};
    f.store(listKey, Note::encodeList(notes));
    auto state = f.make();
    state->notesStore().openNoteForEditing(notes.at(0).id);
    // Typing into the newer note saves it, and the list after that save is the baseline.
    state->notesStore().setDraftContent(QStringLiteral("typed into the newer one"));
    const QList<Note> before = state->notesStore().notes();
    f.store(listKey, marker);
    // With the marker in place and the clock ten minutes on, any save or restamp on opening would
    // show.
    f.wallClock = f.wallClock.addSecs(600);

    // Opening the older note loads its title and content into the draft without saving, restamping
    // or reordering anything.
    state->notesStore().openNoteForEditing(notes.at(1).id);
    QCOMPARE(state->notesStore().editingNoteID(), std::optional(notes.at(1).id));
    QCOMPARE(state->notesStore().draftTitle(), QStringLiteral("older"));
    QCOMPARE(state->notesStore().draftContent(), QStringLiteral("older text"));
    QCOMPARE(state->notesStore().notes(), before);
    // An id that names no note changes nothing either.
    state->notesStore().openNoteForEditing(QUuid::createUuid());
    QCOMPARE(state->notesStore().editingNoteID(), std::optional(notes.at(1).id));
    QCOMPARE(state->notesStore().draftContent(), QStringLiteral("older text"));
    QCOMPARE(f.stored(listKey), marker);
    QVERIFY(!f.settings->contains(draftKey));
}

void tst_NotesStore::editingAVanishedNoteMakesANewOne()
{
    StateFixture f;
    auto state = f.make();
    state->notesStore().setDraftTitle(QStringLiteral("Gone soon"));
    // The first non-blank title made a note, so an editing id is present here.
    const QUuid gone = *state->notesStore().editingNoteID();
    // Removed behind the draft's back: the draft still names it.
    state->notesStore().setNotesList({});
    QCOMPARE(state->notesStore().editingNoteID(), std::optional(gone));

    // This edit finds no note with the draft's id, so it makes a new note with a new id from the
    // whole draft and edits that one from then on.
    state->notesStore().setDraftContent(QStringLiteral("still typing"));
    QCOMPARE(state->notesStore().notes().size(), 1);
    const Note made = state->notesStore().notes().first();
    QVERIFY(made.id != gone);
    QCOMPARE(made.title, QStringLiteral("Gone soon"));
    QCOMPARE(made.content, QStringLiteral("still typing"));
    QCOMPARE(state->notesStore().editingNoteID(), std::optional(made.id));
    QCOMPARE(storedList(f), state->notesStore().notes());
}

void tst_NotesStore::storedListIsReadWholeOrNotAtAll_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("asText"); // stored as a text value instead of data
    QTest::addColumn<QStringList>("loaded"); // titles; empty when unreadable
    // a and b are valid notes without their time; time is the updatedAt member both share.
    const QByteArray a = R"("id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"A","content":"x")";
    const QByteArray b = R"("id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","title":"B","content":"y")";
    const QByteArray time = R"("updatedAt":700000000.5)";
    const QByteArray both = "[{" + a + ',' + time + "},{" + b + ',' + time + "}]";
    QTest::newRow("two notes") << both << false << QStringList{"A", "B"};
    QTest::newRow("members in another order")
        << "[{" + time + ',' + R"("content":"x","title":"A","id":"0F8FAD5B-D9CB-469F-A165-70867728950E")"
               + "}]"
        << false << QStringList{"A"};
    QTest::newRow("extra member ignored")
        << "[{" + a + ',' + time + R"(,"pinned":true,"tags":["x"]})" + "]" << false << QStringList{"A"};
    QTest::newRow("empty list") << QByteArray("[]") << false << QStringList{};
    QTest::newRow("lower-case id")
        << "[{\"id\":\"0f8fad5b-d9cb-469f-a165-70867728950e\",\"title\":\"A\","
           "\"content\":\"x\","
               + time + "}]"
        << false << QStringList{"A"};
    // The nil UUID is accepted like any other id.
    QTest::newRow("nil id") << "[{\"id\":\"00000000-0000-0000-0000-000000000000\",\"title\":\"A\","
                               "\"content\":\"x\","
                                   + time + "}]"
                            << false << QStringList{"A"};
    // One bad note makes the whole list unreadable, the good note included.
    QTest::newRow("updatedAt missing in one")
        << "[{" + a + ',' + time + "},{" + b + "}]" << false << QStringList{};
    QTest::newRow("title is a number")
        << "[{" + QByteArray(a).replace("\"A\"", "7") + ',' + time + "}]" << false << QStringList{};
    QTest::newRow("updatedAt is text")
        << "[{" + a + R"(,"updatedAt":"700000000.5"})" + "]" << false << QStringList{};
    QTest::newRow("content is null")
        << "[{" + QByteArray(a).replace("\"x\"", "null") + ',' + time + "}]" << false << QStringList{};
    // Ids must be in the bare hyphenated form: braces, missing hyphens or a letter past f make the
    // list unreadable.
    QTest::newRow("id in braces")
        << "[{" + QByteArray(a).replace("\"0F8", "\"{0F8").replace("50E\"", "50E}\"") + ',' + time + "}]"
        << false << QStringList{};
    QTest::newRow("id without hyphens")
        << "[{\"id\":\"0F8FAD5BD9CB469FA16570867728950E\",\"title\":\"A\",\"content\":\"x\"," + time
               + "}]"
        << false << QStringList{};
    QTest::newRow("id with a letter past f")
        << "[{" + QByteArray(a).replace("0F8F", "0G8F") + ',' + time + "}]" << false << QStringList{};
    QTest::newRow("id is a number") << "[{\"id\":7,\"title\":\"A\",\"content\":\"x\"," + time + "}]"
                                    << false << QStringList{};
    QTest::newRow("a number in the list") << "[{" + a + ',' + time + "},3]" << false << QStringList{};
    QTest::newRow("an object, not a list") << "{" + a + ',' + time + "}" << false << QStringList{};
    QTest::newRow("not JSON") << QByteArray("buy milk\ncall Sam") << false << QStringList{};
    QTest::newRow("JSON cut short") << both.left(both.size() - 3) << false << QStringList{};
    QTest::newRow("text after the list") << both + "x" << false << QStringList{};
    // The same valid JSON stored as a QString value instead of bytes is not read.
    QTest::newRow("good JSON stored as text") << both << true << QStringList{};
}

void tst_NotesStore::storedListIsReadWholeOrNotAtAll()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, asText);
    QFETCH(QStringList, loaded);
    StateFixture f;
    // asText stores a QString instead of going through f.store.
    if (asText)
        f.settings->setValue(listKey, QString::fromUtf8(stored));
    else
        f.store(listKey, stored);
    // This is the value as first stored, for comparison with what is later kept aside.
    const QVariant original = f.settings->value(listKey);
    auto state = f.make();
    QCOMPARE(titles(state->notesStore().notes()), loaded);
    // A list counts as read when it gave notes or was the empty list literal.
    const bool readable = !loaded.isEmpty() || stored == "[]";
    // The unreadable value is copied under .unreadable during f.make, before any edit.
    QCOMPARE(f.settings->contains(listKey + QStringLiteral(".unreadable")), !readable);

    // The first change replaces the stored list; what could not be read is still there.
    state->notesStore().setDraftTitle(QStringLiteral("Fresh"));
    // The first save writes Fresh followed by whatever loaded, so an unreadable list is replaced
    // as if it were empty, while its copy keeps the original value.
    QCOMPARE(titles(storedList(f)), QStringList{"Fresh"} + loaded);
    if (!readable)
        QCOMPARE(f.settings->value(listKey + QStringLiteral(".unreadable")), original);
}

void tst_NotesStore::migration_data()
{
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<QString>("title"); // empty: no note is made
    QString seventy;
    for (int i = 0; i < 7; ++i)
        seventy += QStringLiteral("0123456789");
    // Seventy user-perceived characters, most of them several code units long.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const QString accented = QStringLiteral("e\u0301");
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    // Seven user-perceived characters; ten of them make seventy.
    const QString seven = flag + family + accented + thumb + QLatin1Char('x') + family + accented;
    const QString emoji = seven.repeated(10);
    // Eight runs of seven plus the first four characters of the next give sixty user-perceived
    // characters.
    const QString sixty = seven.repeated(8) + flag + family + accented + thumb;

    QTest::newRow("blank lines before a word with spaces")
        << QStringLiteral("\n   \n  word  \nmore text") << QStringLiteral("  word  ");
    QTest::newRow("tabs and no-break spaces are blank")
        << QStringLiteral("\t\t\n\u00a0\u3000\nTodo\n") << QStringLiteral("Todo");
    QTest::newRow("short first line whole")
        << QStringLiteral("Groceries\nmilk") << QStringLiteral("Groceries");
    // Seventy digits are cut to the first sixty.
    QTest::newRow("seventy characters") << seventy + QStringLiteral("\nrest") << seventy.left(60);
    // The cut falls at sixty user-perceived characters, not code units, so no flag, joined family
    // or accent is split.
    QTest::newRow("seventy emoji and marks") << emoji + QStringLiteral("\nrest") << sixty;
    // Lines split at the line feed only, and a line holding just a carriage return is not blank,
    // so it becomes the title.
    QTest::newRow("a carriage return counts as text")
        << QStringLiteral("\r\nword") << QStringLiteral("\r");
    // With no line that has text, no note is made.
    QTest::newRow("blank lines only") << QStringLiteral("\n  \n\t\n") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_NotesStore::migration()
{
    QFETCH(QString, legacy);
    QFETCH(QString, title);
    StateFixture f;
    // Newer than the migrated note will be: the list is not sorted by the migration.
    const Note existing = noteAt(QStringLiteral("existing"), 3600, f.wallClock);
    f.store(listKey, Note::encodeList({existing}));
    f.settings->setValue(legacyKey, legacy);
    auto state = f.make();
    // An untitled draft is in progress, and the migration must leave it alone.
    state->notesStore().setDraftContent(QStringLiteral("draft text"));

    // Opening the notes tab is what runs the migration.
    state->tabs().openNotesTab();
    // The migrated flag is set even when the text made no note.
    QVERIFY(f.settings->value(migratedKey).toBool());
    if (title.isEmpty()) {
        QCOMPARE(state->notesStore().notes(), QList<Note>{existing});
    } else {
        QCOMPARE(state->notesStore().notes().size(), 2);
        const Note made = state->notesStore().notes().first();
        QCOMPARE(made.title, title);
        QCOMPARE(made.content, legacy);
        // The migrated note is stamped with the current clock and put first, ahead of a note an
        // hour newer.
        QCOMPARE(made.updatedAt, f.wallClock);
        QCOMPARE(state->notesStore().notes().last(), existing);
    }
    QCOMPARE(storedList(f), state->notesStore().notes());
    // The old value stays in settings, and Notes() still returns it unchanged.
    QCOMPARE(f.settings->value(legacyKey).toString(), legacy);
    QCOMPARE(state->notesStore().Notes(), legacy);
    // The migrated note is not opened for editing.
    QVERIFY(!state->notesStore().editingNoteID());
    QCOMPARE(state->notesStore().draftContent(), QStringLiteral("draft text"));
}

void tst_NotesStore::migrationRunsOnce_data()
{
    QTest::addColumn<QString>("firstLegacy");
    QTest::addColumn<QString>("laterLegacy");
    QTest::addColumn<bool>("restart");
    QTest::newRow("migrated note deleted, tab opened again")
        << QStringLiteral("old note") << QStringLiteral("old note") << false;
    QTest::newRow("migrated note deleted, after a restart")
        << QStringLiteral("old note") << QStringLiteral("old note") << true;
    // A blank first text makes no note but still uses up the one migration, so the later text is
    // never moved.
    QTest::newRow("blank text, then a text")
        << QStringLiteral(" \n ") << QStringLiteral("late text") << false;
}

void tst_NotesStore::migrationRunsOnce()
{
    QFETCH(QString, firstLegacy);
    QFETCH(QString, laterLegacy);
    QFETCH(bool, restart);
    StateFixture f;
    f.settings->setValue(legacyKey, firstLegacy);
    auto state = f.make();
    state->tabs().openNotesTab();
    for (const Note &note : state->notesStore().notes())
        state->notesStore().deleteNote(note.id);
    state->tabs().closeNotesTab();
    // The old single note is set again, as if written after the migration.
    state->notesStore().setNotes(laterLegacy);
    if (restart) {
        // The state is dropped and rebuilt over the same settings, so only the stored flag can
        // stop a rerun.
        state.reset();
        state = f.make();
    }
    state->tabs().openNotesTab();
    QVERIFY(state->notesStore().notes().isEmpty());
    // The list may never have been written, as when the blank text made no note; if it was
    // written, it must be stored empty.
    if (f.settings->contains(listKey))
        QVERIFY(storedList(f).isEmpty());
}

void tst_NotesStore::viewModeRawValues_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<NotesViewMode>("mode");
    QTest::newRow("grid") << QVariant(QStringLiteral("grid")) << NotesViewMode::grid;
    QTest::newRow("list") << QVariant(QStringLiteral("list")) << NotesViewMode::list;
    // Only the exact lower-case words are recognised; a case variant, an unknown word or no value
    // at all means list.
    QTest::newRow("other letter case") << QVariant(QStringLiteral("Grid")) << NotesViewMode::list;
    QTest::newRow("unknown") << QVariant(QStringLiteral("tiles")) << NotesViewMode::list;
    QTest::newRow("absent") << QVariant() << NotesViewMode::list;
}

void tst_NotesStore::viewModeRawValues()
{
    QFETCH(QVariant, stored);
    QFETCH(NotesViewMode, mode);
    StateFixture f;
    const QString key = QStringLiteral("Wendlark.NotesViewMode");
    if (stored.isValid())
        f.settings->setValue(key, stored);
    auto state = f.make();
    QCOMPARE(state->notesStore().notesViewMode(), mode);
    state->notesStore().setNotesViewMode(NotesViewMode::grid);
    // Setting a mode writes its lower-case name, whatever value was read.
    QCOMPARE(f.settings->value(key).toString(), QStringLiteral("grid"));
    state->notesStore().setNotesViewMode(NotesViewMode::list);
    QCOMPARE(f.settings->value(key).toString(), QStringLiteral("list"));
}

void tst_NotesStore::titleLessDraftSurvivesARestart_data()
{
    QTest::addColumn<bool>("ofANote"); // the draft was a saved note whose title was then erased
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("kept");
    // A draft whose title is blank is stored under the draft key and restored after a restart. A
    // titled draft lives in the list instead, and a draft emptied of title and content is not
    // kept.
    QTest::newRow("text typed in the compact panel")
        << false << QString() << QStringLiteral("call Sam\n") << true;
    QTest::newRow("title of spaces") << false << QStringLiteral("  ") << QStringLiteral("idea") << true;
    // A lone space with no content is still kept, though it would not make a note.
    QTest::newRow("spaces as the only text") << false << QStringLiteral(" ") << QString() << true;
    QTest::newRow("a note's title erased") << true << QString() << QStringLiteral("new words") << true;
    QTest::newRow("titled: in the list instead")
        << false << QStringLiteral("T") << QStringLiteral("x") << false;
    QTest::newRow("emptied") << true << QString() << QString() << false;
}

void tst_NotesStore::titleLessDraftSurvivesARestart()
{
    QFETCH(bool, ofANote);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(bool, kept);
    StateFixture f;
    auto state = f.make();
    std::optional<QUuid> editing;
    if (ofANote) {
        // A titled draft first makes a saved note, whose id the draft then carries.
        state->notesStore().setDraftTitle(QStringLiteral("Saved"));
        state->notesStore().setDraftContent(QStringLiteral("saved text"));
        editing = state->notesStore().editingNoteID();
    }
    // The row's title then replaces it, erasing it in every row that started from a note.
    state->notesStore().setDraftTitle(title);
    state->notesStore().setDraftContent(content);
    const QList<Note> listBefore = state->notesStore().notes();
    QCOMPARE(f.settings->contains(draftKey), kept);
    // sync writes the settings out before the state goes, so the restarted state reads what was
    // stored.
    f.settings->sync();
    state.reset();

    auto restarted = f.make();
    QCOMPARE(restarted->notesStore().draftTitle(), kept ? title : QString());
    QCOMPARE(restarted->notesStore().draftContent(), kept ? content : QString());
    // A kept draft restores the editing id of the note it came from; otherwise the restarted draft
    // is empty and has no id.
    QCOMPARE(restarted->notesStore().editingNoteID(), kept ? editing : std::nullopt);
    // In every row the list is unchanged by the restart.
    QCOMPARE(restarted->notesStore().notes(), listBefore);

    if (kept && ofANote) {
        // Giving it a title again saves into the same note.
        restarted->notesStore().setDraftTitle(QStringLiteral("Renamed"));
        QCOMPARE(restarted->notesStore().notes().size(), 1);
        QCOMPARE(restarted->notesStore().notes().first().id, *editing);
        QCOMPARE(restarted->notesStore().notes().first().content, content);
        QVERIFY(!f.settings->contains(draftKey));
    }
}

void tst_NotesStore::unreadableDraftIsKeptAside()
{
    StateFixture f;
    // This is valid JSON, but the content is a number, so the draft cannot be read.
    const QByteArray broken = R"({"title":"","content":7})";
    f.store(draftKey, broken);
    auto state = f.make();
    // The draft starts empty, and the bytes are kept aside under .unreadable.
    QCOMPARE(state->notesStore().draftContent(), QString());
    QCOMPARE(f.stored(draftKey + QStringLiteral(".unreadable")), broken);
    // A new untitled edit writes a fresh readable draft and leaves the kept-aside copy as it was.
    state->notesStore().setDraftContent(QStringLiteral("new text"));
    QCOMPARE(NoteDraft::decode(f.stored(draftKey))->content, QStringLiteral("new text"));
    QCOMPARE(f.stored(draftKey + QStringLiteral(".unreadable")), broken);
}

QTEST_MAIN(tst_NotesStore)
#include "tst_NotesStore.moc"
