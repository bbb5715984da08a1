/*
 * Drives LarkState through StateFixture. The fixture holds screens, a clock and a settings store
 * that f.store writes and f.stored reads. Its make() builds a new state from whatever is stored,
 * so two calls on one fixture act as a restart. Tests set screens or stored records before make(),
 * then check the panel, preferences and tab list, and what reached the settings file. The settings
 * record is JSON that SettingsSnapshot decodes, and session snapshots are a JSON array. Snapshots
 * are compared after withoutSizes strips the fields that vary between machines and runs.
 */
#include "access/PhoneAccess.h"
#include "models/SettingsSnapshot.h"
#include "models/TerminalSession.h"
#include "panel/ExpandedView.h"
#include "platform/SystemMonospaceFont.h"
#include "StateFixture.h"
#include "terminal/TerminalEngine.h"

#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace wendlark;
using namespace wendlark::test;

// Registering these types lets ScreenRect and ScreenLayout serve as columns in data-driven tests.
Q_DECLARE_METATYPE(wendlark::ScreenRect)
Q_DECLARE_METATYPE(wendlark::ScreenLayout)

// The central state without a daemon: start-up, settings, panel operations and the session list.
class tst_LarkState : public QObject {
    Q_OBJECT

private slots:
    void firstStartDefaults();
    void startUpGeometry_data();
    void startUpGeometry();
    void noScreen();
    void relayKeysAtStartUp();
    void restoreSettings_data();
    void restoreSettings();
    void unreadableSettingsAreKeptAside();
    void fontNameIsTheSystemsUnlessOneIsStored_data();
    void fontNameIsTheSystemsUnlessOneIsStored();
    void storedFontSize_data();
    void storedFontSize();
    void zoom_data();
    void zoom();
    void toggleAppearanceSavesAndReachesEveryTab();
    void fontAndAppearanceSettersReachEveryTab();
    void accentFallback();
    void panelWritesNotifyOnlyOnChange_data();
    void panelWritesNotifyOnlyOnChange();
    void expandAndCollapse();
    void toggleMaxMin_data();
    void toggleMaxMin();
    void tabLayoutObserver_data();
    void tabLayoutObserver();
    void popoverDebounce();
    void openHelpTab();
    void closeAndActiveNeighbour_data();
    void closeAndActiveNeighbour();
    void closingTheOnlyTabAndNumbers();
    void switchLeavesNotesAndHelp();
    void reorder_data();
    void reorder();
    void newTabStartsAtThePanelsTerminalSize_data();
    void newTabStartsAtThePanelsTerminalSize();
    void snapshotsRestoreAndSave();
    void unreadableSnapshotsRestoreNothing();
    void everyChangeIsOnDiskWithoutAQuit_data();
    void everyChangeIsOnDiskWithoutAQuit();
};

namespace {

// An installed fixed-pitch family other than `current`, or none.
QString s_anyOtherMonospaceFamily(const QString &current)
{
    // Returns the first fixed-pitch family in Qt's listing order. It returns an empty string when
    // `current` is the only one, and callers use that to skip their check.
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        if (family != current && QFontDatabase::isFixedPitch(family))
            return family;
    }
    return {};
}

// The own name of an installed family that Qt lists only as "Family [foundry]", since more than
// one foundry installs it; or none.
QString s_familyListedByFoundry()
{
    for (const QString &family : QFontDatabase::families()) {
        // Requiring bracket > 0 means there must be a name before " [", so an entry that begins
        // with the bracket is passed over.
        const qsizetype bracket = family.indexOf(QLatin1String(" ["));
        if (bracket > 0)
            return family.left(bracket);
    }
    return {};
}

// Stored tabs without their sizes, which follow the machine's fonts.
QByteArray withoutSizes(const QByteArray &json)
{
    // Text that is not a JSON array yields an empty array here, so the result is then "[]".
    QJsonArray tabs = QJsonDocument::fromJson(json).array();
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        QJsonObject tab = tabs.at(i).toObject();
        tab.remove(QStringLiteral("columns"));
        tab.remove(QStringLiteral("rows"));
        // A new id every run: the tests that look at ids do so on their own.
        tab.remove(QStringLiteral("id"));
        // QJsonArray hands out copies, so the edited object must be written back into the array.
        tabs.replace(i, tab);
    }
    return QJsonDocument(tabs).toJson(QJsonDocument::Compact);
}

// The stored tabs as a fresh reader of the settings file finds them: what a crash leaves.
QByteArray snapshotsOnDisk(const StateFixture &f)
{
    QSettings disk(f.dir.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
    return withoutSizes(disk.value(QStringLiteral("Wendlark.sessionSnapshots")).toByteArray());
}

QStringList titles(const LarkState &state)
{
    QStringList list;
    // Titles come back in tab order, which the tests compare as a list.
    for (const TerminalSession *s : state.tabs().sessions())
        list.append(s->title());
    return list;
}

} // namespace

// With nothing stored and the fixture's default screens, the first start should produce each of
// these defaults.
void tst_LarkState::firstStartDefaults()
{
    StateFixture f;
    auto state = f.make();
    QCOMPARE(state->panel().dockedEdge(), ScreenEdge::left);
    // By the maxY - 176 rule that startUpGeometry checks, 699 means the default frame tops out at
    // 875. That same frame puts a 600-high panel at y 875 - 600 = 275.
    QCOMPARE(state->panel().pillEdgeOffset(), 699.0);
    QCOMPARE(state->panel().pillCorner(), PillCorner::topLeading);
    QCOMPARE(state->panel().expandedSize(), QSizeF(450, 600));
    QCOMPARE(state->panel().panelPosition(), QPointF(0, 275));
    QCOMPARE(state->preferences().appearance(), Appearance::dark);
    QCOMPARE(state->preferences().tabLayout(), TabLayout::leftSidebar);
    QCOMPARE(state->preferences().accentHex(), QStringLiteral("#35d07f"));
    // The font name is resolved from the system's monospace family, because nothing was stored.
    QCOMPARE(state->preferences().fontName(), systemMonospaceFamily());
    QCOMPARE(state->preferences().fontSize(), 13.0);
    QCOMPARE(titles(*state), QStringList{"Terminal 1"});
    QCOMPARE(state->tabs().activeSession(), state->tabs().sessions().first());
    QVERIFY(!state->panel().isExpanded());
    QCOMPARE(state->panel().transitionPhase(), TransitionPhase::collapsed);
    // The first start stores its defaults with the font name it resolved, for the starts after it.
    const auto stored = SettingsSnapshot::decode(f.stored("Wendlark.Settings"));
    QVERIFY(stored);
    QCOMPARE(stored->fontName, std::optional<QString>(systemMonospaceFamily()));
    QCOMPARE(stored->fontSize, std::optional<double>(13));
    QCOMPARE(stored->accentHex, std::optional<QString>("#35d07f"));
    QCOMPARE(stored->appearance, std::optional<Appearance>(Appearance::dark));
}

