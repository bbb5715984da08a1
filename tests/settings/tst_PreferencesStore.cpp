// The preferences store, the settings file's one writer: a file written by an earlier build loads
// whole and is written back unchanged, a setter notifies only a real change, and every write
// reaches the disk without anyone asking for it.

#include "access/PhoneAccess.h"
#include "models/NotesStore.h"
#include "models/PreferencesStore.h"
#include "models/SettingsKeys.h"
#include "models/SettingsSnapshot.h"
#include "models/TerminalSession.h"
#include "services/SettingsFile.h"
#include "state/LarkState.h"
#include "StateFixture.h"

#include <QFile>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace wendlark;
using namespace wendlark::test;

// Each slot builds its own store or state over a settings file in a fresh temporary directory, so
// no case sees another's writes. Each data function feeds its rows to the slot of the same name.
class tst_PreferencesStore : public QObject {
    Q_OBJECT

private slots:
    // Copies the sample file, opens it through SettingsFile and builds the state on it. It then
    // checks every group of values, writes the file back and compares it key by key with the
    // sample.
    void fileOfAnEarlierBuildLoadsWholeAndUnchanged();
    // The rows name each property as the meta-object knows it, so one slot can drive every setter
    // through QMetaProperty.
    void settersNotifyOnlyARealChange_data();
    void settersNotifyOnlyARealChange();
    // Each row picks one kind of write. The slot polls the file until that write's key shows up,
    // without calling writeNow.
    void everyWriteReachesTheDiskUnasked_data();
    void everyWriteReachesTheDiskUnasked();
    // Each row holds the raw bytes stored under the paired phones key and the count expected to
    // load, where -1 means the list is set aside.
    void pairedPhonesLoadWholeOrAreKeptAside_data();
    void pairedPhonesLoadWholeOrAreKeptAside();
    // Adding the same phone twice, marking a known phone seen, and marking or forgetting an
    // unknown id: pairedDevicesChanged must fire only where the list really changed.
    void pairedPhonesChangeOnlyWhenTheyDo();
    // Each row lists the routes already stored with their days, the route added and its day, and
    // the routes that must remain, in order.
    void forgottenPhonesAreKeptForAWhileAndAFew_data();
    void forgottenPhonesAreKeptForAWhileAndAFew();
};

namespace {

// Written by the build before the preferences store, through its own code path: custom
// appearance, font and layout, a stored panel size, the relay switched on at an address of its
// own (loopback, nothing listens there), a quick tunnel's address, the local server's token, a
// web service set by hand, three notes (one moved from the older single note) with a title-less
// draft, the grid view, and three tabs.
const QString sampleFile = QStringLiteral(SAMPLE_SETTINGS);

// Fixed UTC times a minute apart compare exactly after a round trip through the file, and a larger
// argument means a later time. QTime only takes minutes 0 to 59.
QDateTime sampleTime(int minutes)
{
    return QDateTime(QDate(2024, 3, 1), QTime(12, minutes), Qt::UTC);
}

// Keeps the list's order, so one QCOMPARE against a QStringList checks both which notes loaded and
// their order.
QStringList titlesOf(const QList<Note> &notes)
{
    QStringList titles;
    for (const Note &note : notes)
        titles.append(note.title);
    return titles;
}

} // namespace

