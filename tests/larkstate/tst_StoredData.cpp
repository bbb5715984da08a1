#include "access/PhoneAccess.h"
#include "models/Note.h"
#include "models/NotesKeptFile.h"
#include "models/NotesStore.h"
#include "panel/ExpandedView.h"
#include "services/SettingsFile.h"
#include "StateFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

using namespace wendlark;
using namespace wendlark::test;

// What the settings file holds when the user or the disk did not let it be written as the app
// left it: switches and the relay address that cannot be read leave the default and are kept
// aside; a settings folder that cannot be written is shown in the panel and loses no note.
class tst_StoredData : public QObject {
    Q_OBJECT

private slots:
    void switchesReadOnlyTrueAndFalse_data();
    void switchesReadOnlyTrueAndFalse();
    void storedSwitchesOfThePhoneAccess_data();
    void storedSwitchesOfThePhoneAccess();
    void relayAddressThatCannotBeJoinedIsKeptAside_data();
    void relayAddressThatCannotBeJoinedIsKeptAside();
    void keptNotesMergeByTheirTime_data();
    void keptNotesMergeByTheirTime();
    void unwritableSettingsAreShownAndLoseNoNote();
};

namespace {

const QString relayEnabledKey = QStringLiteral("Wendlark.relayEnabled");
const QString relayKey = QStringLiteral("Wendlark.relayServerURL");

bool writeIni(const QString &path, const QByteArray &lines)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write("[General]\n" + lines + "\n") > 0;
}

// What a reader of the file finds once everything is written.
QVariant storedValue(QSettings &settings, const QString &key)
{
    settings.sync();
    return QSettings(settings.fileName(), QSettings::IniFormat).value(key);
}

bool storedContains(QSettings &settings, const QString &key)
{
    settings.sync();
    return QSettings(settings.fileName(), QSettings::IniFormat).contains(key);
}

// A settings folder that cannot be written, made and undone in a way that holds for the user the
// test runs as: a folder without write permission, or, where that does not stop this user (root),
// a plain file in the folder's place.
class UnwritableFolder {
public:
    explicit UnwritableFolder(QString folder) : m_folder(std::move(folder)) {}

    bool block()
    {
        const QByteArray name = QFile::encodeName(m_folder);
        if (::chmod(name.constData(), 0500) != 0)
            return false;
        QFile probe(m_folder + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return (m_byMode = true);
        probe.close();
        probe.remove();
        ::chmod(name.constData(), 0700);
        m_byMode = false;
        QFile blocker(m_folder);
        return QDir().rename(m_folder, aside()) && blocker.open(QIODevice::WriteOnly);
    }

    bool unblock()
    {
        if (m_byMode)
            return ::chmod(QFile::encodeName(m_folder).constData(), 0700) == 0;
        return QFile::remove(m_folder) && QDir().rename(aside(), m_folder);
    }

private:
    QString aside() const { return m_folder + QStringLiteral(".aside"); }

    QString m_folder;
    bool m_byMode = false;
};

const Note *noteTitled(const QList<Note> &notes, const QString &title)
{
    for (const Note &note : notes) {
        if (note.title == title)
            return &note;
    }
    return nullptr;
}

} // namespace

void tst_StoredData::switchesReadOnlyTrueAndFalse_data()
{
    // The text behind "=" in the file; what it reads as (nothing: unreadable).
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<std::optional<bool>>("value");
    QTest::newRow("true") << QByteArray("true") << std::optional(true);
    QTest::newRow("false") << QByteArray("false") << std::optional(false);
    QTest::newRow("quoted true") << QByteArray("\"true\"") << std::optional(true);
    // Never written by this app: QSettings stores a switch as a word.
    QTest::newRow("one") << QByteArray("1") << std::optional<bool>();
    QTest::newRow("zero") << QByteArray("0") << std::optional<bool>();
    QTest::newRow("yes") << QByteArray("yes") << std::optional<bool>();
    QTest::newRow("no") << QByteArray("no") << std::optional<bool>();
    QTest::newRow("maybe") << QByteArray("maybe") << std::optional<bool>();
    QTest::newRow("other case") << QByteArray("True") << std::optional<bool>();
    QTest::newRow("empty") << QByteArray() << std::optional<bool>();
    QTest::newRow("a list") << QByteArray("true, false") << std::optional<bool>();
}