// In every row the position's y is the frame's maxY less the panel height: 200 - 600 = -400, 875 -
// 300 = 575, 1080 - 1040 = 40, and 800 - 600 = 200.
void tst_LarkState::startUpGeometry_data()
{
    QTest::addColumn<ScreenRect>("visible");
    QTest::addColumn<QByteArray>("storedSettings");
    QTest::addColumn<PillCorner>("corner");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("position");
    // A frame only 200 high still gets the full 600-high panel, which starts below the frame, and
    // the pill moves to the bottom corner.
    QTest::newRow("low frame") << ScreenRect(0, 0, 1440, 200) << QByteArray()
                               << PillCorner::bottomLeading << QSizeF(450, 600) << QPointF(0, -400);
    // The stored 2000 by 100 comes back as 1000 by 300: the width is clamped down and the height
    // is clamped up.
    QTest::newRow("stored size clamped")
        << ScreenRect(0, 0, 1440, 875) << QByteArray(R"({"expandedSize":[2000,100]})")
        << PillCorner::topLeading << QSizeF(1000, 300) << QPointF(0, 575);
    QTest::newRow("stored height taller than the screen: the screen's height")
        << ScreenRect(0, 40, 1920, 1040) << QByteArray(R"({"expandedSize":[820,1100]})")
        << PillCorner::topLeading << QSizeF(820, 1040) << QPointF(0, 40);
    // The x position follows the second screen's own origin of 1440.
    QTest::newRow("second screen origin")
        << ScreenRect(1440, 100, 1000, 700) << QByteArray() << PillCorner::topLeading << QSizeF(450, 600)
        << QPointF(1440, 200);
}

void tst_LarkState::startUpGeometry()
{
    QFETCH(ScreenRect, visible);
    QFETCH(QByteArray, storedSettings);
    StateFixture f;
    // Screens must be set before make(), because start-up reads them.
    f.screens = StateFixture::layoutWithVisibleFrame(visible);
    if (!storedSettings.isEmpty())
        f.store("Wendlark.Settings", storedSettings);
    auto state = f.make();
    QTEST(state->panel().pillCorner(), "corner");
    QTEST(state->panel().expandedSize(), "size");
    QTEST(state->panel().panelPosition(), "position");
    // For example, a frame reaching y 875 gives 875 - 176 = 699.
    QCOMPARE(state->panel().pillEdgeOffset(), visible.maxY() - 176);
}

// With no screen at all, start-up makes no tab, places the panel at the origin docked to the top,
// and ignores the stored record.
void tst_LarkState::noScreen()
{
    StateFixture f;
    f.screens = ScreenLayout();
    f.settings->setValue("Wendlark.relayEnabled", false);
    f.settings->setValue("Wendlark.tunnelURL", "https://kept.example");
    f.store("Wendlark.Settings", R"({"appearance":"light"})");
    auto state = f.make();
    QVERIFY(state->tabs().sessions().isEmpty());
    QCOMPARE(state->panel().panelPosition(), QPointF(0, 0));
    QCOMPARE(state->panel().dockedEdge(), ScreenEdge::top);
    // The stored light appearance is not applied when there is no screen.
    QCOMPARE(state->preferences().appearance(), Appearance::dark);
    // Unlike the first start in relayKeysAtStartUp, the stored tunnel URL survives here.
    QCOMPARE(f.settings->value("Wendlark.tunnelURL").toString(), QStringLiteral("https://kept.example"));
}

void tst_LarkState::relayKeysAtStartUp()
{
    StateFixture f;
    f.settings->setValue("Wendlark.tunnelURL", "https://t.example");
    f.settings->setValue("Wendlark.relayServerURL", "wss://relay.example");
    {
        // The braces scope this state so it is destroyed before the second start on the same
        // fixture.
        auto state = f.make();
        // With relay not enabled, the tunnel URL is dropped from both the state and the stored
        // settings, while the relay server URL is kept.
        QCOMPARE(state->phoneAccess().tunnelURL(), QString());
        QCOMPARE(f.settings->value("Wendlark.tunnelURL").toString(), QString());
        QCOMPARE(state->phoneAccess().relayServerURL(), QStringLiteral("wss://relay.example"));
        QCOMPARE(state->phoneAccess().relayStatus(), RelayStatus::disconnected());
    }
    // The URL is stored again because the first start erased it.
    f.settings->setValue("Wendlark.tunnelURL", "https://t.example");
    f.settings->setValue("Wendlark.relayEnabled", true);
    auto state = f.make();
    QCOMPARE(state->phoneAccess().tunnelURL(), QStringLiteral("https://t.example"));
    QVERIFY(state->phoneAccess().relayEnabled());
}