void tst_PreferencesStore::fileOfAnEarlierBuildLoadsWholeAndUnchanged()
{
    StateFixture f;
    const QString path = f.dir.file(QStringLiteral("Wendlark.ini"));
    // QFile::copy fails if the target already exists, so the fixture's directory must not yet hold
    // Wendlark.ini.
    QVERIFY(QFile::copy(sampleFile, path));
    // Makes the copy owner-readable and owner-writable, so the write-back at the end is not
    // refused whatever permissions the copy arrived with.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    // Swaps in the copied file before make(). A state built first would read the fixture's own
    // settings instead of the sample.
    f.settings = SettingsFile::open(path);
    auto state = f.make();

    const PreferencesStore &preferences = state->preferences();
    QCOMPARE(preferences.appearance(), Appearance::light);
    QCOMPARE(preferences.accentHex(), u"#4a90d9"_qs);
    QCOMPARE(preferences.fontName(), u"DejaVu Sans Mono"_qs);
    QCOMPARE(preferences.fontSize(), 17.0);
    QCOMPARE(preferences.tabLayout(), TabLayout::topBar);
    // expandedSize is optional. The sample stores one, so it must load as 760 by 540 rather than
    // nullopt.
    QCOMPARE(preferences.storedPanel().expandedSize, std::optional<QSizeF>(QSizeF(760, 540)));
    // An earlier build kept no dock: the start-up's.
    QCOMPARE(preferences.storedPanel().dock, std::nullopt);
    QCOMPARE(state->panel().dockedEdge(), ScreenEdge::left);
    // The state shows the same: its forwards and the panel's size.
    QCOMPARE(state->preferences().appearance(), Appearance::light);
    QCOMPARE(state->preferences().fontSize(), 17.0);
    QCOMPARE(state->panel().expandedSize(), QSizeF(760, 540));

    const PhoneAccess &access = state->phoneAccess();
    QVERIFY(access.relayEnabled());
    QVERIFY(access.allowPlainRelayPhones());
    QCOMPARE(access.relayServerURL(), u"ws://127.0.0.1:9/"_qs);
    QCOMPARE(access.tunnelURL(), u"https://quick-tunnel.wendlark.test"_qs);
    // The local server's token is compared verbatim. It must pass through loading untouched.
    QCOMPARE(state->preferences().remoteToken(), u"ZzDDbUHfX7f79FUbX5lyQg"_qs);
    // Its phones kept working before the switch existed, so phone access reads as on.
    QVERIFY(access.phoneOnNetwork());
    // serviceURL is optional. The hand-set address must come through as given, trailing slash
    // included.
    QCOMPARE(state->serviceURL(), std::optional<QUrl>(QUrl(u"https://service.wendlark.test/"_qs)));

    const NotesStore &notes = state->notesStore();
    // Taken once into a local list, so every indexed check below reads the same order.
    const QList<Note> list = notes.notes();
    // The expected order runs from the latest updatedAt to the earliest (minutes 2, 1, 0). The
    // first title mixes non-ASCII letters, a semicolon and double quotes.
    QCOMPARE(titlesOf(list),
             (QStringList{u"Ünïcode; \"quoted\""_qs, u"Groceries"_qs, u"Old single note"_qs}));
    QCOMPARE(list.at(0).id, QUuid(u"84EF669F-F497-4BA8-909A-6EE092A5522B"_qs));
    // Tabs and square brackets in the content, like the newline and "=" below, are characters the
    // INI format treats specially, so they test escaping both ways.
    QCOMPARE(list.at(0).content, u"tabs\tand [brackets]"_qs);
    QCOMPARE(list.at(0).updatedAt, sampleTime(2));
    QCOMPARE(list.at(1).content, u"milk\neggs = 12\n"_qs);
    QCOMPARE(list.at(1).updatedAt, sampleTime(1));
    // The text of the older single note became the third note and holds the oldest time.
    QCOMPARE(list.at(2).content, u"Old single note\nfrom before the list"_qs);
    QCOMPARE(list.at(2).updatedAt, sampleTime(0));
    // A draft with an empty title but with content must load as such, not be dropped as empty.
    QCOMPARE(notes.draftTitle(), QString());
    QCOMPARE(notes.draftContent(), u"an untitled thought"_qs);
    QCOMPARE(notes.editingNoteID(), std::nullopt);
    QCOMPARE(notes.notesViewMode(), NotesViewMode::grid);
    // Notes() still returns the older single note's text, while the migrated flag reports that it
    // was moved into the list.
    QCOMPARE(notes.Notes(), u"Old single note\nfrom before the list"_qs);
    QVERIFY(notes.legacyNoteMigrated());

    QStringList titles;
    QList<std::optional<QString>> directories;
    // Walks the sessions in tab order, collecting each tab's title and optional directory side by
    // side.
    for (const TerminalSession *tab : state->tabs().sessions()) {
        titles.append(tab->title());
        directories.append(tab->currentDirectory());
    }
    QCOMPARE(titles, (QStringList{u"Terminal 1"_qs, u"build logs"_qs, u"Terminal 3"_qs}));
    // One directory contains a space, so a path must survive storage whole.
    QCOMPARE(directories, (QList<std::optional<QString>>{u"/home/user/src"_qs, u"/var/log"_qs,
                                                         u"/tmp/with space"_qs}));
    // Only the second tab carries a title set by hand, and that tab is the active one, so both the
    // flag and the active index come back from the file.
    QVERIFY(state->tabs().sessions().at(1)->isCustomTitle());
    QCOMPARE(state->tabs().activeSession(), state->tabs().sessions().at(1));

    // Read and written back: every key holds what it held, and nothing was kept aside.
    state->preferences().writeNow();
    // An empty problem string means the write went through.
    QVERIFY(state->preferences().settingsSaveProblem().isEmpty());
    // The sample and the rewritten copy are both read as INI, so values compare as QVariants
    // rather than as raw text.
    const QSettings before(sampleFile, QSettings::IniFormat);
    const QSettings after(path, QSettings::IniFormat);
    // Comparing the key sets first makes any key added, such as a set-aside copy, or any key
    // dropped fail here before the values are checked.
    QCOMPARE(after.allKeys(), before.allKeys());
    // QVERIFY2 prints the offending key, since a bare failure inside the loop would not say which
    // one.
    for (const QString &key : before.allKeys())
        QVERIFY2(after.value(key) == before.value(key), qPrintable(key));
}