void tst_StoredData::switchesReadOnlyTrueAndFalse()
{
    QFETCH(QByteArray, raw);
    QFETCH(std::optional<bool>, value);
    for (const bool fallback : {false, true}) {
        TempDir dir;
        const QString path = dir.file(QStringLiteral("Wendlark.ini"));
        QVERIFY(writeIni(path, "Wendlark.switch=" + raw));
        const QVariant before =
            QSettings(path, QSettings::IniFormat).value(QStringLiteral("Wendlark.switch"));
        auto settings = SettingsFile::open(path);
        QCOMPARE(SettingsFile::readBool(*settings, QStringLiteral("Wendlark.switch"), fallback),
                 value.value_or(fallback));
        if (value) {
            QVERIFY(!storedContains(*settings, QStringLiteral("Wendlark.switch.unreadable")));
            continue;
        }
        // Kept aside as it stood, and no longer under the key itself.
        QCOMPARE(storedValue(*settings, QStringLiteral("Wendlark.switch.unreadable")), before);
        QVERIFY(!storedContains(*settings, QStringLiteral("Wendlark.switch")));
    }
}

void tst_StoredData::storedSwitchesOfThePhoneAccess_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("on");
    QTest::newRow("relay: no") << relayEnabledKey << QByteArray("no") << false;
    QTest::newRow("relay: maybe") << relayEnabledKey << QByteArray("maybe") << false;
    QTest::newRow("relay: 1") << relayEnabledKey << QByteArray("1") << false;
    QTest::newRow("relay: false") << relayEnabledKey << QByteArray("false") << false;
    QTest::newRow("plain phones: yes")
        << QStringLiteral("Wendlark.allowPlainRelayPhones") << QByteArray("yes") << false;
    QTest::newRow("plain phones: true")
        << QStringLiteral("Wendlark.allowPlainRelayPhones") << QByteArray("true") << true;
}

// The switches the phone access reads at start go through the one reading: the relay stays off
// for anything but a stored true, and what was there is kept aside before the default is stored.
void tst_StoredData::storedSwitchesOfThePhoneAccess()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, raw);
    QFETCH(bool, on);
    StateFixture f;
    QVERIFY(writeIni(f.settings->fileName(), key.toUtf8() + '=' + raw));
    f.settings = SettingsFile::open(f.settings->fileName());
    auto state = f.make();
    PhoneAccess &access = state->phoneAccess();
    QCOMPARE(key == relayEnabledKey ? access.relayEnabled() : access.allowPlainRelayPhones(), on);
    const bool readable = raw == "true" || raw == "false";
    QCOMPARE(storedValue(*f.settings, key + QStringLiteral(".unreadable")),
             readable ? QVariant() : QVariant(QString::fromLatin1(raw)));
    QCOMPARE(storedValue(*f.settings, key).toString(), on ? u"true"_qs : u"false"_qs);
}

void tst_StoredData::relayAddressThatCannotBeJoinedIsKeptAside_data()
{
    // The line's text behind "="; whether the relay client could join it.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("readable");
    QTest::newRow("wss address") << QByteArray("wss://relay.example/") << true;
    QTest::newRow("host alone") << QByteArray("relay.example:8443") << true;
    QTest::newRow("with its host token") << QByteArray("\"ws://127.0.0.1:9/?hostToken=abc\"") << true;
    QTest::newRow("spaces and tabs around") << QByteArray("\" \\twss://relay.example \"") << true;
    QTest::newRow("empty: the relay of our own") << QByteArray() << true;
    QTest::newRow("no host") << QByteArray("ws://") << false;
    QTest::newRow("space in the host") << QByteArray("\"wss://relay .example\"") << false;
    QTest::newRow("line break inside") << QByteArray("\"wss://relay.example\\nx\"") << false;
    QTest::newRow("a list") << QByteArray("wss://a.example, wss://b.example") << false;
}

void tst_StoredData::relayAddressThatCannotBeJoinedIsKeptAside()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, readable);
    StateFixture f;
    QVERIFY(writeIni(f.settings->fileName(), relayKey.toUtf8() + '=' + raw));
    const QVariant before = QSettings(f.settings->fileName(), QSettings::IniFormat).value(relayKey);
    f.settings = SettingsFile::open(f.settings->fileName());
    auto state = f.make();
    if (readable) {
        QCOMPARE(state->phoneAccess().relayServerURL(), before.toString());
        QCOMPARE(storedValue(*f.settings, relayKey), before);
        QVERIFY(!storedContains(*f.settings, relayKey + QStringLiteral(".unreadable")));
    } else {
        QCOMPARE(state->phoneAccess().relayServerURL(), QString());
        QCOMPARE(storedValue(*f.settings, relayKey + QStringLiteral(".unreadable")), before);
        QCOMPARE(storedValue(*f.settings, relayKey).toString(), QString());
    }
}

void tst_StoredData::keptNotesMergeByTheirTime_data()
{
    // Notes as "<id digit><title>@<minute>", stored and kept; the merged titles.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("merged");
    QTest::newRow("a new note is added")
        << QStringList{"1a@1"} << QStringList{"1a@1", "2b@2"} << QStringList{"1a@1", "2b@2"};
    QTest::newRow("a newer version wins")
        << QStringList{"1a@1"} << QStringList{"1A@3"} << QStringList{"1A@3"};
    QTest::newRow("an older version loses")
        << QStringList{"1A@3"} << QStringList{"1a@1"} << QStringList{"1A@3"};
    QTest::newRow("a note missing from the kept file stays")
        << QStringList{"1a@1", "2b@2"} << QStringList{"2b@2"} << QStringList{"1a@1", "2b@2"};
    QTest::newRow("nothing stored") << QStringList{} << QStringList{"1a@1"} << QStringList{"1a@1"};
}