void tst_LarkState::restoreSettings_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("legacyFont");
    QTest::addColumn<Appearance>("appearance");
    QTest::addColumn<TabLayout>("layout");
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("accent");
    // A stored size of 50 is above the range and comes back clamped to 28.
    QTest::newRow("light and 50") << QByteArray(R"({"appearance":"light","fontSize":50})") << QString()
                                  << Appearance::light << TabLayout::leftSidebar << 28.0
                                  << systemMonospaceFamily() << "#35d07f";
    // The record already names a font, so the legacy key's value is ignored.
    QTest::newRow("all six") << QByteArray(
        R"({"appearance":"dark","tabLayout":"topBar","accentHex":"#112233","fontSize":15,"fontName":"DejaVu Sans Mono","expandedSize":[700,500]})")
                             << "Ignored" << Appearance::dark << TabLayout::topBar << 15.0
                             << "DejaVu Sans Mono"
                             << "#112233";
    // The record has no font name, so the legacy key supplies it.
    QTest::newRow("legacy font name fills in")
        << QByteArray(R"({"fontSize":11})") << "Legacy Mono" << Appearance::dark
        << TabLayout::leftSidebar << 11.0 << "Legacy Mono"
        << "#35d07f";
    // A docked edge of "middle" makes the whole record unreadable. The defaults apply, but the
    // legacy font name is still read.
    QTest::newRow("unreadable: only the legacy font")
        << QByteArray(R"({"appearance":"light","dockedEdge":"middle"})") << "Legacy Mono"
        << Appearance::dark << TabLayout::leftSidebar << 13.0 << "Legacy Mono"
        << "#35d07f";
    // The record carries both dockedEdge and pillEdgeOffset, so the panel should dock to the
    // right.
    QTest::newRow("position and edge are restored, the record's pin is not")
        << QByteArray(
               R"({"panelPosition":[5,5],"pillEdgeOffset":3,"dockedEdge":"right","isPinned":true})")
        << QString() << Appearance::dark << TabLayout::leftSidebar << 13.0 << systemMonospaceFamily()
        << "#35d07f";
}

void tst_LarkState::restoreSettings()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, legacyFont);
    StateFixture f;
    f.store("Wendlark.Settings", stored);
    // The legacy key is written only in rows that give a value for it.
    if (!legacyFont.isEmpty())
        f.settings->setValue("Wendlark.fontName", legacyFont);
    auto state = f.make();
    QTEST(state->preferences().appearance(), "appearance");
    QTEST(state->preferences().tabLayout(), "layout");
    QTEST(state->preferences().fontSize(), "fontSize");
    QTEST(state->preferences().fontName(), "fontName");
    QTEST(state->preferences().accentHex(), "accent");
    const auto record = SettingsSnapshot::decode(stored);
    // An edge is expected from the record only when it decodes and holds both dockedEdge and
    // pillEdgeOffset; otherwise the default left edge applies.
    const bool docked = record && record->dockedEdge && record->pillEdgeOffset;
    QCOMPARE(state->panel().dockedEdge(), docked ? *record->dockedEdge : ScreenEdge::left);
    // The pin has a key of its own; the record's, from older builds, is ignored.
    QVERIFY(!state->panel().isPinned());
    // The legacy key is only ever read.
    QCOMPARE(f.settings->value("Wendlark.fontName").toString(), legacyFont);
}

void tst_LarkState::unreadableSettingsAreKeptAside()
{
    StateFixture f;
    // "blue" is not an appearance, so the whole record fails to decode.
    const QByteArray unreadable = R"({"appearance":"blue","fontSize":20})";
    f.store("Wendlark.Settings", unreadable);
    auto state = f.make();
    // The unreadable text is kept under a key of its own, and the defaults apply in its place.
    QCOMPARE(f.stored("Wendlark.Settings.unreadable"), unreadable);
    QCOMPARE(state->preferences().fontSize(), 13.0);
    // A readable record survives a restart whole: restoring never saves defaults over it.
    StateFixture g;
    const QByteArray good =
        R"({"appearance":"light","tabLayout":"topBar","accentHex":"#abcdef","fontSize":17,"fontName":"X","expandedSize":[600,400]})";
    g.store("Wendlark.Settings", good);
    // make()'s result is dropped, so the state lives only for this statement, and the record is
    // checked after both its start and its end.
    g.make();
    // Comparing parsed objects ignores key order and spacing.
    QCOMPARE(QJsonDocument::fromJson(g.stored("Wendlark.Settings")).object(),
             QJsonDocument::fromJson(good).object());
}

void tst_LarkState::fontNameIsTheSystemsUnlessOneIsStored_data()
{
    QTest::addColumn<QByteArray>("record"); // "Wendlark.Settings", none when empty
    QTest::addColumn<QString>("legacyFont"); // "Wendlark.fontName", none when empty
    QTest::addColumn<QString>("fontName"); // none: the system's monospace family
    const QString system;
    QTest::newRow("first start") << QByteArray() << QString() << system;
    QTest::newRow("a record without a name")
        << QByteArray(R"({"appearance":"light","fontSize":15})") << QString() << system;
    // "SF Mono" is treated like having no name at all, so the system family is resolved.
    QTest::newRow("the former default")
        << QByteArray(R"({"fontSize":15,"fontName":"SF Mono"})") << QString() << system;
    QTest::newRow("the former default under the older key") << QByteArray() << "SF Mono" << system;
    // An empty name also counts as no name.
    QTest::newRow("a blank name") << QByteArray(R"({"fontName":""})") << QString() << system;
    QTest::newRow("another family") << QByteArray(R"({"fontSize":15,"fontName":"DejaVu Serif"})")
                                    << QString() << "DejaVu Serif";
    // The row is added only where such a family is installed on this machine.
    const QString byFoundry = s_familyListedByFoundry();
    if (!byFoundry.isEmpty()) {
        QTest::newRow("a family Qt lists by its foundries")
            << QJsonDocument(QJsonObject{{"fontName", byFoundry}}).toJson(QJsonDocument::Compact)
            << QString() << byFoundry;
    }
    QTest::newRow("a family not installed")
        << QByteArray(R"({"fontName":"Not Installed Mono"})") << QString() << "Not Installed Mono";
    // The record holds only the former default, so the name under the older key wins.
    QTest::newRow("the former default before a name under the older key")
        << QByteArray(R"({"fontName":"SF Mono"})") << "Legacy Mono"
        << "Legacy Mono";
}