void tst_PreferencesStore::settersNotifyOnlyARealChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value"); // differs from the default
    QTest::addColumn<QString>("key"); // where it is stored
    // The appearance, accent, font and layout rows all store into this one record key. The relay
    // and phone options each keep a key of their own.
    const QString record = SettingsKeys::settings;
    QTest::newRow("appearance") << QByteArray("appearance") << QVariant::fromValue(Appearance::light)
                                << record;
    QTest::newRow("accent") << QByteArray("accentHex") << QVariant(u"#123456"_qs) << record;
    QTest::newRow("font size") << QByteArray("fontSize") << QVariant(21.0) << record;
    QTest::newRow("font name") << QByteArray("fontName") << QVariant(u"Another Mono"_qs) << record;
    QTest::newRow("layout") << QByteArray("tabLayout") << QVariant::fromValue(TabLayout::topBar)
                            << record;
    QTest::newRow("relay") << QByteArray("relayEnabled") << QVariant(true)
                           << QString(SettingsKeys::relayEnabled);
    QTest::newRow("plain phones") << QByteArray("allowPlainRelayPhones") << QVariant(true)
                                  << QString(SettingsKeys::allowPlainRelayPhones);
    QTest::newRow("relay address") << QByteArray("relayServerURL")
                                   << QVariant(u"wss://relay.example/"_qs)
                                   << QString(SettingsKeys::relayServerURL);
    QTest::newRow("tunnel address") << QByteArray("tunnelURL") << QVariant(u"https://t.example"_qs)
                                    << QString(SettingsKeys::tunnelURL);
    QTest::newRow("prompt in notifications")
        << QByteArray("promptInPhoneNotifications") << QVariant(false)
        << QString(SettingsKeys::promptInPhoneNotifications);
    QTest::newRow("phone on this network")
        << QByteArray("phoneOnNetwork") << QVariant(true) << QString(SettingsKeys::phoneOnNetwork);
    QTest::newRow("phone port") << QByteArray("remotePort") << QVariant(41453)
                                << QString(SettingsKeys::remotePort);
    QTest::newRow("trusted relay certificate")
        << QByteArray("trustedRelayCertificate") << QVariant(QString(64, u'a'))
        << QString(SettingsKeys::trustedRelayCertificate);
}

// A change notifies once; the same value again notifies nothing and is still stored, so a file
// that lost it (edited meanwhile) gets it back.
void tst_PreferencesStore::settersNotifyOnlyARealChange()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    TempDir dir;
    QSettings settings(dir.file(QStringLiteral("Wendlark.ini")), QSettings::IniFormat);
    PreferencesStore store(settings, {});
    // An unknown name makes indexOfProperty return -1 and yields an invalid QMetaProperty, which
    // the next check rejects before any write.
    const QMetaProperty meta = store.metaObject()->property(
        store.metaObject()->indexOfProperty(property));
    QVERIFY(meta.isValid() && meta.hasNotifySignal());
    // Writes through the meta-property, returning false if the property refuses the value.
    const auto set = [&] { return meta.write(&store, value); };
    QSignalSpy changes(&store, meta.notifySignal());
    // Spies on save problems too. A plain setter must never report one.
    QSignalSpy others(&store, &PreferencesStore::settingsSaveProblemChanged);

    // The value differs from the default, so this first write must notify exactly once and read
    // back equal.
    QVERIFY(set());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(meta.read(&store), value);
    // Removing the key stands for a file edited meanwhile. The same value written again must not
    // notify, yet it must put the key back.
    settings.remove(key);
    QVERIFY(set());
    QCOMPARE(changes.size(), 1);
    QVERIFY(settings.contains(key));
    QCOMPARE(others.size(), 0);
}