void tst_StoredData::keptNotesMergeByTheirTime()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, merged);
    const auto notes = [](const QStringList &specs) {
        QList<Note> list;
        for (const QString &spec : specs) {
            const QStringList parts = spec.mid(1).split(u'@');
            const QUuid id(QStringLiteral("00000000-0000-0000-0000-00000000000") + spec.at(0));
            list.append(Note{id, parts.at(0), QString(),
                             Note::referenceDate().addSecs(60 * parts.at(1).toInt())});
        }
        return list;
    };
    QCOMPARE(NotesKeptFile::mergeNewer(notes(stored), notes(kept)), notes(merged));
}

// The folder is made unwritable the way that holds for the user running the test; the panel says
// so, the notes typed meanwhile wait in a kept file, come back after a restart, and the message
// goes once a write succeeds again.
void tst_StoredData::unwritableSettingsAreShownAndLoseNoNote()
{
    StateFixture f;
    // The kept notes' fallback place is the user's state folder: this test's own.
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    const auto restoreState = qScopeGuard([&] { qputenv("XDG_STATE_HOME", oldState); });
    qputenv("XDG_STATE_HOME", QFile::encodeName(f.dir.file(QStringLiteral("state"))));
    const QString folder = f.dir.file(QStringLiteral("config"));
    const QString path = folder + QStringLiteral("/Wendlark.ini");
    QVERIFY(QDir().mkpath(folder));
    UnwritableFolder unwritable(folder);
    if (!unwritable.block())
        QSKIP("No way to make a folder unwritable for this user");

    const QString message =
        QStringLiteral(
            "Settings could not be saved: %1 is not writable. Notes are kept in %2 until they can be saved.")
            .arg(folder, NotesKeptFile::places(path).at(1));
    {
        f.settings = SettingsFile::open(path);
        auto state = f.make();
        ExpandedView panel(*state);
        panel.resize(450, 600);
        auto *line = panel.findChild<QLabel *>(QStringLiteral("settingsSaveProblem"));
        QVERIFY(line);
        NotesStore &notes = state->notesStore();
        notes.setDraftTitle(QStringLiteral("Groceries"));
        notes.setDraftContent(QStringLiteral("milk"));
        QTRY_COMPARE(line->text(), message);
        QVERIFY(!line->isHidden());
        QCOMPARE(line->textFormat(), Qt::PlainText);
        notes.startNewNoteDraft();
        notes.setDraftContent(QStringLiteral("an untitled thought"));
        // As the application quits.
        state->preferences().writeNow();
        QVERIFY(QFile::exists(NotesKeptFile::places(path).at(1)));
    }
    QVERIFY(unwritable.unblock());
    {
        f.settings = SettingsFile::open(path);
        auto state = f.make();
        ExpandedView panel(*state);
        auto *line = panel.findChild<QLabel *>(QStringLiteral("settingsSaveProblem"));
        NotesStore &notes = state->notesStore();
        const Note *groceries = noteTitled(notes.notes(), QStringLiteral("Groceries"));
        QVERIFY(groceries);
        QCOMPARE(groceries->content, u"milk"_qs);
        QCOMPARE(notes.draftContent(), u"an untitled thought"_qs);
        // Written into the settings, the kept file goes and nothing is shown.
        QTRY_VERIFY(!QFile::exists(NotesKeptFile::places(path).at(1)));
        QVERIFY(line->isHidden());
        const QSettings reader(path, QSettings::IniFormat);
        const auto stored = Note::decodeList(
            reader.value(QStringLiteral("Wendlark.NotesList")).toByteArray());
        QVERIFY(stored && noteTitled(*stored, QStringLiteral("Groceries")));

        // The same run: unwritable again, then writable again.
        QVERIFY(unwritable.block());
        notes.openNoteForEditing(groceries->id);
        notes.setDraftContent(QStringLiteral("milk, eggs"));
        QTRY_COMPARE(line->text(), message);
        QVERIFY(!line->isHidden());
        QVERIFY(unwritable.unblock());
        notes.setDraftContent(QStringLiteral("milk, eggs, bread"));
        QTRY_VERIFY(line->isHidden());
        QVERIFY(state->preferences().settingsSaveProblem().isEmpty());
        QVERIFY(!QFile::exists(NotesKeptFile::places(path).at(1)));
    }
}

QTEST_MAIN(tst_StoredData)
#include "tst_StoredData.moc"