// The default font is the system's monospace family, resolved on the start that finds no name and
// stored with the other settings; a stored name stays as it is, wherever the font comes from.
void tst_LarkState::fontNameIsTheSystemsUnlessOneIsStored()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, legacyFont);
    QFETCH(QString, fontName);
    // An empty expected name stands for the system family, which this start must resolve and
    // store.
    const bool resolved = fontName.isEmpty();
    const QString expected = resolved ? systemMonospaceFamily() : fontName;
    StateFixture f;
    if (!record.isEmpty())
        f.store("Wendlark.Settings", record);
    if (!legacyFont.isEmpty())
        f.settings->setValue("Wendlark.fontName", legacyFont);

    // The second start reads what the first one stored, so the name must be the same both times.
    for (int start = 0; start < 2; ++start) {
        auto state = f.make();
        QCOMPARE(state->preferences().fontName(), expected);
        // Tabs draw in the stored name's family where it is installed; the system's always is.
        const QString tabFamily = state->tabs().sessions().first()->font().family();
        // A stored family that is not installed falls back to some installed family; the test pins
        // only that the fallback exists.
        if (resolved || QFontDatabase::hasFamily(expected))
            QCOMPARE(tabFamily, expected);
        else
            QVERIFY(tabFamily != expected && QFontDatabase::hasFamily(tabFamily));
    }
    // On disk as a fresh reader finds it: the resolved name beside everything else the record held.
    QSettings disk(f.dir.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QJsonObject onDisk =
        QJsonDocument::fromJson(disk.value(QStringLiteral("Wendlark.Settings")).toByteArray()).object();
    // The expected record is the stored one with fontName set. An empty record parses to an empty
    // object, which leaves only fontName.
    QJsonObject expectedRecord = QJsonDocument::fromJson(record).object();
    expectedRecord.insert(QStringLiteral("fontName"), expected);
    // Only the expected keys are compared, so the record on disk may hold more, such as defaults
    // the start added.
    for (auto it = expectedRecord.constBegin(); it != expectedRecord.constEnd(); ++it)
        QCOMPARE(onDisk.value(it.key()), it.value());
    // The older key is only ever read.
    QCOMPARE(disk.value(QStringLiteral("Wendlark.fontName")).toString(), legacyFont);
}

void tst_LarkState::storedFontSize_data()
{
    QTest::addColumn<QByteArray>("stored"); // the JSON text of "fontSize"
    QTest::addColumn<double>("size");
    QTest::addColumn<bool>("keptAside");
    QTest::addColumn<Appearance>("appearance"); // stored as light beside it
    const auto light = Appearance::light;
    const auto dark = Appearance::dark;
    // A positive size, however small, is clamped to the range 9 to 28. Zero and negative sizes are
    // unusable instead.
    QTest::newRow("1e-300: clamped up") << QByteArray("1e-300") << 9.0 << false << light;
    QTest::newRow("100000: clamped down") << QByteArray("100000") << 28.0 << false << light;
    QTest::newRow("12.5") << QByteArray("12.5") << 12.5 << false << light;
    QTest::newRow("9, the least") << QByteArray("9") << 9.0 << false << light;
    QTest::newRow("28, the most") << QByteArray("28") << 28.0 << false << light;
    // Unusable: the default, the record kept aside, the rest of it still applied.
    QTest::newRow("0") << QByteArray("0") << 13.0 << true << light;
    QTest::newRow("-3") << QByteArray("-3") << 13.0 << true << light;
    // Not JSON (a number too large for a double is not), or of the wrong type: the whole record
    // is unreadable.
    QTest::newRow("1e999") << QByteArray("1e999") << 13.0 << true << dark;
    QTest::newRow("NaN") << QByteArray("NaN") << 13.0 << true << dark;
    QTest::newRow("text NaN") << QByteArray(R"("NaN")") << 13.0 << true << dark;
    QTest::newRow("abc") << QByteArray(R"("abc")") << 13.0 << true << dark;
}

void tst_LarkState::storedFontSize()
{
    QFETCH(QByteArray, stored);
    QFETCH(double, size);
    QFETCH(bool, keptAside);
    StateFixture f;
    // For example, "12.5" gives {"appearance":"light","fontSize":12.5}.
    const QByteArray record = R"({"appearance":"light","fontSize":)" + stored + "}";
    f.store("Wendlark.Settings", record);
    auto state = f.make();
    QCOMPARE(state->preferences().fontSize(), size);
    QTEST(state->preferences().appearance(), "appearance");
    // An empty expected value means nothing was kept aside.
    QCOMPARE(f.stored("Wendlark.Settings.unreadable"), keptAside ? record : QByteArray());
    // What the terminal shows and, after the next save, what the next start reads.
    QCOMPARE(state->tabs().sessions().first()->font().pixelSize(), int(std::lround(size)));
    // An explicit save, so the stored value is the clamped or default size rather than what was
    // read.
    state->saveSettings();
    QCOMPARE(
        QJsonDocument::fromJson(f.stored("Wendlark.Settings")).object().value("fontSize").toDouble(),
        size);
}

// Each zoom step moves the size by 2 within 9 to 28. For example, 13 in gives 15, 27 in gives 29
// clamped to 28, and 50 out is first restored as 28 and then gives 26.
void tst_LarkState::zoom_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<bool>("in");
    QTest::addColumn<double>("result");
    // A stored size outside the zoom range is restored clamped into it.
    QTest::newRow("in from 50") << 50.0 << true << 28.0;
    QTest::newRow("out from 50") << 50.0 << false << 26.0;
    // 5 is restored as 9, and zooming out cannot go below that.
    QTest::newRow("out from 5") << 5.0 << false << 9.0;
    QTest::newRow("in at 27") << 27.0 << true << 28.0;
    QTest::newRow("in at 28") << 28.0 << true << 28.0;
    QTest::newRow("out at 10") << 10.0 << false << 9.0;
    QTest::newRow("in at 13") << 13.0 << true << 15.0;
}