void tst_PreferencesStore::everyWriteReachesTheDiskUnasked_data()
{
    QTest::addColumn<QString>("key");
    // The panel store's part handed over: the record's field that must reach the disk.
    QTest::addColumn<QString>("panelField");
    QTest::newRow("the record") << QString(SettingsKeys::settings) << QString();
    QTest::newRow("the panel's size")
        << QString(SettingsKeys::settings) << QString(SettingsKeys::Record::expandedSize);
    QTest::newRow("the panel's place")
        << QString(SettingsKeys::settings) << QString(SettingsKeys::Record::panelPosition);
    QTest::newRow("the dock") << QString(SettingsKeys::settings)
                              << QString(SettingsKeys::Record::dockedEdge);
    QTest::newRow("the pin") << QString(SettingsKeys::panelPinned) << QString();
    QTest::newRow("a relay option") << QString(SettingsKeys::relayServerURL) << QString();
    QTest::newRow("the notes") << QString(SettingsKeys::notesList) << QString();
    QTest::newRow("the draft") << QString(SettingsKeys::notesDraft) << QString();
    QTest::newRow("the tabs") << QString(SettingsKeys::sessionSnapshots) << QString();
    QTest::newRow("the paired phones") << QString(SettingsKeys::pairedPhones) << QString();
}

// No one lists the store's signals to have the file written: a write on its own reaches the disk.
void tst_PreferencesStore::everyWriteReachesTheDiskUnasked()
{
    QFETCH(QString, key);
    QFETCH(QString, panelField);
    TempDir dir;
    const QString path = dir.file(QStringLiteral("Wendlark.ini"));
    // Opened through SettingsFile. The checks below read the path with a separate QSettings, so
    // only what reached the file counts.
    auto settings = SettingsFile::open(path);
    PreferencesStore store(*settings, {});
    // Rows that name a panel field go through storePanel, with only that one field of the
    // StoredPanel set.
    if (!panelField.isEmpty()) {
        StoredPanel panel;
        if (panelField == QString(SettingsKeys::Record::expandedSize))
            panel.expandedSize = QSizeF(640, 480);
        else if (panelField == QString(SettingsKeys::Record::panelPosition))
            panel.panelPosition = QPointF(30, 40);
        else
            panel.dock = StoredPanel::Dock{ScreenEdge::right, 200};
        store.storePanel(panel);
        // Polls the file and decodes the record, falling back to an empty snapshot while the value
        // is missing or undecodable. It re-encodes the record and looks for the field's name among
        // its bytes.
        QTRY_VERIFY(
            SettingsSnapshot::decode(QSettings(path, QSettings::IniFormat).value(key).toByteArray())
                .value_or(SettingsSnapshot())
                .encode()
                .contains(panelField.toUtf8()));
        return;
    }
    // Prepared for the pin row only; the other rows never use it.
    StoredPanel pinned;
    pinned.isPinned = true;
    // Each key is paired with the single store call that writes it. The final else covers the
    // session snapshots row.
    if (key == QString(SettingsKeys::panelPinned))
        store.storePanel(pinned);
    else if (key == QString(SettingsKeys::settings))
        store.setFontName(u"Another Mono"_qs);
    else if (key == QString(SettingsKeys::relayServerURL))
        store.setRelayServerURL(u"wss://relay.example/"_qs);
    else if (key == QString(SettingsKeys::notesList))
        store.storeNotesList({Note{QUuid::createUuid(), u"T"_qs, u"x"_qs, sampleTime(0)}});
    else if (key == QString(SettingsKeys::notesDraft))
        store.storeNoteDraft(NoteDraft{QString(), u"untitled"_qs, std::nullopt});
    else if (key == QString(SettingsKeys::pairedPhones))
        store.addPairedDevice(
            {u"id"_qs, u"Phone"_qs, QByteArray(32, 'k'), sampleTime(0), sampleTime(0)});
    else
        store.setSessionSnapshots(R"([{"title":"t"}])");
    // Polls a fresh QSettings on the path until the key exists. No writeNow is called, which is
    // what the row proves.
    QTRY_VERIFY(QSettings(path, QSettings::IniFormat).contains(key));
}

void tst_PreferencesStore::pairedPhonesLoadWholeOrAreKeptAside_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("loaded"); // -1: kept aside
    const PairedDevice phone{u"a1"_qs, u"Android phone"_qs, QByteArray(32, 's'), sampleTime(0),
                             sampleTime(1)};
    // The second phone leaves both times empty. The stored bytes are encodeList's own output, so a
    // list that loads whole must re-encode to the same bytes.
    QTest::newRow("a list") << PairedDevice::encodeList(
        {phone, {u"b2"_qs, u"iPhone"_qs, QByteArray(32, 't'), {}, {}}})
                            << 2;
    // JSON cut off midway must not load partly.
    QTest::newRow("broken JSON") << QByteArray(R"([{"id":"a1",)") << -1;
    QTest::newRow("a short secret") << QByteArray(
        R"([{"id":"a1","name":"P","secret":"c2hvcnQ","paired":"","seen":""}])")
                                    << -1;
    // A phone without an id makes the whole list unreadable, not just that entry.
    QTest::newRow("no id") << PairedDevice::encodeList(
        {{QString(), u"P"_qs, QByteArray(32, 's'), {}, {}}})
                           << -1;
}

// A phone's secret is all that lets it back in: a list is read whole, or kept aside untouched
// for the user, never half read.
void tst_PreferencesStore::pairedPhonesLoadWholeOrAreKeptAside()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, loaded);
    TempDir dir;
    QSettings settings(dir.file(QStringLiteral("Wendlark.ini")), QSettings::IniFormat);
    // The raw bytes are stored before the store exists, so restore() meets them as a file left on
    // disk.
    settings.setValue(SettingsKeys::pairedPhones, stored);
    PreferencesStore store(settings, {});
    // restore() is what reads the file. Without it the device list stays empty in every row.
    store.restore();
    // A rejected list is copied under the original key plus ".unreadable".
    const QString aside = QString(SettingsKeys::pairedPhones) + QStringLiteral(".unreadable");
    if (loaded < 0) {
        // A rejected list leaves no devices at all and a copy under the aside key.
        QVERIFY(store.pairedDevices().isEmpty());
        QVERIFY(settings.contains(aside));
        return;
    }
    QCOMPARE(store.pairedDevices().size(), loaded);
    // A list that loaded whole re-encodes byte for byte to what was stored.
    QCOMPARE(PairedDevice::encodeList(store.pairedDevices()), stored);
    QVERIFY(!settings.contains(aside));
}

void tst_PreferencesStore::pairedPhonesChangeOnlyWhenTheyDo()
{
    TempDir dir;
    QSettings settings(dir.file(QStringLiteral("Wendlark.ini")), QSettings::IniFormat);
    PreferencesStore store(settings, {});
    QSignalSpy changes(&store, &PreferencesStore::pairedDevicesChanged);
    const PairedDevice phone{u"a1"_qs, u"Phone"_qs, QByteArray(32, 's'), sampleTime(0), sampleTime(0)};
    store.addPairedDevice(phone);
    // The same phone added again must leave the list and the signal count unchanged.
    store.addPairedDevice(phone);
    QCOMPARE(changes.size(), 1);
    // Marking a known phone seen updates lastSeen and its name. Surrounding spaces are trimmed and
    // the inner newline becomes one space, which is what the next two checks require.
    store.notePairedDeviceSeen(u"a1"_qs, u"  Android\nphone "_qs, sampleTime(1));
    QCOMPARE(store.pairedDevices().first().lastSeen, sampleTime(1));
    QCOMPARE(store.pairedDevices().first().name, u"Android phone"_qs);
    store.notePairedDeviceSeen(u"unknown"_qs, u"Other"_qs, sampleTime(2));
    store.forgetPairedDevice(u"unknown"_qs);
    // Still two: only the sighting of a1 changed the list. The unknown id's sighting and
    // forgetting did nothing.
    QCOMPARE(changes.size(), 2);
    store.forgetPairedDevice(u"a1"_qs);
    QCOMPARE(changes.size(), 3);
    QVERIFY(store.pairedDevices().isEmpty());
}