void tst_LarkState::zoom()
{
    QFETCH(double, start);
    QFETCH(bool, in);
    QFETCH(double, result);
    StateFixture f;
    // arg writes the number as text, so 50.0 becomes {"fontSize":50}.
    f.store("Wendlark.Settings", QStringLiteral(R"({"fontSize":%1})").arg(start).toUtf8());
    auto state = f.make();
    // Removing the record first shows that the zoom itself wrote a new one.
    f.settings->remove("Wendlark.Settings");
    in ? state->preferences().zoomIn() : state->preferences().zoomOut();
    QCOMPARE(state->preferences().fontSize(), result);
    // Saved even when the value stayed, and every tab got the font.
    QCOMPARE(
        QJsonDocument::fromJson(f.stored("Wendlark.Settings")).object().value("fontSize").toDouble(),
        result);
    // Every result here is a whole number, so int() loses nothing.
    QCOMPARE(state->tabs().sessions().first()->font().pixelSize(), int(result));
}

void tst_LarkState::toggleAppearanceSavesAndReachesEveryTab()
{
    StateFixture f;
    auto state = f.make();
    // A second tab makes "every tab" cover more than one.
    state->tabs().createSession();
    QSignalSpy spy(&state->preferences(), &PreferencesStore::appearanceChanged);
    state->preferences().toggleAppearance();
    QCOMPARE(
        QJsonDocument::fromJson(f.stored("Wendlark.Settings")).object().value("appearance").toString(),
        QStringLiteral("light"));
    for (const TerminalSession *s : state->tabs().sessions())
        QCOMPARE(s->currentAppearance(), Appearance::light);
    state->preferences().toggleAppearance();
    // Two toggles notify twice, one signal each.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(
        QJsonDocument::fromJson(f.stored("Wendlark.Settings")).object().value("appearance").toString(),
        QStringLiteral("dark"));
    for (const TerminalSession *s : state->tabs().sessions())
        QCOMPARE(s->currentAppearance(), Appearance::dark);
}

// Whoever changes the font or the appearance, every open tab shows it: no caller has to follow up.
void tst_LarkState::fontAndAppearanceSettersReachEveryTab()
{
    StateFixture f;
    auto state = f.make();
    state->tabs().createSession();
    state->tabs().createSession();
    state->preferences().setAppearance(Appearance::light);
    state->preferences().setFontSize(21);
    for (const TerminalSession *s : state->tabs().sessions()) {
        QCOMPARE(s->currentAppearance(), Appearance::light);
        QCOMPARE(s->font().pixelSize(), 21);
    }
    const QString family = s_anyOtherMonospaceFamily(state->tabs().sessions().first()->font().family());
    if (!family.isEmpty()) {
        state->preferences().setFontName(family);
        for (const TerminalSession *s : state->tabs().sessions())
            QCOMPARE(s->font().family(), family);
    }
}

void tst_LarkState::accentFallback()
{
    StateFixture f;
    auto state = f.make();
    // "blue" is not a usable colour, so the colour and the theme both fall back to the default
    // accent.
    state->preferences().setAccentHex(QStringLiteral("blue"));
    QCOMPARE(state->preferences().accentColor(), LarkTheme::defaultAccent());
    QCOMPARE(state->preferences().theme().accent(),
             LarkTheme(Appearance::dark, LarkTheme::defaultAccent()).accent());
    // The text is still stored exactly as given.
    QCOMPARE(
        QJsonDocument::fromJson(f.stored("Wendlark.Settings")).object().value("accentHex").toString(),
        QStringLiteral("blue"));
    state->preferences().setAccentHex(QStringLiteral("#ff0000"));
    QCOMPARE(state->preferences().accentColor(), QColor(255, 0, 0));
}

void tst_LarkState::panelWritesNotifyOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    // One row per property that PanelStore declares itself. propertyOffset skips the properties
    // inherited from QObject, such as objectName.
    const QMetaObject &meta = PanelStore::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        QTest::newRow(meta.property(i).name()) << QByteArray(meta.property(i).name());
}

// A write of the value a property has wakes nobody; a write of another notifies once.
void tst_LarkState::panelWritesNotifyOnlyOnChange()
{
    QFETCH(QByteArray, property);
    StateFixture f;
    auto state = f.make();
    PanelStore &panel = state->panel();
    const QMetaProperty meta = panel.metaObject()->property(
        panel.metaObject()->indexOfProperty(property));
    QVERIFY(meta.isWritable() && meta.hasNotifySignal());
    QSignalSpy changed(&panel, meta.notifySignal());
    const QVariant value = meta.read(&panel);
    // Writing back the value just read must succeed without any signal.
    QVERIFY(meta.write(&panel, value));
    QCOMPARE(changed.count(), 0);

    QVariant other;
    if (value.metaType().flags() & QMetaType::IsEnumeration) {
        // Every enumeration here has at least two values, numbered from 0.
        const int another = (value.toInt() + 1) % 2;
        // Builds a variant of the property's own enumeration type from the int, so the write
        // matches the property's type.
        other = QVariant(value.metaType(), &another);
    } else if (value.typeId() == QMetaType::Bool)
        other = !value.toBool();
    else if (value.typeId() == QMetaType::Double)
        other = value.toDouble() + 1;
    else if (value.typeId() == QMetaType::QPointF)
        other = value.toPointF() + QPointF(1, 1);
    else if (value.typeId() == QMetaType::QSizeF)
        other = value.toSizeF() + QSizeF(1, 1);
    else if (value.typeId() == QMetaType::QString)
        other = value.toString() + QStringLiteral("x");
    // A property type not handled above fails here and reports its type name.
    QVERIFY2(other.isValid(), value.typeName());
    QVERIFY(meta.write(&panel, other));
    QCOMPARE(changed.count(), 1);
    // The new value must actually have been taken, not merely signalled.
    QVERIFY(meta.read(&panel) != value);
}

void tst_LarkState::expandAndCollapse()
{
    StateFixture f;
    auto state = f.make();
    // The new tab becomes active, which is the tab that expanding then shows.
    TerminalSession *shown = state->tabs().createSession();
    state->expand();
    QVERIFY(state->panel().isExpanded());
    QCOMPARE(state->tabs().activeSession(), shown);
    // Expanding acknowledges the active tab's attention state.
    QVERIFY(shown->attnAcknowledged());
    state->panel().togglePin();
    QVERIFY(state->panel().isPinned());
    state->panel().collapse();
    // Collapsing clears the pin as well as the expansion.
    QVERIFY(!state->panel().isPinned());
    QVERIFY(!state->panel().isExpanded());
    QCOMPARE(state->tabs().activeSession(), shown);
}

void tst_LarkState::toggleMaxMin_data()
{
    QTest::addColumn<ScreenLayout>("screens");
    QTest::addColumn<QSizeF>("first");
    QTest::newRow("1440x875") << StateFixture::layoutWithVisibleFrame(ScreenRect(0, 0, 1440, 875))
                              << QSizeF(1000, 875);
    QTest::newRow("800x250") << StateFixture::layoutWithVisibleFrame(ScreenRect(0, 0, 800, 250))
                             << QSizeF(800, 250);
    // With no screen the maximised size is 1000 by 1100, the same as the largest size used
    // elsewhere.
    QTest::newRow("no screen") << ScreenLayout() << QSizeF(1000, 1100);
}

void tst_LarkState::toggleMaxMin()
{
    QFETCH(ScreenLayout, screens);
    QFETCH(QSizeF, first);
    StateFixture f;
    auto state = f.make();
    // Screens are swapped in after make(), so start-up used the default layout and only the
    // toggles see this one.
    f.screens = screens;
    // The top-left corner, where the window buttons are, stays through both.
    const auto topLeft = [&state] {
        // The start-up positions put y at maxY less the height, so adding the height gives the
        // panel's top edge.
        return state->panel().panelPosition() + QPointF(0, state->panel().expandedSize().height());
    };
    const QPointF corner = topLeft();
    state->panel().toggleMaxMin();
    QVERIFY(state->panel().isMaximized());
    QCOMPARE(state->panel().expandedSize(), first);
    QCOMPARE(topLeft(), corner);
    state->panel().toggleMaxMin();
    QVERIFY(!state->panel().isMaximized());
    // Restoring goes to 520 by 300, not back to the 450 by 600 the panel had before maximising.
    QCOMPARE(state->panel().expandedSize(), QSizeF(520, 300));
    QCOMPARE(topLeft(), corner);
}

void tst_LarkState::tabLayoutObserver_data()
{
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<TabLayout>("from");
    QTest::addColumn<TabLayout>("to");
    QTest::addColumn<QSizeF>("size");
    // The expected sizes come from the shown rows: sidebar to top bar while expanded turns 900
    // into 720 wide, the reverse gives 820, and a collapsed panel or an unchanged layout keeps
    // 900.
    QTest::newRow("to top bar while expanded")
        << true << TabLayout::leftSidebar << TabLayout::topBar << QSizeF(720, 700);
    QTest::newRow("to sidebar while expanded")
        << true << TabLayout::topBar << TabLayout::leftSidebar << QSizeF(820, 700);
    QTest::newRow("while collapsed")
        << false << TabLayout::leftSidebar << TabLayout::topBar << QSizeF(900, 700);
    QTest::newRow("same value") << true << TabLayout::leftSidebar << TabLayout::leftSidebar
                                << QSizeF(900, 700);
}

void tst_LarkState::tabLayoutObserver()
{
    QFETCH(bool, expanded);
    QFETCH(TabLayout, from);
    QFETCH(TabLayout, to);
    StateFixture f;
    auto state = f.make();
    // The first layout is set while still collapsed, so the width set next is the starting point.
    state->setTabLayout(from);
    state->panel().setExpandedSize(QSizeF(900, 700));
    state->panel().setIsExpanded(expanded);
    // Removing the record first shows whether the layout change alone writes one.
    f.settings->remove("Wendlark.Settings");
    state->setTabLayout(to);
    QTEST(state->panel().expandedSize(), "size");
    // A new layout is stored at once, with the size it brings; the same one writes nothing.
    if (from == to) {
        QVERIFY(!f.settings->contains("Wendlark.Settings"));
    } else {
        auto stored = SettingsSnapshot::decode(f.stored("Wendlark.Settings"));
        QVERIFY(stored);
        QCOMPARE(stored->tabLayout, std::optional<TabLayout>(to));
        QCOMPARE(stored->expandedSize, std::optional<QSizeF>(state->panel().expandedSize()));
    }
}

void tst_LarkState::popoverDebounce()
{
    StateFixture f;
    auto state = f.make();
    // A popover that was never dismissed can always be toggled.
    QVERIFY(state->panel().canTogglePopover("settings"));
    state->panel().notePopoverDismissed("settings");
    f.clock += 50;
    // 50 on the fixture clock after its dismissal, the same popover is still blocked.
    QVERIFY(!state->panel().canTogglePopover("settings"));
    QVERIFY(state->panel().canTogglePopover("about"));
    // A dismissal of a named popover does not block the unnamed one.
    QVERIFY(state->panel().canTogglePopover());
    f.clock += 50;
    // After 100 the block has lapsed.
    QVERIFY(state->panel().canTogglePopover("settings"));
    // Dismissing with no name blocks toggling with no name in the same way.
    state->panel().notePopoverDismissed();
    QVERIFY(!state->panel().canTogglePopover());
}

void tst_LarkState::openHelpTab()
{
    StateFixture f;
    auto state = f.make();
    state->panel().setShowCommandHelp(true);
    state->tabs().openNotesTab();
    // Opening help replaces the notes tab in front and hides the command help.
    state->tabs().openHelpTab();
    QVERIFY(state->tabs().helpTabActive());
    QVERIFY(!state->tabs().notesTabActive());
    QVERIFY(!state->panel().showCommandHelp());
    state->tabs().closeHelpTab();
    QVERIFY(!state->tabs().helpTabActive());
}