void tst_PreferencesStore::forgottenPhonesAreKeptForAWhileAndAFew_data()
{
    // Routes by letter, with the day each was forgotten, the one forgotten now last.
    QTest::addColumn<QStringList>("stored");
    // Runs parallel to the routes: storedDays at index i is the day of stored route i, counted
    // from sampleTime(0).
    QTest::addColumn<QList<int>>("storedDays");
    QTest::addColumn<QString>("added");
    QTest::addColumn<int>("addedDay");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("first") << QStringList{} << QList<int>{} << u"a"_qs << 0 << QStringList{u"a"_qs};
    // Route a, forgotten on day 0, survives a phone added on day 29 but not one added on day
    // keptDays. Ages count from the added phone's time.
    QTest::newRow("a second") << QStringList{u"a"_qs} << QList<int>{0} << u"b"_qs << 29
                              << QStringList{u"a"_qs, u"b"_qs};
    QTest::newRow("past its days") << QStringList{u"a"_qs, u"b"_qs} << QList<int>{0, 5} << u"c"_qs
                                   << ForgottenPhone::keptDays << QStringList{u"b"_qs, u"c"_qs};
    // Re-adding a route already kept moves it to the end with its new day rather than keeping two
    // entries.
    QTest::newRow("the same route again") << QStringList{u"a"_qs, u"b"_qs} << QList<int>{0, 1} << u"a"_qs
                                          << 2 << QStringList{u"b"_qs, u"a"_qs};
    // full holds maxKept routes from 'd' onward, all forgotten on day 1. Adding z on day 2 drops
    // the oldest, d, so fullBut is full without its first route, plus z.
    QStringList full, fullBut;
    for (int i = 0; i < ForgottenPhone::maxKept; ++i)
        full << QString(QChar(u'd' + i));
    fullBut = full.mid(1) << u"z"_qs;
    QTest::newRow("past the count") << full << QList<int>(ForgottenPhone::maxKept, 1) << u"z"_qs << 2
                                    << fullBut;
}

// A forgotten phone costs a standing registration at the relay: a few are kept, for a while, and
// what is kept loads again unchanged.
void tst_PreferencesStore::forgottenPhonesAreKeptForAWhileAndAFew()
{
    QFETCH(QStringList, stored);
    QFETCH(QList<int>, storedDays);
    QFETCH(QString, added);
    QFETCH(int, addedDay);
    QFETCH(QStringList, kept);
    const QDateTime start = sampleTime(0);
    // Each phone's secret is 32 copies of its route's first letter, so different routes also
    // differ in secret and a mixed-up field fails equality.
    const auto phone = [&](const QString &route, int day) {
        return ForgottenPhone{route, QByteArray(32, route.at(0).toLatin1()), start.addDays(day)};
    };
    QList<ForgottenPhone> before;
    for (qsizetype i = 0; i < stored.size(); ++i)
        before.append(phone(stored.at(i), storedDays.at(i)));
    TempDir dir;
    QSettings settings(dir.file(QStringLiteral("Wendlark.ini")), QSettings::IniFormat);
    settings.setValue(SettingsKeys::forgottenPhones, ForgottenPhone::encodeList(before));
    PreferencesStore store(settings, {});
    store.restore();
    // The stored list must load exactly before any change, including a row that starts with
    // nothing stored.
    QCOMPARE(store.forgottenPhones(), before);
    QSignalSpy changes(&store, &PreferencesStore::forgottenPhonesChanged);
    store.addForgottenPhone(phone(added, addedDay));
    // The second identical add must be a no-op, so the count stays at one.
    store.addForgottenPhone(phone(added, addedDay));
    QCOMPARE(changes.size(), 1);
    QStringList routes;
    for (const ForgottenPhone &forgotten : store.forgottenPhones())
        routes.append(forgotten.route);
    QCOMPARE(routes, kept);
    // Whatever was dropped, the phone just added is always last.
    QCOMPARE(store.forgottenPhones().last(), phone(added, addedDay));
    // Writes out, then restores a second store on the same QSettings, which must see an identical
    // list.
    store.writeNow();
    PreferencesStore again(settings, {});
    again.restore();
    QCOMPARE(again.forgottenPhones(), store.forgottenPhones());
}

// Creates the application object the slots need and runs every private slot in declaration order.
QTEST_MAIN(tst_PreferencesStore)
#include "tst_PreferencesStore.moc"