void tst_LarkState::closeAndActiveNeighbour_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("closed");
    QTest::addColumn<QString>("expectedActive");
    // The three tabs are Terminal 1 to 3 at indices 0 to 2. Closing the active middle tab
    // activates the one after it, closing the active last tab activates the one before it, and
    // closing an inactive tab leaves the active one in place.
    QTest::newRow("close active middle") << 1 << 1 << "Terminal 3";
    QTest::newRow("close active last") << 2 << 2 << "Terminal 2";
    QTest::newRow("close another") << 1 << 0 << "Terminal 2";
}

void tst_LarkState::closeAndActiveNeighbour()
{
    QFETCH(int, active);
    QFETCH(int, closed);
    StateFixture f;
    auto state = f.make();
    state->tabs().createSession();
    state->tabs().createSession();
    // A copy taken before closing, so the indices refer to the original order.
    const auto tabs = state->tabs().sessions();
    state->tabs().switchToSession(tabs.at(active)->id());
    state->tabs().closeSession(tabs.at(closed)->id());
    QCOMPARE(state->tabs().sessions().size(), 2);
    QTEST(state->tabs().activeSession()->title(), "expectedActive");
    // An id that names no tab changes nothing.
    state->tabs().closeSession(QUuid::createUuid());
    QCOMPARE(state->tabs().sessions().size(), 2);
}

void tst_LarkState::closingTheOnlyTabAndNumbers()
{
    StateFixture f;
    auto state = f.make();
    state->tabs().createSession();
    // Closes Terminal 2. The next tab is still numbered 3, because numbers are not reused.
    state->tabs().closeSession(state->tabs().sessions().at(1)->id());
    QCOMPARE(state->tabs().createSession()->title(), QStringLiteral("Terminal 3"));
    state->tabs().closeSession(state->tabs().sessions().at(1)->id());
    // Closing Terminal 1, the last tab left, makes a fresh tab that continues the count as
    // Terminal 4.
    state->tabs().closeSession(state->tabs().sessions().at(0)->id());
    QCOMPARE(titles(*state), QStringList{"Terminal 4"});
    QCOMPARE(state->tabs().activeSession(), state->tabs().sessions().first());
}

void tst_LarkState::switchLeavesNotesAndHelp()
{
    StateFixture f;
    auto state = f.make();
    TerminalSession *tab = state->tabs().sessions().first();
    state->tabs().openNotesTab();
    state->tabs().openHelpTab();
    state->tabs().switchToSession(tab->id());
    QVERIFY(!state->tabs().notesTabActive() && !state->tabs().helpTabActive());
    // Switching to a tab acknowledges its attention state.
    QVERIFY(tab->attnAcknowledged());
    // An id that names no tab selects nothing: the tab stays in front.
    state->tabs().switchToSession(QUuid::createUuid());
    QCOMPARE(state->tabs().activeSession(), tab);
    QCOMPARE(state->tabs().selected(), SelectedContent::terminal(tab->id()));
}

void tst_LarkState::reorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("order");
    // Four tabs, Terminal 1 to 4. Moving index 0 onto index 2 puts tab 1 where tab 3 was, giving
    // 2, 3, 1, 4.
    QTest::newRow("A on C") << 0 << 2 << "2314";
    QTest::newRow("D on B") << 3 << 1 << "1423";
    QTest::newRow("on itself") << 2 << 2 << "1234";
}

void tst_LarkState::reorder()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, order);
    StateFixture f;
    auto state = f.make();
    for (int i = 0; i < 3; ++i)
        state->tabs().createSession();
    const auto tabs = state->tabs().sessions();
    // Spies on sessionsChanged to count how many times the reorder notifies.
    QSignalSpy spy(&state.get()->tabs(), &TabList::sessionsChanged);
    state->tabs().reorderSessions(tabs.at(from)->id(), tabs.at(to)->id());
    QString actual;
    for (const TerminalSession *s : state->tabs().sessions())
        actual += s->title().back();
    QCOMPARE(actual, order);
    // Moving a tab onto itself emits nothing.
    QCOMPARE(spy.count(), from == to ? 0 : 1);
}

void tst_LarkState::newTabStartsAtThePanelsTerminalSize_data()
{
    QTest::addColumn<QSizeF>("expanded");
    QTest::addColumn<TabLayout>("layout");
    QTest::newRow("smallest, top bar") << QSizeF(520, 300) << TabLayout::topBar;
    QTest::newRow("smallest, sidebar") << QSizeF(520, 300) << TabLayout::leftSidebar;
    QTest::newRow("large, top bar") << QSizeF(1000, 1100) << TabLayout::topBar;
    QTest::newRow("odd sizes") << QSizeF(733, 457) << TabLayout::topBar;
}

// The shell learns its size from the terminal's size when it starts; if the panel then gave the
// terminal another size, every new tab would start wrong and be resized at once.
void tst_LarkState::newTabStartsAtThePanelsTerminalSize()
{
    QFETCH(QSizeF, expanded);
    QFETCH(TabLayout, layout);
    StateFixture f;
    auto state = f.make();
    state->panel().setExpandedSize(expanded);
    // The panel is collapsed, so changing the layout keeps the size set above.
    state->setTabLayout(layout);
    TerminalSession *session = state->tabs().createSession();
    const auto gridOf = [session] {
        return QSize(session->engine().columns(), session->engine().rows());
    };
    // The grid the session was created with, before any view has laid it out.
    const QSize made = gridOf();

    // Showing a real view at the expanded size lays the terminal out, and the grid must match the
    // one the session started with.
    ExpandedView panel(*state);
    panel.resize(expanded.toSize());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(gridOf(), made);
    // The start grid must also meet the session's minimum.
    QVERIFY(made.width() >= TerminalSession::minimumStartSize.columns
            && made.height() >= TerminalSession::minimumStartSize.rows);
}

void tst_LarkState::snapshotsRestoreAndSave()
{
    StateFixture f;
    f.store("Wendlark.sessionSnapshots",
            R"([{"title":"src","directory":"/home/u/src","columns":70,"rows":21},)"
            R"({"title":"logs","isCustomTitle":true,"isActive":true}])");
    // Twice: a shell that never reports its directory keeps the stored one through every start,
    // and a tab comes back at the size it had.
    for (int start = 1; start <= 2; ++start) {
        auto state = f.make();
        const TerminalEngine &first = state->tabs().sessions().at(0)->engine();
        QCOMPARE(QSize(first.columns(), first.rows()), QSize(70, 21));
        QCOMPARE(titles(*state), (QStringList{"src", "logs"}));
        QCOMPARE(state->tabs().activeSession(), state->tabs().sessions().at(1));
        QVERIFY(state->tabs().sessions().at(1)->isCustomTitle());
        QCOMPARE(state->tabs().sessions().at(0)->restoreDirectory(),
                 std::optional<QString>("/home/u/src"));
        QCOMPARE(state->tabs().sessions().at(0)->currentDirectory(),
                 std::optional<QString>("/home/u/src"));
        // The second tab stored no directory, so it has none to restore.
        QCOMPARE(state->tabs().sessions().at(1)->restoreDirectory(), std::nullopt);
        state->tabs().saveSessionSnapshots();
        const QJsonObject stored =
            QJsonDocument::fromJson(f.stored("Wendlark.sessionSnapshots")).array().at(0).toObject();
        QCOMPARE(stored.value(QStringLiteral("columns")).toInt(), 70);
        QCOMPARE(stored.value(QStringLiteral("rows")).toInt(), 21);
        // Keys in the expected text are in alphabetical order, which is how QJsonObject writes
        // them.
        QCOMPARE(withoutSizes(f.stored("Wendlark.sessionSnapshots")),
                 QByteArray(R"([{"directory":"/home/u/src","title":"src"},)"
                            R"({"isActive":true,"isCustomTitle":true,"title":"logs"}])"));
    }
    // A third start on the same stored state, after the two checked above.
    auto state = f.make();
    // With two restored tabs the new one is named Terminal 3. It becomes active and takes the flag
    // from "logs" in the saved list.
    QCOMPARE(state->tabs().createSession()->title(), QStringLiteral("Terminal 3"));
    state->tabs().saveSessionSnapshots();
    QCOMPARE(
        withoutSizes(f.stored("Wendlark.sessionSnapshots")),
        QByteArray(R"([{"directory":"/home/u/src","title":"src"},)"
                   R"({"isCustomTitle":true,"title":"logs"},{"isActive":true,"title":"Terminal 3"}])"));
}

void tst_LarkState::unreadableSnapshotsRestoreNothing()
{
    StateFixture f;
    // A JSON object where an array is expected.
    f.store("Wendlark.sessionSnapshots", R"({"title":"not a list"})");
    auto state = f.make();
    QCOMPARE(titles(*state), QStringList{"Terminal 1"});
    // The unusable text is kept aside, and a default tab is made in its place.
    QCOMPARE(f.stored("Wendlark.sessionSnapshots.unreadable"), QByteArray(R"({"title":"not a list"})"));
}

void tst_LarkState::everyChangeIsOnDiskWithoutAQuit_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("new tab")
        << "new tab"
        << QByteArray(
               R"([{"title":"Terminal 1"},{"title":"Terminal 2"},{"isActive":true,"title":"Terminal 3"}])");
    QTest::newRow("rename")
        << "rename"
        << QByteArray(
               R"([{"isCustomTitle":true,"title":"build"},{"isActive":true,"title":"Terminal 2"}])");
    QTest::newRow("reorder")
        << "reorder" << QByteArray(R"([{"isActive":true,"title":"Terminal 2"},{"title":"Terminal 1"}])");
    QTest::newRow("close") << "close" << QByteArray(R"([{"isActive":true,"title":"Terminal 2"}])");
    QTest::newRow("switch") << "switch"
                            << QByteArray(
                                   R"([{"isActive":true,"title":"Terminal 1"},{"title":"Terminal 2"}])");
    QTest::newRow("directory")
        << "directory"
        << QByteArray(
               R"([{"directory":"/srv/app","title":"app"},{"isActive":true,"title":"Terminal 2"}])");
}

void tst_LarkState::everyChangeIsOnDiskWithoutAQuit()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, stored);
    StateFixture f;
    auto state = f.make();
    state->tabs().createSession();
    TerminalSession *first = state->tabs().sessions().at(0);
    TerminalSession *second = state->tabs().sessions().at(1);
    // Saves are delayed by snapshotSaveDelayMs, so the waits allow twenty times that.
    const int waitMs = 20 * TabList::snapshotSaveDelayMs;
    // Waiting for the initial save of the two tabs first ensures that the later check sees the
    // change's own save, not this one.
    QTRY_COMPARE_WITH_TIMEOUT(
        snapshotsOnDisk(f),
        QByteArray(R"([{"title":"Terminal 1"},{"isActive":true,"title":"Terminal 2"}])"), waitMs);
    if (change == "new tab") {
        state->tabs().createSession();
    } else if (change == "rename") {
        first->setTitle(QStringLiteral("build"));
        first->setIsCustomTitle(true);
    } else if (change == "reorder") {
        state->tabs().reorderSessions(second->id(), first->id());
    } else if (change == "close") {
        state->tabs().closeSession(first->id());
    } else if (change == "switch") {
        state->tabs().switchToSession(first->id());
    } else if (change == "directory") {
        // An OSC 7 sequence reporting the working directory. The expected snapshot shows both the
        // directory and the title "app" taken from it.
        first->engine().feed("\x1b]7;file://localhost/srv/app\x07");
    }
    QTRY_COMPARE_WITH_TIMEOUT(snapshotsOnDisk(f), stored, waitMs);
}

QTEST_MAIN(tst_LarkState)
#include "tst_LarkState.moc"
